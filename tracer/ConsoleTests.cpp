/*
 * Runs the console's hardware screens: two cycle tests, a diagnostics page and a command monitor,
 * all talking to the board over SPI. The tests and diagnostics are state machines stepped once per
 * console pass; they keep their progress in globals, take a key code through control and set it
 * back to 0. They redraw parts of the screen with relative cursor moves, so the tracked line must
 * match the terminal after each print. The monitor instead keeps control in its own loop until the
 * user leaves or the input closes.
 */
#include "tracer/ConsoleTests.h"

#include "tracer/ConsoleMain.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerUnits.h"
#include "utils/NProcessState.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// These values must match the codes KeysAnswer in ConsoleMain.cpp puts into Control. For the cycle
// tests, 'Z' gives 1, 'A' gives 2, 'B' gives 256 and 'Y' gives 4096.
constexpr uint16_t KEY_PAUSE = 1;
constexpr uint16_t KEY_RUN = 2;
constexpr uint16_t KEY_RESET = 256;
constexpr uint16_t KEY_LEAVE = 4096;

void Send(uint8_t command)
{
    SPI_WriteCommandWithNoData(SPI_Cmds[command]);
}

// The target goes out as four bytes in the host's own byte order, so the command must be one that
// takes four data bytes.
void SendTarget(uint8_t command, int32_t target)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &target, sizeof(bytes));
    SPI_WriteCommandWithData(SPI_Cmds[command], bytes);
}

void MoveCursor(int8_t& cursor, int line)
{
    while (cursor > line) {
        CorePrint("\033[1A");
        --cursor;
    }
    while (cursor < line) {
        CorePrint("\033[1B");
        ++cursor;
    }
}

void Prompt(int8_t& cursor, int line)
{
    MoveCursor(cursor, line);
    CorePrint("\r\033[2K->: ");
    CoreFlush();
}

// Pads to 59 columns so that a shorter text fully covers a longer one printed there before; these
// lines are not erased first.
void PadLine(const char* text)
{
    CorePrint("%-59s\n", text);
}

// The board commands and screen lines of one of the two cycle tests.
struct CycleTest {
    // Indexes into SPI_Cmds: three actions, then the status byte and the statistics block that
    // UpdateCycleData reads.
    uint8_t pause, run, reset, status, block;
    // Lines taken by the statistics, with the closing blank line. The choices start right below
    // them.
    int statsLines;
    bool carriage;

    // Makes the next step start the test from the beginning. The leave key sets it again, so
    // coming back to the screen starts a fresh run.
    bool FirstTime = true;
    int32_t State = 0;
    int32_t NextState = 0;
    uint16_t LoopCount = 0;
    uint16_t PauseCount = 0;
    bool ModeStopped = false;
    // The mode whose choices are on the screen now; a difference from the current mode causes them
    // to be redrawn.
    bool OldModeStopped = false;
    uint8_t LastDirection = 0;
    int8_t CursorLines = 0;
    // Forces one redraw of the statistics although the direction has not changed, as needed after
    // a reset.
    bool Refresh = false;

    int RunningPrompt() const { return statsLines + 1; }
    int PausedPrompt() const { return statsLines + 3; }
};

CycleTest MakeThetaTest()
{
    // The values fill pause, run, reset, status, block, statsLines and carriage in that order; the
    // remaining members take their defaults. The carriage test has 7 lines because it also shows
    // the sensors.
    return CycleTest{58, 57, 56, 181, 172, 6, false};
}

CycleTest MakeCarriageTest()
{
    return CycleTest{54, 53, 52, 169, 160, 7, true};
}

CycleTest gTheta = MakeThetaTest();
CycleTest gCarriage = MakeCarriageTest();

