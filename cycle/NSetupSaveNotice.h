#pragma once

#include "params/NSetupSaveReport.h"
#include "utils/NLogSource.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <atomic>
#include <cstdint>

class NCycle;

// Tells the operator that the settings cannot be saved, and why, as a job that
// cannot be saved is told: an error message with OK on the message page, posted
// through the cycle's current state while that state waits for its successor, so
// that no trace or question is cut into. One message for each reason the save report
// tells (NSetupSaveReport); a failure that has ended before its message could be
// shown is not shown any more. The savers never wait for the operator: a thread of
// its own waits on the report and hands the message to the cycle; a message the
// cycle cannot take yet (not running) is tried again at the next failed write.
class NSetupSaveNotice final : public NUtils::NWLanguage, public NWorker::Owner {
public:
    // The cycle is not owned and outlives the notice; it ends its thread before the
    // notice goes, which ends a hand-over still waiting.
    explicit NSetupSaveNotice(NCycle& cycle);
    NSetupSaveNotice(const NSetupSaveNotice&) = delete;
    NSetupSaveNotice& operator=(const NSetupSaveNotice&) = delete;
    ~NSetupSaveNotice() override;

    // The messages the operator has been shown.
    uint64_t CountShown() const { return mShown.load(); }
    // Whether the notice has acted on the report's state as given (its counters):
    // whoever made the report move waits for it and knows the notice has seen it.
    bool HasLookedAt(const NSetupSaveReport::State& state) const
    {
        return mLookedTold.load() == state.mTold && mLookedFailedWrites.load() == state.mFailedWrites;
    }

private:
    void Run();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    // Hands the message to the cycle. Once the cycle took it, handled holds the tell
    // count the operator is now up to date with; while the cycle cannot take it yet,
    // handled stays as it was.
    void Tell(uint64_t& handled);

    NCycle& mCycle;
    NLogSource mLog{"NSetupSaveNotice"};
    std::atomic<bool> mStop{false};
    std::atomic<uint64_t> mShown{0};
    std::atomic<uint64_t> mLookedTold{0};
    std::atomic<uint64_t> mLookedFailedWrites{0};
    // Last: started once everything it uses exists, stopped and joined first.
    NWorker mWorker{*this};
};
