/*
 * Runs the manual bevel capture as a state machine that the caller polls through CalibBevel until
 * it returns 1. Step draws the screen, waits for the board to be ready for an eye, follows the
 * live value until the capture key comes, and repeats this for the other eye. The pair then goes
 * to the board and the setup file, and after a pause the run waits for the board to leave the
 * mode. The state lives in gBevel between calls, including the cursor line that the drawing
 * functions must keep in step with the terminal.
 */
#include "tracer/CalibBevel.h"

#include "tracer/CommonTrace.h"
#include "tracer/ConsoleMain.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

namespace {

constexpr uint16_t KEY_CAPTURE = 2;
constexpr uint16_t KEY_LEAVE = 4096;
constexpr uint16_t KEY_STOP = 1;
// The limit itself is excluded, so 501 is the lowest value that can be captured.
constexpr int32_t kLowestBevel = 500;
// Counted in calls of CalibBevel and not in milliseconds: state 4 ends when its count reaches 501.
constexpr uint16_t kPauseCalls = 500;

struct BevelMachine {
    uint8_t State = 0;
    bool FirstTime = true;
    uint8_t Eye = 0;
    uint8_t ExpectedStep = 6;
    // Keeps the last good reading, so one failed read does not make the value drop to 0.
    int32_t Live = 0;
    uint32_t Captured[2] = {0, 0};
    bool Allowed = false;
    bool PreviouslyAllowed = false;
    uint16_t LoopCount = 0;
    uint16_t PauseCount = 0;
    // Cursor's line counted from the top of the drawn screen; each printed newline needs a
    // matching increment.
    uint8_t Cursor = 0;
    // 0 means that the final wait has not begun.
    uint64_t EndWaitSinceMs = 0;
};
BevelMachine gBevel;

// Moves by relative steps from the tracked line, then erases the line it reaches. A wrong Cursor
// would therefore wipe the wrong row.
void MoveTo(uint8_t line)
{
    while (gBevel.Cursor > line) {
        CorePrint("\033[1A");
        --gBevel.Cursor;
    }
    while (gBevel.Cursor < line) {
        CorePrint("\033[1B");
        ++gBevel.Cursor;
    }
    CorePrint("\r\033[2K");
}

void DrawScreen()
{
    CorePrint("\r");
    CorePrint("                Right  Left\n");
    CorePrint("Current Bevel :  %4u  %4u\n", setup.RFrameBevelPos, setup.LFrameBevelPos);
    CorePrint("Live Bevel    :         \n");
    CorePrint("Captured Bevel:         \n");
    CorePrint("\n");
    CorePrint("Enter 'Y' to Exit and Go Back\n");
    CorePrint("->: ");
    CoreFlush();
    gBevel.Cursor = 6;
}

void ShowCaptureAllowed(bool allowed)
{
    if (allowed) {
        MoveTo(6);
        CorePrint(gBevel.Eye == 0 ? "      'A' to Capture Right \n" : "      'A' to Capture Left  \n");
        ++gBevel.Cursor;
        ReWritePrompt(&gBevel.Cursor, 7);
        return;
    }
    MoveTo(7);
    ReWritePrompt(&gBevel.Cursor, 6);
}

void ShowCaptured()
{
    MoveTo(3);
    if (gBevel.Eye == 0) {
        CorePrint("Captured Bevel:  %4u     \n", gBevel.Captured[0]);
    } else {
        CorePrint("Captured Bevel:  %4u  %4u\n", gBevel.Captured[0], gBevel.Captured[1]);
    }
    ++gBevel.Cursor;
}

// The answer is left in SPIReadReturn, so it must be used before the next read.
bool ReadBoard(uint8_t command)
{
    return SPI_ReadOrWrite(SPI_Cmds[command]) == 0;
}

void SendBevelPositions()
{
    const uint16_t right = setup.RFrameBevelPos;
    const uint16_t left = setup.LFrameBevelPos;
    // Low byte first: 1000 is 0x03E8 and goes out as E8, 03.
    const uint8_t r[2] = {static_cast<uint8_t>(right & 0xFF), static_cast<uint8_t>(right >> 8)};
    const uint8_t l[2] = {static_cast<uint8_t>(left & 0xFF), static_cast<uint8_t>(left >> 8)};
    SPI_WriteCommandWithData(SPI_Cmds[50], r);
    SPI_WriteCommandWithData(SPI_Cmds[51], l);
}

// Leaves setup alone, so values captured so far are dropped; state 5 then waits for the board.
uint8_t Leave()
{
    SPI_WriteCommandWithNoData(SPI_Cmds[61]);
    return 5;
}

// One step; gives the next state and sets `done` at the end of the run.
uint8_t Step(uint16_t key, bool& done)
{
    switch (gBevel.State) {
    case 0:
        DrawScreen();
        return 1;
    case 1:
        if (key == KEY_LEAVE) {
            return Leave();
        }
        if (!ReadBoard(189)) {
            return 1;
        }
        // Bit 7 gives the eye and the low five bits the step: 0x06 is the right eye at step 6,
        // 0x90 the left eye at step 16.
        gBevel.Eye = (SPIReadReturn & 0x80U) != 0 ? 1 : 0;
        gBevel.ExpectedStep = gBevel.Eye == 1 ? 16 : 6;
        if ((SPIReadReturn & 0x1FU) == gBevel.ExpectedStep) {
            gBevel.PreviouslyAllowed = false;
            return 2;
        }
        return 1;
    case 2: {
        if (key == KEY_LEAVE) {
            return Leave();
        }
        if (ReadBoard(188)) {
            gBevel.Live = static_cast<int32_t>(SPIReadReturn);
        }
        // Only a value that the record's field can hold is a capture.
        const bool allowed = gBevel.Live > kLowestBevel && gBevel.Live <= 65535;
        // Redraws only on a change, as this state runs on each poll.
        if (allowed != gBevel.Allowed) {
            ShowCaptureAllowed(allowed);
        }
        gBevel.Allowed = allowed;
        gBevel.PreviouslyAllowed = allowed;
        if (key == KEY_CAPTURE && allowed) {
            SPI_WriteCommandWithNoData(SPI_Cmds[62]);
            gBevel.Captured[gBevel.Eye] = static_cast<uint32_t>(gBevel.Live);
            UpdateLiveBevel(gBevel.Live, gBevel.Eye, true);
            ShowCaptured();
            // Cleared so that the next eye's first valid value counts as a change and brings its
            // hint up.
            gBevel.Allowed = false;
            ShowCaptureAllowed(false);
            return 3;
        }
        UpdateLiveBevel(gBevel.Live, gBevel.Eye, false);
        return 2;
    }
    case 3:
        // The stylus goes over to the left eye by hand, so this wait has no time-out;
        // leaving or stopping must still end it.
        if (key == KEY_LEAVE) {
            return Leave();
        }
        if (gBevel.Eye == 0) {
            // The board must first move off the captured step, or state 1 would accept the same
            // eye again at once.
            if (ReadBoard(189) && (SPIReadReturn & 0x1FU) != gBevel.ExpectedStep) {
                return 1;
            }
            return 3;
        }
        // Setup changes only here, after the left capture, so leaving earlier keeps the old pair.
        setup.RFrameBevelPos = static_cast<uint16_t>(gBevel.Captured[0]);
        setup.LFrameBevelPos = static_cast<uint16_t>(gBevel.Captured[1]);
        SendBevelPositions();
        StoreSetupFile();
        gBevel.LoopCount = 0;
        gBevel.PauseCount = kPauseCalls;
        return 4;
    case 4:
        ++gBevel.LoopCount;
        return gBevel.LoopCount > gBevel.PauseCount ? 5 : 4;
    case 5:
    default: {
        const uint64_t now = SPI_GetTickMs();
        if (gBevel.EndWaitSinceMs == 0) {
            // A tick of 0 is stored as 1, because 0 marks a wait that has not begun.
            gBevel.EndWaitSinceMs = now == 0 ? 1 : now;
        }
        // Unlike in state 1, a failed read ends the run instead of being tried again.
        if (!ReadBoard(189)) {
            done = true;
            return 5;
        }
        // Bit 5 clear means that the board has left the capture mode.
        if ((SPIReadReturn & 0x20U) == 0) {
            done = true;
            return 5;
        }
        // A board that never leaves the capture mode must not hold the caller.
        if (now - gBevel.EndWaitSinceMs > gBoardTimeoutMs) {
            Error = ERROR_BOARD_TIMEOUT;
            done = true;
        }
        return 5;
    }
    }
}

} // namespace