// Reads the status byte on each call but fetches and prints the statistics only when the direction
// bit has flipped or a refresh is asked for. The choices are redrawn only on the first call or
// when the test changes between running and stopped.
void UpdateCycleData(CycleTest& t, bool stopped, bool first, bool refresh)
{
    uint8_t status = 0;
    SPI_ReadOrWrite(SPI_Cmds[t.status], &status, 1);
    // Bit 3 carries the direction: a status of 0x08 gives 1 and 0x07 gives 0.
    const uint8_t direction = (status >> 3) & 0x01U;
    // While stopped, a flipped direction bit is ignored, so the figures stay still unless a
    // refresh is requested.
    const bool unchanged = (stopped || direction == t.LastDirection) && !refresh;
    if (unchanged && !first && stopped == t.OldModeStopped) {
        return;
    }
    if (!unchanged) {
        t.LastDirection = direction;
        // The 37 bytes are eight 32-bit travel values, the cycle count at offset 32 and the sensor
        // bits at offset 36. Values 0 to 3 fill the left column and 4 to 7 the right one.
        uint8_t block[37] = {};
        SPI_ReadOrWrite(SPI_Cmds[t.block], block, sizeof(block));
        int32_t travel[8];
        std::memcpy(travel, block, sizeof(travel));
        uint32_t cycles = 0;
        std::memcpy(&cycles, block + 32, sizeof(cycles));
        MoveCursor(t.CursorLines, 0);
        CorePrint("\r");
        if (t.carriage) {
            CorePrint("Cycles = %5u      R-L   L-R\n", cycles);
        } else {
            CorePrint("Cycles = %5u      CW    CCW          \n", cycles);
        }
        CorePrint("Initial Travel: %6d %6d          \n", travel[0], travel[4]);
        CorePrint("Current Travel: %6d %6d          \n", travel[1], travel[5]);
        CorePrint("Difference    : %6d %6d          \n", travel[2], travel[6]);
        CorePrint("Max Difference: %6d %6d          \n", travel[3], travel[7]);
        if (t.carriage) {
            CorePrint("Sensor Status :      %s      %s\n", (block[36] & 0x20U) != 0 ? "Y" : "N",
                      (block[36] & 0x10U) != 0 ? "Y" : "N");
        }
        CorePrint("\n");
        t.CursorLines = static_cast<int8_t>(t.statsLines);
        // Only the figures changed, so the choices below are left alone and the cursor just
        // returns to the prompt.
        if (!first && stopped == t.OldModeStopped) {
            Prompt(t.CursorLines, stopped ? t.PausedPrompt() : t.RunningPrompt());
            return;
        }
    }
    WriteCycleSelections(&t.CursorLines, stopped, static_cast<uint8_t>(t.statsLines));
    t.OldModeStopped = stopped;
    Prompt(t.CursorLines, stopped ? t.PausedPrompt() : t.RunningPrompt());
}

