#pragma once

class NObservable;

// Interface of everything that reacts to a change of an NObservable. An observer does
// not know where it is registered: it removes itself from each observable before it dies.
class NObserver {
public:
    virtual void UpdateObserver(NObservable* source, void* hint) = 0;
    virtual ~NObserver() = default;
};
