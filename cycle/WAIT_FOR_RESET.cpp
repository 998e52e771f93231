#include "cycle/WAIT_FOR_RESET.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/RESET.h"
#include "cycle/WAIT_FOR_RESET_Language.h"
#include "tracer/NPart.h"

void WAIT_FOR_RESET_Language::DefineText()
{
    SetText("RESET_OR_DIAGNOSTICS", "Press OK to reset the machine.\r\nPress Cancel for Diagnostics.");
    SetText("MACHINE_SETUP_INVALID", "One or more of the machine setup files are invalid.");
    SetText("CRITICAL_ERROR",
            "Machine had a critical error that requires a restart to continue. Press OK to restart");
}

namespace NTracerCycleStates {

WAIT_FOR_RESET::WAIT_FOR_RESET(NTracerCycleStatus* status, NCycleMachine* machine,
                               std::unique_ptr<NCycleState> continuation)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<WAIT_FOR_RESET_Language>()),
      mContinuation(std::move(continuation))
{
}

void WAIT_FOR_RESET::Show(int buttons, const char* key)
{
    mMessageToShow.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    mMessageToShow.buttons.SetValue(buttons);
    mMessageToShow.text.SetValue(GetTranslatedText(key).ToString());
    SendCycleMessage(mMessageToShow);
}

void WAIT_FOR_RESET::ExecuteState()
{
    mMachine->StopFromThread();
    if (!mMachine->IsSetupLoaded()) {
        Show(NCycleMessage::MSG_BUTTONS_OK, "MACHINE_SETUP_INVALID");
        return;
    }
    for (NPart* part : mMachine->GetParts()) {
        if (part->mHasError.GetValue()) {
            // The answer is not looked at: the reset follows whatever the operator presses.
            Show(NCycleMessage::MSG_BUTTONS_OK_CANCEL, "CRITICAL_ERROR");
            return;
        }
    }
}

std::unique_ptr<NCycleState> WAIT_FOR_RESET::GetNextState(NCycleCommand* command)
{
    if (command->IsWaiting()) {
        command->Take();
    }
    return std::make_unique<RESET>(mTracerStatus, mMachine, std::move(mContinuation));
}

} // namespace NTracerCycleStates