// State 0 waits for the motion to be idle, 1 and 2 let passes go by before the reset and run
// commands, 3 watches the test, and 4 waits after a reset. The update function must work on the
// same test object as t, because both move its cursor count.
void CycleStep(CycleTest& t, uint16_t* control, void (*update)(bool, bool, bool))
{
    if (t.FirstTime) {
        t.ModeStopped = false;
        t.State = 0;
        t.CursorLines = 0;
        Send(48);
        update(false, true, true);
        t.FirstTime = false;
    }
    uint16_t key = *control;
    for (int guard = 0; guard < 6; ++guard) {
        t.NextState = t.State;
        if (key != 0) {
            // The Enter that ended the typed line has moved the terminal cursor down by one.
            // Counting it keeps the tracked line right, and the prompt is then redrawn in its
            // place for any key, known or not.
            ++t.CursorLines;
            Prompt(t.CursorLines, t.ModeStopped ? t.PausedPrompt() : t.RunningPrompt());
            // Keys act only while the test is being watched. During the start-up and reset waits
            // they are dropped after the prompt has been restored.
            if (t.State == 3) {
                switch (key) {
                case KEY_PAUSE:
                    Send(t.pause);
                    t.ModeStopped = true;
                    break;
                case KEY_RUN:
                    Send(t.run);
                    t.ModeStopped = false;
                    break;
                case KEY_RESET:
                    Send(t.reset);
                    t.NextState = 4;
                    t.LoopCount = 0;
                    t.PauseCount = 50;
                    break;
                case KEY_LEAVE:
                    Send(30);
                    // The console sends no further steps after this one, so the stop command and
                    // the mark for a fresh start must both happen now.
                    t.FirstTime = true;
                    break;
                default:
                    break;
                }
                update(t.ModeStopped, t.FirstTime, t.Refresh);
                t.Refresh = false;
            }
        } else {
            switch (t.State) {
            case 0:
                // A return of 0 means the exchange worked; the low four bits then hold the motion
                // state. Until that is idle the test stays here and asks again on the next pass.
                if (SPI_ReadOrWrite(SPI_Cmds[156]) == 0) {
                    MotionSMState = SPIReadReturn & 0x0FU;
                    if (MotionSMState == MOTION_IDLE) {
                        Send(30);
                        t.LoopCount = 0;
                        t.PauseCount = 100;
                        t.NextState = 1;
                    }
                }
                break;
            case 1:
                // Time is counted in passes. The reset goes out when the count reaches 101, and
                // state 2 then counts to 51 before sending run. At the console's 4 ms sleep the
                // two waits last at least about 0.6 seconds.
                if (++t.LoopCount > t.PauseCount) {
                    Send(t.reset);
                    t.LoopCount = 0;
                    t.PauseCount = 50;
                    t.NextState = 2;
                }
                break;
            case 2:
                if (++t.LoopCount > 50) {
                    Send(t.run);
                    t.NextState = 3;
                }
                break;
            case 3:
                update(t.ModeStopped, false, t.Refresh);
                t.Refresh = false;
                break;
            case 4:
            default:
                // Gives the board 51 passes after the reset before the figures are read again,
                // then asks for a redraw because the direction bit alone may not have changed.
                if (++t.LoopCount > 50) {
                    t.NextState = 3;
                    t.Refresh = true;
                }
                break;
            }
        }
        // The key is used up after the first round, so going on to another state in this pass
        // cannot apply it twice.
        key = 0;
        *control = 0;
        // A state that changed is run at once in the same pass; an unchanged one waits for the
        // next pass.
        if (t.NextState == t.State) {
            break;
        }
        t.State = t.NextState;
    }
}

struct Diagnostics {
    bool FirstTime = true;
    int32_t State = 0;
    int32_t NextState = 0;
    uint16_t LoopCount = 0;
    uint16_t PauseCount = 0;
    int8_t CursorLines = 0;
    int32_t OldEncoderData[4] = {0, 0, 0, 0};
    // No byte read from the board can equal -1, so the first successful read draws the switches.
    int OldSwitches = -1;
    // Jog targets rather than measured positions, in the same order as the encoders: carriage,
    // axis, size, bevel. Quick repeated jogs therefore add up even while the motor is still
    // moving.
    int32_t DesiredPosition[4] = {0, 0, 0, 0};
    uint32_t Passes = 0;
};
Diagnostics gDiagnostics;

// Screen lines counted from the top of the page; they must agree with the newlines printed in
// DrawDiagnostics.
constexpr int kEncoderLine = 1;
constexpr int kSwitchLine = 7;
constexpr int kPromptLine = 16;

// Returns false and leaves target as it was when the read fails, so callers keep their last good
// values.
bool ReadEncoders(int32_t* target)
{
    int32_t encoders[4];
    if (SPI_ReadOrWrite(SPI_Cmds[128], encoders, 16) != 0) {
        return false;
    }
    std::memcpy(target, encoders, sizeof(encoders));
    return true;
}

