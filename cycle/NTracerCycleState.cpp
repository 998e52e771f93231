/*
 * Gives the tracer's states their common ways out and their answers to screen commands. A stop, an
 * error or a screen command is turned into the successor state, which the caller owns; null from
 * GetNextScreen means that the command asks for no state known here. The states share the tracer
 * status: its menu flag, its two reset flags and CycleRunning. SendStopToMachine stands apart, as
 * it runs on the thread that asked for the stop and not on the cycle's.
 */
#include "cycle/NTracerCycleState.h"

#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/CYCLE_READY.h"
#include "cycle/READY.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tracer/NPart.h"
#include "tracer/TraceInterface.h"
#include "utils/NLog.h"
#include "utils/NWLanguage.h"

#include <cstdio>
#include <set>

NTracerCycleState::NTracerCycleState(NTracerCycleStatus* status, NCycleMachine* machine)
    : NCycleState(status), mTracerStatus(status), mMachine(machine)
{
}

void NTracerCycleState::HandleExit()
{
    // Exit, stop and error all switch the menu back on, so a state that called DisableMenu does
    // not leave it off when it ends one of these ways.
    EnableMenu();
}

std::unique_ptr<NCycleState> NTracerCycleState::HandleStop(bool forceReset)
{
    EnableMenu();
    // A plain stop goes straight back to READY. A forced one marks the reset as due, has the parts
    // reset their init flags and waits for the reset.
    if (!forceReset) {
        return std::make_unique<NTracerCycleStates::READY>(mTracerStatus, mMachine, false);
    }
    NLog::Log(mLogSource, NLog::LOG_CYCLE, NLog::LOG_LEVEL_6, "Handle Stop and force Reset");
    mTracerStatus->mResetDone = false;
    mTracerStatus->mResetRequired = true;
    for (NPart* part : mMachine->GetParts()) {
        part->ResetInitFlagsIfNeeded(false);
    }
    return std::make_unique<NTracerCycleStates::WAIT_FOR_RESET>(mTracerStatus, mMachine, nullptr);
}

std::unique_ptr<NCycleState> NTracerCycleState::HandleError(std::string text)
{
    (void)text;
    EnableMenu();
    // The text is not used here; whatever the error, the way on is the reset.
    return std::make_unique<NTracerCycleStates::WAIT_FOR_RESET>(mTracerStatus, mMachine, nullptr);
}

void NTracerCycleState::DisableMenu()
{
    mTracerStatus->mMenuEnabled = false;
}

void NTracerCycleState::EnableMenu()
{
    mTracerStatus->mMenuEnabled = true;
}

void NTracerCycleState::SendStopToMachine()
{
    std::printf("Set stop command to true \n");
    // Comes before the machine's stop, so the trace is asked to stop even when StopFromThread
    // throws.
    TraceInterface::RequestStop();
    // Called on the thread that asked for the stop, never the cycle's: a part that does
    // not stop must not end that thread. The cycle stops its state regardless; the
    // reset that every failure leads to stops the machine again and shows what failed.
    try {
        mMachine->StopFromThread();
    } catch (const NUtils::NWException& error) {
        NLog::Log("NTracerCycleState", NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "The machine could not be stopped: %s",
                  error.GetStringTranslatedForUI().c_str());
        std::printf("The machine could not be stopped: %s\n", error.GetStringTranslatedForUI().c_str());
    }
}

void NTracerCycleState::ShowScreen(unsigned int screen)
{
    // Sends the screen's number as a message without buttons; the cycle's state is not changed by
    // it.
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
    message.intValueA.SetValue(static_cast<int>(screen));
    SendCycleMessage(message);
}

bool NTracerCycleState::RefuseScreenWithUnsavedJob(NCycleCommand* command, const NUtils::NWLanguage& texts)
{
    // On false the command has not been taken and is left to the caller; on true it has been dealt
    // with here.
    if (!DropScreenDeferringResetToReady(command)) {
        return false;
    }
    command->Take();
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(texts.GetTranslatedText("FINALIZE").ToString());
    SendCycleMessage(message);
    // Sent after the message, it names the job screen in place of the one that was refused.
    ShowScreen(SCREEN_JOB);
    return true;
}

