/*
 * Completes a machine reset and then resumes the state that asked for it, or goes to READY.
 * ExecuteState waits for the running stop to end, clears the stop request, marks the reset done
 * and shows the home screen. GetNextState deals with a command pressed meanwhile and gives up the
 * stored continuation. The order matters, because mResetDone is what lets READY accept commands.
 */
#include "cycle/RESET.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "cycle/RESET_Language.h"
#include "job/NTray.h"
#include "utils/NWException.h"

#include <chrono>
#include <thread>

// The keys are looked up by name, so a key renamed here must also change where it is used, as with
// ERR_STOP_NOT_COMPLETED in the stop wait.
void RESET_Language::DefineText()
{
    SetText("RESET_MACHINE", "The machine is being reset.  Please wait...");
    SetText("INIT_OPERATOR_DOOR", "Initializing Operator Door...");
    SetText("INIT_OPENING_DOOR", "Opening Operator Door...");
    SetText("INIT_OPENING_PROBE", "Opening Probe Tips...");
    SetText("MOVE_X_TO_SAFE_POSITION", "Moving X to safe position...");
    SetText("RETRACT_PROBE", "Retracting Probe...");
    SetText("INIT_PROBE", "Initializing Probe...");
    SetText("INIT_SPINDLE", "Initializing Spindle...");
    SetText("INIT_LENS_CLAMP", "Initializing Lens Clamp...");
    SetText("INIT_X_AXIS", "Initializing X Axis...");
    SetText("INIT_Z_AXIS", "Initializing Z Axis...");
    SetText("INIT_C_AXIS", "Initializing C Axis...");
    SetText("INIT_WARM_UP", "Machine warming-up....");
    SetText("INIT_OS", "Initializing Operating System....");
    SetText("INIT_TIME", "Setting-up time....");
    SetText("REMOVE_LENS", "Please remove the lens from the chuck, if present.  Failure to do so may result in "
                           "damage to the machine.");
    SetText("WARMUP_CONFIRM", "\n\nPress OK to start machine warm-up cycle.\nEstimated warm-up time: 5 minutes.\n"
                              "Press CANCEL if no tool is installed in the main spindle.\n\n");
    SetText("MOVE_TO_LOAD_POSITION", "Moving to load position...");
    SetText("MOVE_Z_DOWN", "Moving Z down...");
    SetText("MOVE_X_TO_LOAD_POSITION", "Moving X to load position...");
    SetText("MACHINE_READY", "Machine ready for operations.");
    SetText("MOTORS_ARE_NOT_ON", "Motors are not on.");
    SetText("FINISH_RESET", "Resetting...");
    SetText("ERR_STOP_NOT_COMPLETED", "The machine did not finish stopping.");
}

namespace NTracerCycleStates {

RESET::RESET(NTracerCycleStatus* status, NCycleMachine* machine, std::unique_ptr<NCycleState> continuation)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<RESET_Language>()),
      mContinuation(std::move(continuation))
{
}

void RESET::WaitForStopCompleted()
{
    // A stop task that never reports back must not hang the cycle: the wait is
    // bounded, and follows the operator's stop and exit.
    for (int poll = 0; mMachine->GetStopState() == NCycleMachine::STOP_REQUESTED; ++poll) {
        // With a pause of 100 ms per poll, the limit in polls is the limit in tenths of a second:
        // 50 polls would give up after about 5 seconds. Any stop state other than STOP_REQUESTED
        // ends the wait at once.
        if (poll == STOP_WAIT_POLLS) {
            throw NUtils::NWException(this, "ERR_STOP_NOT_COMPLETED");
        }
        Wait(std::chrono::milliseconds(100));
    }
}

void RESET::ExecuteState()
{
    NJob::NTray* job = mTracerStatus->mCurrentJob;
    if (job != nullptr && job->JobDataReady.GetValue()) {
        // Only the right eye's code selects the right lens; the left and the both code take the
        // left lens.
        NJob::NLens& lens = mTracerStatus->mCurrentEye.GetValue() == NTracerCycleStatus::EYE_RIGHT ? job->RightLens
                                                                                                   : job->LeftLens;
        mMachine->FetchMaterialCounter(lens.Material.GetLabel());
    }
    WaitForStopCompleted();
    mMachine->ClearStopRequest();
    // Reached only when the wait above did not throw. After a failed stop the flag keeps its old
    // value, and if that is false READY asks for the reset again.
    mTracerStatus->mResetDone = true;

    NCycleMessage empty;
    empty.type.SetValue(NCycleMessage::MSG_TYPE_SILENT);
    empty.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
    empty.text.SetValue("");
    SendCycleMessage(empty);

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ShowScreen(SCREEN_HOME);
}

std::unique_ptr<NCycleState> RESET::GetNextState(NCycleCommand* command)
{
    // A command given during the reset is dropped by default, so it does not start something
    // unexpected afterwards. With mKeepCommand set it stays waiting for the next state.
    if (command->IsWaiting() && !mKeepCommand) {
        command->Take();
    }
    // Ownership leaves with the return, so the continuation can be entered only once; a further
    // call would lead to READY.
    if (mContinuation) {
        return std::move(mContinuation);
    }
    // The false keeps READY from showing the job screen over the home screen shown above.
    return std::make_unique<READY>(mTracerStatus, mMachine, false);
}

} // namespace NTracerCycleStates