void DrawDiagnostics()
{
    CorePrint("\r        ENCODERS\n\n\n\n\n\n     SWITCHES\n\n\n\n");
    CorePrint("Enter 'O' or 'P' to jog Axis   CW / CCW\n");
    CorePrint("      'H' or 'J' to jog Size  Out / In\n");
    CorePrint("      'K' or 'L' to jog Bevel Out / In\n");
    CorePrint("      'N' or 'M' to jog R/L  Left / Right\n");
    CorePrint("      'B' to Reset Counts\n");
    CorePrint("      'Y' to Go Back\n");
    CorePrint("->: ");
    CoreFlush();
    gDiagnostics.CursorLines = kPromptLine;
}

void DrawEncoders()
{
    Diagnostics& d = gDiagnostics;
    MoveCursor(d.CursorLines, kEncoderLine);
    const int32_t* e = d.OldEncoderData;
    // The two factors come to 80 counts per grad, so 8000 counts are shown as 100.00 grad.
    CorePrint("\r\033[2KAxis %6d %7.2f grad\n", e[1],
              static_cast<double>(static_cast<float>(e[1] / 5092.958037216182 * 63.661975465202275)));
    CorePrint("\r\033[2KSize   %4d   %5.2f deg\n", e[2],
              static_cast<double>(static_cast<float>(e[2] / SIZE_COUNTS_PER_RADIAN * 57.29577791868205)));
    CorePrint("\r\033[2KBevel  %4d   %5.2f mm\n", e[3], static_cast<double>(static_cast<float>(e[3] / BEVEL_COUNTS_PER_MM)));
    CorePrint("\r\033[2KR/L   %5d  %6.2f mm\n", e[0], static_cast<double>(static_cast<float>(e[0] / CARRIAGE_COUNTS_PER_MM)));
    d.CursorLines = static_cast<int8_t>(kEncoderLine + 4);
    Prompt(d.CursorLines, kPromptLine);
}

// Bit 1 marks the right switch and bit 2 the left. Bit 0 chooses between lens and frame, so
// exactly one of those two is marked: 0x03 marks Right and Lens.
void DrawSwitches(uint8_t switches)
{
    Diagnostics& d = gDiagnostics;
    MoveCursor(d.CursorLines, kSwitchLine);
    const char* right = (switches & 0x02U) != 0 ? "X" : " ";
    const char* left = (switches & 0x04U) != 0 ? "X" : " ";
    const char* lens = (switches & 0x01U) != 0 ? "X" : " ";
    const char* frame = (switches & 0x01U) == 0 ? "X" : " ";
    CorePrint("\r\033[2KRight %s  Frame %s\n", right, frame);
    CorePrint("\r\033[2KLeft  %s  Lens  %s\n", left, lens);
    d.CursorLines = static_cast<int8_t>(kSwitchLine + 2);
    Prompt(d.CursorLines, kPromptLine);
}

// Adds the step, drops the fraction towards zero and keeps the result between low and high. On the
// axis, 0 with a step of -888.89 gives -888, while 400 with +888.89 would give 1288 and is held at
// 450.
int32_t Jog(int32_t from, double step, int32_t low, int32_t high)
{
    const double target = std::trunc(from + step);
    if (target < low) {
        return low;
    }
    return target > high ? high : static_cast<int32_t>(target);
}

// The codes come from the diagnostics table in KeysAnswer. Axis, size and bevel get an absolute
// target held within their limits; the carriage keys send a plain command and keep no target.
void DiagnosticsKey(uint16_t key)
{
    Diagnostics& d = gDiagnostics;
    int32_t* p = d.DesiredPosition;
    switch (key) {
    case 1: p[1] = Jog(p[1], -888.8888888888889, -32450, 450), SendTarget(21, p[1]); break;
    case 2: p[1] = Jog(p[1], 888.8888888888889, -32450, 450), SendTarget(21, p[1]); break;
    case 4: p[2] = Jog(p[2], 218.15000000000003, 0, 9150), SendTarget(26, p[2]); break;
    case 8: p[2] = Jog(p[2], -218.15000000000003, 0, 9150), SendTarget(26, p[2]); break;
    case 16: p[3] = Jog(p[3], 50.13, 0, 2300), SendTarget(27, p[3]); break;
    case 32: p[3] = Jog(p[3], -50.13, 0, 2300), SendTarget(27, p[3]); break;
    case 64: Send(17); break;
    case 128: Send(16); break;
    // Goes back through the idle check and the wait, after which the jog targets are taken from
    // the encoders again.
    case KEY_RESET: d.NextState = 1; break;
    case KEY_LEAVE: Send(30), d.FirstTime = true; break;
    default: break;
    }
    ++d.CursorLines;
    Prompt(d.CursorLines, kPromptLine);
}

