#include "cycle/MACHINE_SETUP.h"

#include "cycle/CycleText.h"
#include "cycle/MACHINE_SETUP_Language.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/WAIT_FOR_RESET.h"

#include <algorithm>

void MACHINE_SETUP_Language::DefineText()
{
    SetText("INPUT_SERIAL", "Please Input the Machine Serial Number");
    SetText("INPUT_TUNER_NAME", "Please Enter the name of who tuned this machine");
    SetText("SELECT_Z_MOTOR_TYPE", "What Z motor is installed in this machine?\nNEMA23 is the new type.");
    SetText("SELECT_C_HOME_TYPE", "What C axis home switch type is installed?\r\nThe new type is: metal disk.");
    SetText("SELECT_SAFETY_TYPE", "What safety sensors are installed?\r\nThe new type is: Magnetic.");
    SetText("IS_AUX_SPINDLE_INSTALLED", "Is the Auxiliary spindle installed in this machine?");
    SetText("IS_HIGH_RATIO_AUX_SPINDLE", "Is the Auxiliary Spindle High Ratio?\r\nThe new type is High Ratio.");
    SetText("PRESS_OK_RESET", "Changes applied. The machine needs to restart. Press OK to continue.");
    SetText("UPDATING_TIME", "Updating time from internet...");
    SetText("PASSWORD_PROTECT", "Set Tech User Management Password");
}

namespace NTracerCycleStates {

MACHINE_SETUP::MACHINE_SETUP(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<MACHINE_SETUP_Language>())
{
}

void MACHINE_SETUP::ExecuteState()
{
    NCycleMessage serial;
    serial.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    serial.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    serial.text.SetValue(GetTranslatedText("INPUT_SERIAL").ToString());
    serial.stringValueA.SetValue("0000");
    SendCycleMessage(serial);
    mMachine->SetSerialNumber(serial.stringValueA.GetValue());

    // The current code is never offered as the preset (the prompt's values reach the
    // page and the UX server), and the answer stays out of the log. Only a code the
    // operator confirmed with OK replaces the old one: an empty answer or Cancel
    // would otherwise leave the Tech level open.
    NCycleMessage code;
    code.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    code.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    code.stringValueA.SetValue("");
    code.text.SetValue(GetTranslatedText("PASSWORD_PROTECT").ToString());
    code.SetSecret(true);
    SendCycleMessage(code);
    std::string entered = code.stringValueA.GetValue();
    code.stringValueA.SetValue("");
    if (code.responseId.GetValue() == NCycleMessage::RES_OK && !entered.empty()) {
        mMachine->SetTechAccessCode(entered);
    }
    // Kept no longer than the check.
    std::fill(entered.begin(), entered.end(), '\0');
    entered.clear();
}

std::unique_ptr<NCycleState> MACHINE_SETUP::GetNextState(NCycleCommand* command)
{
    if (command->IsWaiting()) {
        command->Take();
    }
    return std::make_unique<WAIT_FOR_RESET>(mTracerStatus, mMachine, nullptr);
}

} // namespace NTracerCycleStates
