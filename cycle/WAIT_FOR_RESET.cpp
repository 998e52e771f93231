/*
 * Brings the machine to a stop and tells the operator why a reset is coming, then passes on to
 * RESET. ExecuteState tries the stop first, then looks at the setup and at the parts' error flags,
 * and shows at most one message. GetNextState moves the continuation into RESET and settles what
 * happens to a command that is still waiting.
 */
#include "cycle/WAIT_FOR_RESET.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/RESET.h"
#include "cycle/WAIT_FOR_RESET_Language.h"
#include "tracer/NPart.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

void WAIT_FOR_RESET_Language::DefineText()
{
    SetText("RESET_OR_DIAGNOSTICS", "Press OK to reset the machine.\r\nPress Cancel for Diagnostics.");
    SetText("MACHINE_SETUP_INVALID", "One or more of the machine setup files are invalid.");
    SetText("CRITICAL_ERROR",
            "Machine had a critical error that requires a restart to continue. Press OK to restart");
    SetText("STOP_FAILED", "The machine could not be stopped:\r\n%STRING_A%\r\nPress OK to reset the machine.");
}

namespace NTracerCycleStates {

WAIT_FOR_RESET::WAIT_FOR_RESET(NTracerCycleStatus* status, NCycleMachine* machine,
                               std::unique_ptr<NCycleState> continuation)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<WAIT_FOR_RESET_Language>()),
      mContinuation(std::move(continuation))
{
}

// Serves the texts without placeholders; StopMachine fills the message itself because its text
// needs a value.
void WAIT_FOR_RESET::Show(int buttons, const char* key)
{
    mMessageToShow.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    mMessageToShow.buttons.SetValue(buttons);
    mMessageToShow.text.SetValue(GetTranslatedText(key).ToString());
    SendCycleMessage(mMessageToShow);
}

void WAIT_FOR_RESET::ExecuteState()
{
    // A failed stop has already been reported by StopMachine, so the later checks are skipped and
    // the operator gets no second message.
    if (!StopMachine()) {
        return;
    }
    if (!mMachine->IsSetupLoaded()) {
        Show(NCycleMessage::MSG_BUTTONS_OK, "MACHINE_SETUP_INVALID");
        return;
    }
    for (NPart* part : mMachine->GetParts()) {
        if (part->mHasError.GetValue()) {
            // The answer is not looked at: the reset follows whatever the operator presses.
            Show(NCycleMessage::MSG_BUTTONS_OK_CANCEL, "CRITICAL_ERROR");
            // One part in error is enough; going on would repeat the message for each further
            // part.
            return;
        }
    }
}

bool WAIT_FOR_RESET::StopMachine()
{
    try {
        mMachine->StopFromThread();
        return true;
    } catch (const NUtils::NWException& error) {
        // Left to the cycle's handler it would lead back here, to the same failure:
        // the operator learns which part did not stop, and the reset follows, as after
        // any failure.
        const std::string why = error.GetStringTranslatedForUI();
        NLog::Log("WAIT_FOR_RESET", NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "The machine could not be stopped: %s",
                  why.c_str());
        // The stop failure's own text goes into %STRING_A% of STOP_FAILED, so the operator reads
        // the cause between the two fixed sentences.
        NUtils::NWStringVar variables;
        variables.Set("STRING_A", why);
        mMessageToShow.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
        mMessageToShow.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        mMessageToShow.text.SetValue(
            NUtils::NWException(NUtils::NWStringID(&GetClassID(), "STOP_FAILED"), variables).GetStringTranslatedForUI());
        SendCycleMessage(mMessageToShow);
        return false;
    }
}

std::unique_ptr<NCycleState> WAIT_FOR_RESET::GetNextState(NCycleCommand* command)
{
    // The continuation is moved out, so GetContinuation returns null from here on and a second
    // call would give RESET nothing to follow it.
    auto reset = std::make_unique<RESET>(mTracerStatus, mMachine, std::move(mContinuation));
    if (mKeepCommand) {
        reset->KeepWaitingCommand();
    } else if (command->IsWaiting()) {
        // Taking the command without running it drops it, so one given before the reset does not
        // start afterwards.
        command->Take();
    }
    return reset;
}

} // namespace NTracerCycleStates
