/*
 * Captures a hand-held stylus reading for the right eye and then the left, and hands both to the
 * core as frame bevel positions. ExecuteState puts the board into capture mode and calls Capture
 * once for each eye, which shows the live value until the operator presses Continue. Nothing is
 * set or stored until both captures have succeeded; a stop or tracer error before that goes
 * through Abort. Both ways out send the command to leave capture mode.
 */
#include "cycle/CALIBRATION_FRAME_BEVEL.h"

#include "cycle/CALIBRATION_FRAME_BEVEL_Language.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "tracer/TraceInterface.h"

#include <chrono>
#include <string>
#include <thread>

void CALIBRATION_FRAME_BEVEL_Language::DefineText()
{
    const std::string blanks(35, ' ');
    const std::string capture = "Place the stylus by hand into the bevel groove at the bottom" + blanks;
    const std::string bound = "and press Continue to capture. The Value must be" + blanks +
                              "greater than 500 to be accepted. Value %INT_A% Old %INT_B%";
    SetText("RUNNING", "Running Frame Bevel Calibration");
    SetText("RIGHT_INSTRUCTION",
            ("Mount a medium weight metal frame with 38-42 mm B-Size." + blanks + capture + "of the right eye " + bound)
                .c_str());
    SetText("LEFT_INSTRUCTION", (capture + "of the left eye " + bound).c_str());
    SetText("DONE", "Calibration Completed, new values Right %INT_A% Left %INT_B%");
    SetText("DONE_ERROR", "Calibration Incomplete, Values Right %INT_A% Left %INT_B%");
    SetText("VALUE_TOO_LARGE", "Value %INT_A% cannot be stored: the Value must not be greater than 65535. "
                               "Place the stylus again and capture once more.");
}

namespace NTracerCycleStates {

namespace {

// Blocks the calling thread for the whole time; a stop request that arrives meanwhile is noticed
// only afterwards.
void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Fills the two placeholders of the texts. In the capture instructions they are the live and the
// old value, in the closing text the right and the left position.
NUtils::NWStringVar Integers(int a, int b)
{
    NUtils::NWStringVar variables;
    variables.Set("INT_A", a);
    variables.Set("INT_B", b);
    return variables;
}

} // namespace

CALIBRATION_FRAME_BEVEL::CALIBRATION_FRAME_BEVEL(NTracerCycleStatus* status, NCycleMachine* machine)
    : NGuidedState(status, machine, CycleText::ClassOf<CALIBRATION_FRAME_BEVEL_Language>())
{
}

// A nonzero tracer error counts as an interruption too, so a fault ends the live loop just as a
// stop does.
bool CALIBRATION_FRAME_BEVEL::Interrupted() const
{
    return IsInterrupted() || TraceInterface::ReadProgress().Error != 0;
}

void CALIBRATION_FRAME_BEVEL::ExecuteState()
{
    // No encoder reads of the parts' updates between the live readings.
    mMachine->SetPartsUpdate(false);
    ShowScreen(SCREEN_CYCLE_MESSAGE);
    ShowNotice(Text("RUNNING"));
    // Capture takes a pause request as the operator's Continue, so the request does not mean an
    // ordinary pause in this state.
    mTracerStatus->CanBePaused.SetValue(false);

    // Capture mode is left before the carriage moves and entered again once it has been sent to
    // the right eye.
    RunTracerCommand(TraceInterface::LEAVE_BEVEL_CAPTURE);
    Pause(100);
    RunTracerCommand(TraceInterface::CARRIAGE_RIGHT);
    Pause(100);
    RunTracerCommand(TraceInterface::ENTER_BEVEL_CAPTURE);
    Pause(100);

    // The stored position is passed along only to be shown as the old value; it plays no part in
    // accepting the new one.
    if (!Capture("RIGHT_INSTRUCTION", TraceInterface::ReadSetupFigures().RFrameBevelPos, mRight)) {
        Abort();
        return;
    }
    Pause(1000);
    RunTracerCommand(TraceInterface::CONFIRM_BEVEL);
    Pause(100);
    if (!Capture("LEFT_INSTRUCTION", TraceInterface::ReadSetupFigures().LFrameBevelPos, mLeft)) {
        Abort();
        return;
    }

    // The casts lose nothing, since Capture returns true only for values from 501 to 65535.
    TraceInterface::SetFrameBevels(static_cast<uint16_t>(mRight), static_cast<uint16_t>(mLeft));
    Pause(2000);
    RunTracerCommand(TraceInterface::STORE_FRAME_BEVELS);

    NCycleMessage done;
    done.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    done.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    // The positions are read back from the core, so the message shows what it now holds rather
    // than what was captured.
    const TraceInterface::SetupFigures stored = TraceInterface::ReadSetupFigures();
    done.text.SetValue(Text("DONE", Integers(stored.RFrameBevelPos, stored.LFrameBevelPos)));
    SendCycleMessage(done);
    RunTracerCommand(TraceInterface::LEAVE_BEVEL_CAPTURE);
    Pause(2000);
}

// Repeats until a reading is accepted or the capture is interrupted. With the limits as set, 500
// is refused, 501 and 65535 are taken, and 65536, which 16 bits would turn into 0, is refused with
// a message.
bool CALIBRATION_FRAME_BEVEL::Capture(const char* key, uint16_t stored, int32_t& value)
{
    for (;;) {
        NCycleMessage live;
        live.type.SetValue(NCycleMessage::MSG_TYPE_SILENT);
        live.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
        // A request that is already pending skips the live display and captures at once.
        if (!mTracerStatus->IsPauseRequested()) {
            do {
                if (Interrupted()) {
                    break;
                }
                RunTracerCommand(TraceInterface::READ_LIVE_BEVEL);
                live.text.SetValue(Text(key, Integers(TraceInterface::ReadLiveBevel(), stored)));
                SendCycleMessage(live);
                Pause(10);
            } while (!mTracerStatus->IsPauseRequested());
        }
        value = TraceInterface::ReadLiveBevel();
        // The request is cleared before the value is judged, so that after a refusal the next
        // round waits for a new press.
        mTracerStatus->SetPauseRequested(false);
        // An interruption wins over a good reading. By then value has been overwritten, so the
        // caller must not use it after false.
        if (Interrupted()) {
            return false;
        }
        if (value > LARGEST_STORED) {
            // The record's 16 bits would keep only the remainder and report it as the
            // new position: the operator is told and captures again.
            ShowInstruction(Text("VALUE_TOO_LARGE", Integers(value, stored)));
            continue;
        }
        // A reading of 500 or less gets no message of its own: the loop simply shows the live
        // value again.
        if (value > LOWEST_REFUSED) {
            return true;
        }
    }
}

// Shared way out for a failed capture of either eye. The exit check comes last, so that the board
// has been told to leave capture mode before the program ends.
void CALIBRATION_FRAME_BEVEL::Abort()
{
    mTracerStatus->SetStopRequested(false);
    // The board leaves the capture mode on the program's end as well.
    RunClosingCommand(TraceInterface::LEAVE_BEVEL_CAPTURE);
    EndIfExitRequested();
}

std::unique_ptr<NCycleState> CALIBRATION_FRAME_BEVEL::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<CALIBRATION_READY>(mTracerStatus, mMachine);
}

} // namespace NTracerCycleStates
