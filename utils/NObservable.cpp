#include "utils/NObservable.h"

#include "utils/NObserver.h"

#include <algorithm>

NObservable::NObservable(const NObservable& other) : mChanged(other.mChanged.load()), mHint(other.mHint.load())
{
    const std::lock_guard<std::mutex> hold(other.mObserversLock);
    mObservers = other.mObservers;
}

NObservable& NObservable::operator=(const NObservable& other)
{
    if (this == &other) {
        return *this;
    }
    mChanged = other.mChanged.load();
    mHint = other.mHint.load();
    std::vector<NObserver*> observers;
    {
        const std::lock_guard<std::mutex> hold(other.mObserversLock);
        observers = other.mObservers;
    }
    const std::lock_guard<std::mutex> hold(mObserversLock);
    mObservers = std::move(observers);
    return *this;
}

int NObservable::CountObservers() const
{
    const std::lock_guard<std::mutex> hold(mObserversLock);
    return static_cast<int>(mObservers.size());
}

NObserver* NObservable::ObserverAt(size_t position) const
{
    const std::lock_guard<std::mutex> hold(mObserversLock);
    return position < mObservers.size() ? mObservers[position] : nullptr;
}

void NObservable::AddObserver(NObserver* observer)
{
    const std::lock_guard<std::mutex> hold(mObserversLock);
    if (std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end()) {
        return;
    }
    mObservers.push_back(observer);
}

void NObservable::RemoveObserver(NObserver* observer)
{
    const std::lock_guard<std::mutex> hold(mObserversLock);
    for (int i = 0; i < static_cast<int>(mObservers.size());) {
        if (mObservers[i] == observer) {
            mObservers.erase(mObservers.begin() + i);
        } else {
            ++i;
        }
    }
}

void NObservable::NotifyObservers()
{
    NotifyObservers(this, nullptr);
}

void NObservable::NotifyObservers(void* hint)
{
    NotifyObservers(this, hint);
}

void NObservable::NotifyObservers(NObservable* source, void* hint)
{
    // Lowered before the first call, so a change made by an observer notifies again at
    // once; of two threads that notify one change, one calls the observers.
    if (!mChanged.exchange(false)) {
        return;
    }
    // The list is looked at again before every call, and the call made outside its
    // lock: observers may add or remove observers, here or on other threads.
    for (size_t i = 0;; ++i) {
        NObserver* const observer = ObserverAt(i);
        if (observer == nullptr) {
            return;
        }
        observer->UpdateObserver(source, hint);
    }
}
