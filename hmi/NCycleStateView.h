#pragma once

#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NStringParam;

// The id of the cycle's state, for threads other than the cycle thread: the cycle
// thread changes "CycleState" and hands the new id over here, so that an input or
// a page thread reads a whole id and never the parameter while it is written.
class NCycleStateView : public NObserver {
public:
    // The parameter is not owned and must outlive the view.
    explicit NCycleStateView(NStringParam& cycleState);
    NCycleStateView(const NCycleStateView&) = delete;
    NCycleStateView& operator=(const NCycleStateView&) = delete;
    ~NCycleStateView() override;

    void UpdateObserver(NObservable* source, void* hint) override;
    std::string Get() const;

private:
    NStringParam& mCycleState;
    mutable std::mutex mLock;
    std::string mId;
};
