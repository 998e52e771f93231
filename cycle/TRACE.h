#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <memory>

struct TRACER_COMMAND;
class TraceInterface;

namespace NJob {
class NShape;
}

namespace NTracerCycleStates {

// One measurement: the verification gate, the tracer worker's preparation, the trace
// itself with a live copy of the points measured so far into the job, the corrected
// outline at the end, the core's error code and the trace counters. In simulation a
// synthetic outline stands in for the board.
class TRACE : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // The simulated trace takes this long per side.
    static constexpr int64_t SIMULATED_SIDE_MS = 5000;
    static constexpr double SIMULATED_RADIUS_MM = 29.0;

    TRACE(NTracerCycleStatus* status, NCycleMachine* machine);
    ~TRACE() override;

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    void AssignOptionsToTray();
    void IncCounters();
    void SimMonitor(const std::shared_ptr<TRACER_COMMAND>& trace);

    // The error a core code stands for; null for 0.
    static const char* ErrorKeyOf(int32_t code);

    int GetEyeChoice() const { return mEyeChoice; }
    bool WasStoppedByGate() const { return mGated; }

private:
    bool VerificationDue() const;
    void PrepareOutlines();
    void ReadTraceOptions();
    void FollowBoardTrace(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace);
    void FollowRightSide(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace);
    void FollowLeftSide(TraceInterface& worker, const std::shared_ptr<TRACER_COMMAND>& trace);
    void FinishTrace();
    bool TracesRight() const { return mEyeChoice == 0 || mEyeChoice == 2; }
    bool TracesLeft() const { return mEyeChoice == 1 || mEyeChoice == 2; }

    int mEyeChoice = 0;
    int mFrameType = 0;
    int mTraceObject = 0;
    // The gate refused the trace: a verification was due before it.
    bool mGated = false;
    bool mLeftWindowCopied = false;
};

} // namespace NTracerCycleStates