void DiagnosticsWatch()
{
    Diagnostics& d = gDiagnostics;
    int32_t encoders[4];
    if (ReadEncoders(encoders) && std::memcmp(encoders, d.OldEncoderData, sizeof(encoders)) != 0) {
        std::memcpy(d.OldEncoderData, encoders, sizeof(encoders));
        DrawEncoders();
    }
    uint8_t switches = 0;
    // Draws on a change and also on each 128th pass, about every half second or slower at 4 ms a
    // pass, so that damaged text on the screen gets repaired.
    if (SPI_ReadOrWrite(SPI_Cmds[192], &switches, 1) == 0 && (switches != d.OldSwitches || d.Passes % 128 == 0)) {
        d.OldSwitches = switches;
        DrawSwitches(switches);
    }
    ++d.Passes;
}

// Splits on blanks and line ends, so no token is ever empty. strtok_r writes terminators into the
// line, which is therefore spoiled for later use; the tokens are copies.
std::vector<std::string> Tokens(char* line)
{
    std::vector<std::string> tokens;
    char* save = nullptr;
    for (char* token = strtok_r(line, " \t\r\n", &save); token != nullptr; token = strtok_r(nullptr, " \t\r\n", &save)) {
        tokens.emplace_back(token);
    }
    return tokens;
}

void PrintHelp()
{
    static const char* const lines[] = {
        "  If a command has no data (all reads and many writes):",
        "       Enter the command number in decimal.",
        "  If a command has data:",
        "       Enter the command number in decimal followed by the data in",
        "       decimal or hexidecimal format 0xYY or 0xYYYYYYYY.",
        "  For commands 120 - 127:",
        "       This Monitor does not support these commands.",
        "  Read commands (command numbers > 127) can be made repeating by following",
        "       the command number with a space and 'C' for 'Continuous'.",
        "       Enter 'C' to exit continuous read mode.",
        "  Enter 'Y' to exit monitor."};
    for (const char* line : lines) {
        CorePrint("%s\n", line);
    }
}

// Reads at most four bytes, even if the command would return more. A command with no reply is just
// sent, and the value is then shown as 0.
void MonitorRead(const SPI_CMD& entry)
{
    const uint16_t length = entry.ReadLength < 4 ? entry.ReadLength : 4;
    uint8_t reply[4] = {0, 0, 0, 0};
    if (length != 0) {
        SPI_ReadOrWrite(entry, reply, length);
    } else {
        SPI_WriteCommandWithNoData(entry);
    }
    uint32_t value = 0;
    std::memcpy(&value, reply, sizeof(value));
    // The same bytes are shown unsigned, signed and in hexadecimal according to the reply length.
    // A one-byte reply of 0xFE prints as 254, -2 and 0xfe.
    if (length == 1) {
        CorePrint("UDec: %3u, SDec: %4i, Hex: %#x\n", value & 0xFFU, static_cast<int8_t>(value), value & 0xFFU);
    } else if (length == 2) {
        CorePrint("UDec: %5u, SDec: %6i, Hex: %#x\n", value & 0xFFFFU, static_cast<int16_t>(value),
                  value & 0xFFFFU);
    } else {
        CorePrint("UDec: %10u, SDec: %11i, Hex: %#x\n", value, static_cast<int32_t>(value), value);
    }
    CoreFlush();
}

