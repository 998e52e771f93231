#include "utils/NObservable.h"

#include "utils/NObserver.h"

#include <algorithm>

NObservable::NObservable(const NObservable& other)
    : mChanged(other.mChanged.load()), mHint(other.mHint.load()), mObservers(other.mObservers)
{
}

NObservable& NObservable::operator=(const NObservable& other)
{
    mChanged = other.mChanged.load();
    mHint = other.mHint.load();
    mObservers = other.mObservers;
    return *this;
}

void NObservable::AddObserver(NObserver* observer)
{
    if (std::find(mObservers.begin(), mObservers.end(), observer) != mObservers.end()) {
        return;
    }
    mObservers.push_back(observer);
}

void NObservable::RemoveObserver(NObserver* observer)
{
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
    // The size is read again before every call: observers may add or remove observers.
    for (size_t i = 0; i < mObservers.size(); ++i) {
        mObservers[i]->UpdateObserver(source, hint);
    }
}