void UpdateLiveBevel(int32_t value, uint8_t eye, bool blankLine)
{
    if (value == 0) {
        return;
    }
    MoveTo(2);
    if (eye == 0) {
        CorePrint("Live Bevel    :  %4u     \n", static_cast<unsigned>(value));
    } else {
        CorePrint("Live Bevel    :        %4u\n", static_cast<unsigned>(value));
    }
    ++gBevel.Cursor;
    if (blankLine) {
        CorePrint("Live Bevel    :            \n");
        ++gBevel.Cursor;
    }
    CoreFlush();
}

uint8_t CalibBevel(uint16_t* key)
{
    if (gBevel.FirstTime) {
        gBevel = BevelMachine{};
        gBevel.FirstTime = false;
        SPI_WriteCommandWithNoData(SPI_Cmds[60]);
    }
    // The worker's stop request leaves the capture like the operator's leave key.
    uint16_t input = *key == KEY_STOP ? KEY_LEAVE : *key;
    if (input != 0) {
        // The operator's input is taken to have moved the terminal down a line, so the count
        // follows before the prompt is redrawn.
        ++gBevel.Cursor;
        ReWritePrompt(&gBevel.Cursor, gBevel.Allowed ? 7 : 6);
    }
    bool done = false;
    // Runs on while the state changes, so one call can go from 0 through 1 to 2. A repeated state
    // means waiting for the next poll, and the guard bounds the work of one call.
    for (int guard = 0; guard < 8 && !done; ++guard) {
        const uint8_t next = Step(input, done);
        // The key serves just the first step, so one press cannot act in two states.
        input = 0;
        if (next == gBevel.State) {
            break;
        }
        gBevel.State = next;
    }
    *key = 0;
    if (done) {
        // Makes the next call start afresh, with a new machine and the start command.
        gBevel.FirstTime = true;
        return 1;
    }
    return 0;
}

// FirstTime is true by default, so the next call begins a new run.
void ResetCalibBevel()
{
    gBevel = BevelMachine{};
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gBevelState(NProcessState::TRACER, 16, "tracer core: bevel calibration",
                                           &ResetCalibBevel);
} // namespace