// Commands without data ignore anything typed after the number. For the others each value typed
// becomes four bytes in host order, so "21 100" sends 100 as a 32-bit number and not as one byte.
void MonitorWrite(const SPI_CMD& entry, const std::vector<std::string>& tokens)
{
    if (entry.WriteLength == 0) {
        SPI_WriteCommandWithNoData(entry);
        return;
    }
    if (tokens.size() < 2) {
        CorePrint("No data supplied!\n");
        return;
    }
    // Missing data bytes go out as zeros.
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < tokens.size(); ++i) {
        // Base 0 lets the prefix decide: 0x10 is 16, a leading 0 means octal, so 010 is 8, and a
        // word that is no number becomes 0.
        const int32_t number = static_cast<int32_t>(std::strtol(tokens[i].c_str(), nullptr, 0));
        uint8_t part[4];
        std::memcpy(part, &number, sizeof(part));
        bytes.insert(bytes.end(), part, part + 4);
    }
    // The call below passes no length of its own, so the buffer must never be shorter than the
    // command's write length. Extra typed bytes stay in the buffer.
    bytes.resize(entry.WriteLength < bytes.size() ? bytes.size() : entry.WriteLength, 0);
    SPI_WriteCommandWithData(entry, bytes.data());
}

} // namespace

// Writes the choices from the given line on and adds the printed lines to the cursor; the caller
// then moves back to the prompt.
void WriteCycleSelections(int8_t* cursor, bool stopped, uint8_t line)
{
    MoveCursor(*cursor, line);
    CorePrint("\r");
    if (stopped) {
        PadLine("Enter 'A' to Restart Test");
        PadLine("      'B' to Reset Statistics");
        PadLine("      'Y' to Go Back");
        *cursor = static_cast<int8_t>(*cursor + 3);
        return;
    }
    PadLine("Enter 'Z' to Stop Test");
    // These blank lines wipe out the second and third choice and the prompt of the paused screen,
    // which reach two lines further down than the running one.
    PadLine("");
    PadLine("");
    PadLine("");
    *cursor = static_cast<int8_t>(*cursor + 4);
}

void UpdateThetaData(bool stopped, bool first, bool refresh)
{
    UpdateCycleData(gTheta, stopped, first, refresh);
}

void UpdateCarData(bool stopped, bool first, bool refresh)
{
    UpdateCycleData(gCarriage, stopped, first, refresh);
}

void ThetaTestStep(uint16_t* control)
{
    CycleStep(gTheta, control, UpdateThetaData);
}

void CarriageTestStep(uint16_t* control)
{
    CycleStep(gCarriage, control, UpdateCarData);
}

// State 0 draws the page, 1 waits for idle motion, 2 lets passes go by and takes the starting
// positions, and 3 watches the board and handles keys. A key that comes before state 3 is dropped.
void DiagnosticsStep(uint16_t* control)
{
    Diagnostics& d = gDiagnostics;
    if (d.FirstTime) {
        d = Diagnostics{};
        d.FirstTime = false;
        Send(48);
    }
    uint16_t key = *control;
    for (int guard = 0; guard < 6; ++guard) {
        d.NextState = d.State;
        switch (d.State) {
        case 0:
            DrawDiagnostics();
            d.NextState = 1;
            break;
        case 1:
            if (SPI_ReadOrWrite(SPI_Cmds[156]) == 0) {
                MotionSMState = SPIReadReturn & 0x0FU;
                if (MotionSMState == MOTION_IDLE) {
                    Send(30);
                    d.LoopCount = 0;
                    d.PauseCount = 180;
                    d.NextState = 2;
                }
            }
            break;
        case 2:
            // Acts when the count reaches 181, which is about 0.7 seconds or more at 4 ms a pass.
            if (++d.LoopCount > d.PauseCount) {
                Send(4);
                Send(0);
                if (ReadEncoders(gEncoderData)) {
                    // Jogs start from where the axes really stand. If the read fails, the earlier
                    // targets stay in force.
                    std::memcpy(d.DesiredPosition, gEncoderData, sizeof(d.DesiredPosition));
                }
                d.NextState = 3;
            }
            break;
        case 3:
        default:
            DiagnosticsWatch();
            if (key != 0) {
                DiagnosticsKey(key);
            }
            break;
        }
        key = 0;
        *control = 0;
        // After the leave key the step ends at once; the next call then rebuilds the whole record.
        if (d.NextState == d.State || d.FirstTime) {
            break;
        }
        d.State = d.NextState;
    }
}

