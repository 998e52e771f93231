#pragma once

#include <atomic>
#include <mutex>
#include <vector>

class NObserver;

// Synchronous change notification. Observers run on the notifying thread, in
// registration order, and only when the owner has raised the changed flag.
// The changed flag and the hint may be raised and read from any thread. The list is
// guarded by its own lock, which is never held while an observer runs: any thread may
// register or remove while another notifies, and an observer may register or remove
// from inside its call. One removed during a notification of another thread may still
// get the call that notification had already taken from the list.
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
    int CountObservers() const;

    std::atomic<bool> mChanged{false};
    std::atomic<void*> mHint{nullptr};

private:
    // The observer at the position, or null past the end, read under the lock.
    NObserver* ObserverAt(size_t position) const;

    mutable std::mutex mObserversLock;
    std::vector<NObserver*> mObservers;
};