bool NTracerCycleState::DropScreenDeferringResetToReady(NCycleCommand* command)
{
    // Tests by really making the successor, which is destroyed again at once; the constructors of
    // the states in GetNextScreen therefore run for a mere question.
    return GetNextScreen(command) != nullptr;
}

std::unique_ptr<NCycleState> NTracerCycleState::GetNextScreen(NCycleCommand* command)
{
    if (command->commandId.GetValue() != NCycleCommand::SHOW_SCREEN) {
        return nullptr;
    }
    NTracerStateCatalog& catalog = mTracerStatus->GetStateCatalog();
    switch (command->intParameterA.GetValue()) {
    case SCREEN_JOB:
    case SCREEN_HOME:
        // A reset that is due comes before READY. The flag is cleared as the reset is handed out:
        // the first SCREEN_HOME gives WAIT_FOR_RESET, and a second one gives READY unless the flag
        // was set again in between.
        if (mTracerStatus->mResetRequired) {
            mTracerStatus->mResetRequired = false;
            mTracerStatus->mResetDone = false;
            return std::make_unique<NTracerCycleStates::WAIT_FOR_RESET>(mTracerStatus, mMachine, nullptr);
        }
        return std::make_unique<NTracerCycleStates::READY>(mTracerStatus, mMachine, false);
    case SCREEN_CYCLE_READY:
        return std::make_unique<NTracerCycleStates::CYCLE_READY>(mTracerStatus, mMachine);
    case SCREEN_CALIBRATION:
        // The three service menus are made by name through the catalog, so their makers must have
        // been registered before such a command arrives.
        return catalog.Make("CALIBRATION_READY", mTracerStatus, mMachine);
    case SCREEN_VERIFICATION:
        return catalog.Make("CALIBRATION_VERIFY_READY", mTracerStatus, mMachine);
    case SCREEN_DIAGNOSTIC:
        return catalog.Make("DIAGNOSTICS_READY", mTracerStatus, mMachine);
    default:
        return nullptr;
    }
}

std::optional<bool> NTracerCycleState::RunsACycle(const std::string& stateId)
{
    // The setup button of the home page stays disabled from the trace to its storing,
    // and through every calibration, verification and diagnostics step; the states in
    // between (reset, clearing, host links, downloads) keep what the road they lie on set.
    static const std::set<std::string> idle = {"READY", "CYCLE_READY", "CALIBRATION_READY",
                                               "CALIBRATION_VERIFY_READY", "DIAGNOSTICS_READY"};
    static const std::set<std::string> running = {"TRACE", "ADJUST", "FINALIZE", "STORE"};
    // Must come before the prefix tests: CALIBRATION_READY and CALIBRATION_VERIFY_READY also start
    // with "CALIBRATION_" and would otherwise count as running.
    if (idle.count(stateId) != 0) {
        return false;
    }
    // Searching backwards from position 0 can match at the very start only, which makes rfind a
    // prefix test.
    const auto startsWith = [&stateId](const char* prefix) { return stateId.rfind(prefix, 0) == 0; };
    if (running.count(stateId) != 0 || startsWith("CALIBRATION_") || startsWith("VERIFY_") ||
        startsWith("DIAGNOSTICS_RUN")) {
        return true;
    }
    // Neither idle nor running: WAIT_FOR_RESET, for one, is in no set and has no listed prefix, so
    // it ends here.
    return std::nullopt;
}

void NTracerCycleState::SendCycleState(std::string groupPath)
{
    (void)groupPath;
    const std::optional<bool> running = RunsACycle(GetStateID());
    // Without an answer CycleRunning keeps its value: after STORE has set it to true, a state in
    // between leaves it so until READY sets it to false. An equal value is not written again.
    if (running && mTracerStatus->CycleRunning.GetValue() != *running) {
        mTracerStatus->CycleRunning.SetValue(*running);
    }
}
