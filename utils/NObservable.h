#pragma once

#include <vector>

class NObserver;

// Synchronous change notification. Observers run on the notifying thread, in
// registration order, and only when the owner has raised the changed flag.
// The list has no lock: one thread at a time registers, removes or notifies.
class NObservable {
public:
    NObservable() = default;
    NObservable(const NObservable&) = default;
    NObservable& operator=(const NObservable&) = default;
    virtual ~NObservable() = default;

    void AddObserver(NObserver* observer);
    void RemoveObserver(NObserver* observer);

    void NotifyObservers();
    void NotifyObservers(void* hint);
    void NotifyObservers(NObservable* source, void* hint);

    bool IsChanged() const { return mChanged; }
    int CountObservers() const { return static_cast<int>(mObservers.size()); }

    bool mChanged = false;
    void* mHint = nullptr;

protected:
    std::vector<NObserver*> mObservers;
};