// Holds up the console's main loop while it runs, so no other process is stepped meanwhile. It
// returns 1 on 'Y' and also when the input closes; in the latter case the main loop finds the
// closed input itself and exits.
uint8_t Monitor()
{
    CorePrint("ZDR Monitor ('H' for help):> ");
    CoreFlush();
    bool continuous = false;
    const SPI_CMD* repeated = nullptr;
    for (;;) {
        char line[100];
        size_t length = 0;
        const ConsoleInput input = ReadConsoleInput(line, 99, length);
        if (input == ConsoleInput::CLOSED) {
            return 1;
        }
        if (input == ConsoleInput::NOTHING) {
            // With continuous reading on, the last read command is repeated about every 500 ms
            // while nothing is typed. Otherwise the loop only sleeps before it polls again.
            if (continuous && repeated != nullptr) {
                ConsoleSleepMs(500);
                MonitorRead(*repeated);
            } else {
                ConsoleSleepMs(100);
            }
            continue;
        }
        bool prompt = true;
        if (length == 1) {
            CorePrint("0-Enter a valid Command or Action Code!\n");
        } else {
            // Replaces the newline with a terminator. A line of blanks then gives no tokens, and
            // first becomes '\0', which ends in the error message.
            line[length - 1] = '\0';
            const std::vector<std::string> tokens = Tokens(line);
            const char first = tokens.empty() ? '\0' : tokens[0][0];
            if (std::isalpha(static_cast<unsigned char>(first))) {
                const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(first)));
                if (letter == 'H') {
                    PrintHelp();
                } else if (letter == 'Y') {
                    return 1;
                } else if (letter == 'C') {
                    // Stops the repeated reading. 'H', unknown letters and write commands leave it
                    // running, and a new read command sets it afresh.
                    continuous = false;
                } else {
                    CorePrint("Enter a valid Command or Action Code!\n");
                }
            } else if (std::isdigit(static_cast<unsigned char>(first))) {
                const long command = std::strtol(tokens[0].c_str(), nullptr, 0);
                if (command < 0 || command > 255) {
                    CorePrint("Command number out of range!\n");
                } else if (command < 120) {
                    MonitorWrite(SPI_Cmds[static_cast<size_t>(command)], tokens);
                } else if (command < 128) {
                    CorePrint("Block writes not currently supported.\n");
                } else {
                    // For example, "128 C" reads command 128 now and keeps repeating it, while
                    // "128" alone reads once and ends an earlier repetition.
                    continuous = tokens.size() > 1 && (tokens[1][0] == 'C' || tokens[1][0] == 'c');
                    repeated = &SPI_Cmds[static_cast<size_t>(command)];
                    MonitorRead(*repeated);
                    // The prompt is left out while values keep coming, so that it does not get
                    // mixed into them.
                    prompt = !continuous;
                }
            } else {
                CorePrint("Enter a valid Command or Action Code!\n");
            }
        }
        if (prompt) {
            ConsoleSleepMs(100);
            CorePrint("\nZDR Monitor ('H' for help):> ");
            CoreFlush();
        }
    }
}

// Builds the records again instead of clearing single fields, so a test cut short in any state
// starts from its first step next time. It sends nothing to the board.
void ResetConsoleTests()
{
    gTheta = MakeThetaTest();
    gCarriage = MakeCarriageTest();
    gDiagnostics = Diagnostics{};
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gConsoleTestsState(NProcessState::TRACER, 14, "tracer core: console tests",
                                                  &ResetConsoleTests);
} // namespace
