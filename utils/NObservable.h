#pragma once

#include <atomic>
#include <vector>

class NObserver;

// Synchronous change notification. Observers run on the notifying thread, in
// registration order, and only when the owner has raised the changed flag.
// The changed flag and the hint may be raised and read from any thread; the list has
// no lock: one thread at a time registers or removes, and nobody registers or removes
// while another thread notifies.
class NObservable {
public:
    NObservable() = default;
    NObservable(const NObservable& other);
    NObservable& operator=(const NObservable& other);
    virtual ~NObservable() = default;

    void AddObserver(NObserver* observer);
    void RemoveObserver(NObserver* observer);

    void NotifyObservers();
    void NotifyObservers(void* hint);
    void NotifyObservers(NObservable* source, void* hint);

    bool IsChanged() const { return mChanged.load(); }
    int CountObservers() const { return static_cast<int>(mObservers.size()); }

    std::atomic<bool> mChanged{false};
    std::atomic<void*> mHint{nullptr};

protected:
    std::vector<NObserver*> mObservers;
};
