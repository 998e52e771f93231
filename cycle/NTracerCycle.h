#pragma once

#include "cycle/NCycle.h"
#include "cycle/NSetupSaveNotice.h"
#include "cycle/NTracerCycleCommand.h"
#include "utils/NLogSource.h"

#include <memory>

class NCycleMachine;
class NTracerCycleStatus;

// Holds the command record ahead of the engine, so that the record exists when the
// engine's constructor registers it and outlives the engine's thread.
struct NTracerCycleCommandHolder {
    NTracerCycleCommand mCommandRecord;
};

// The tracer's cycle: the engine with the tracer's own command record, status and
// machine, and the notice that tells the operator through it when the settings
// cannot be saved.
class NTracerCycle final : private NTracerCycleCommandHolder, public NCycle {
public:
    NTracerCycle(std::unique_ptr<NTracerCycleStatus> status, std::unique_ptr<NCycleState> initialState,
                 NCycleMachine* machine);

    NTracerCycleStatus& GetTracerStatus() { return *mTracerStatus; }
    NTracerCycleCommand& GetTracerCommand() { return mCommandRecord; }
    NCycleMachine* GetMachine() const { return mMachine; }
    const NSetupSaveNotice& GetSaveNotice() const { return mSaveNotice; }

private:
    NTracerCycleStatus* mTracerStatus;
    NCycleMachine* mMachine;
    NLogSource mTracerLogSource{"NTracerCycle"};
    // Goes after the worker has ended the cycle's thread, which lets go of a message
    // the notice is still handing over.
    NSetupSaveNotice mSaveNotice{*this};
    NWorker mWorker{*this};
};
