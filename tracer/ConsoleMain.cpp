/*
 * Runs a menu console as a state machine whose screens and hardware processes share one state
 * record, gConsole. MainLoop repeats a pass: RunHandlers prints a screen or handles an answer,
 * then StepProcess moves the chosen action on by one step and reports whether it has ended. A
 * screen names the state that takes its answer and parks in S_WAIT_INPUT. WaitForInput leaves that
 * state when a line arrives or the process ends, and InputArrived tells the answer handler which
 * it was. Keys reach a process through Control, so handlers must run before the step.
 */
#include "tracer/ConsoleMain.h"

#include "tracer/CalibBevel.h"
#include "tracer/CommonTrace.h"
#include "tracer/ConsoleTests.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// These codes stand in FirstChar for answers that are not letters. They lie above the ASCII range,
// so they cannot be mistaken for a menu key.
constexpr uint8_t CHAR_EMPTY = 240;
constexpr uint8_t CHAR_NUMBER = 254;
constexpr uint8_t CHAR_OTHER = 255;

// Screen states; those the menus are known by keep their numbers.
enum : uint16_t {
    // Screens mostly come in pairs: the plain state prints the text once, and its _ANSWER state
    // runs when WaitForInput has something to report. Keeping them apart stops a menu from being
    // printed again on each pass.
    S_MAIN = 0,
    S_MAIN_ANSWER = 1,
    S_OBJECT = 2,
    S_OBJECT_ANSWER = 3,
    S_EYES = 4,
    S_EYES_ANSWER = 5,
    S_TRACING = 10,
    S_TRACING_ANSWER = 11,
    S_CALIBRATION = 100,
    S_CALIBRATION_ANSWER = 101,
    S_BEVEL = 102,
    S_BEVEL_ANSWER = 103,
    S_FRAME_RIGHT = 110,
    S_FRAME_RIGHT_ANSWER = 111,
    S_FRAME_LEFT = 112,
    S_FRAME_LEFT_ANSWER = 113,
    S_FRAME_METHOD = 114,
    S_FRAME_METHOD_ANSWER = 115,
    S_FRAME_RUNNING = 116,
    S_FRAME_FLIP_ANSWER = 117,
    S_FRAME_SECOND_ANSWER = 118,
    S_PATTERN = 120,
    S_PATTERN_ANSWER = 121,
    S_PATTERN_METHOD = 124,
    S_PATTERN_METHOD_ANSWER = 125,
    S_LENS = 130,
    S_LENS_ANSWER = 131,
    S_BANDAID = 140,
    S_CAL_RUNNING_ANSWER = 141,
    S_TESTS = 200,
    S_TESTS_ANSWER = 201,
    S_TEST_KEYS = 210,
    S_DIAGNOSTICS_KEYS = 220,
    S_VERIFY = 400,
    S_VERIFY_ANSWER = 401,
    S_VERIFYING_ANSWER = 411,
    S_WAIT_INPUT = 800,
    S_SHOW_ERROR = 1000,
    // A hardware screen takes its leave key in this pass; the menu follows.
    S_LEAVE_SCREEN = 1001,
    S_LENS_RUNNING = 1002
};

enum : int32_t {
    // An action stays in NewAction across passes and is stepped once per pass until a handler sets
    // ACTION_NONE. Forgetting to clear it after the end would step the finished process again.
    ACTION_NONE = 0,
    ACTION_TRACE = 1,
    ACTION_VERIFY_SIZE = 2,
    ACTION_VERIFY_AXIS = 3,
    ACTION_BANDAID = 4,
    ACTION_LENS_CAL = 5,
    ACTION_FRAME_CAL = 6,
    ACTION_PATTERN_CAL = 7,
    ACTION_BEVEL_CAL = 8,
    ACTION_MONITOR = 10,
    ACTION_EXIT = 11,
    ACTION_THETA_TEST = 12,
    ACTION_CARRIAGE_TEST = 13,
    ACTION_DIAGNOSTICS = 14,
    ACTION_FRAME_CAL_SECOND = 15
};

struct ConsoleState {
    uint16_t State = S_MAIN;
    // Where WaitForInput goes when the wait ends; meaningful while State is S_WAIT_INPUT.
    uint16_t FutureState = S_MAIN;
    int32_t NewAction = ACTION_NONE;
    // Result of the last StepProcess call. Nonzero means the action has ended, which wakes a
    // waiting screen even though nothing was typed.
    uint8_t ProcessDone = 0;
    uint8_t FirstChar = 0;
    // Holds the last number typed and is written only when FirstChar becomes CHAR_NUMBER, so read
    // it together with that code or it may be a leftover from an earlier prompt.
    double EnteredDouble = 0.0;
    char ErrorStr[60] = {};
    // True when the wait ended with a typed line, false when it ended because the process reported
    // its end.
    bool InputArrived = false;
    // Set by the stop keys and cleared by StartProcess. It outlives the process, so the completion
    // code can still tell a stopped run from a full one.
    bool Stopped = false;
    bool Exit = false;
    // The key code handed to the running process by pointer: 1 stops or pauses, 2 starts or
    // accepts, 4096 leaves, and 8192 is a key without a meaning on that screen.
    uint16_t Control = 0;
    uint8_t SubMode = 0;
    uint8_t Cursor = 0;
    // Which calibration the running screen belongs to, for its completion lines.
    int32_t CalAction = ACTION_NONE;
};
ConsoleState gConsole;
int gInputFd = STDIN_FILENO;
unsigned gPassSleepMs = 4;

void Show(const char* text)
{
    CorePrint("%s\n", text);
}

// Prompts end without a newline, so they are flushed by hand; otherwise a line-buffered terminal
// could hold them back while the console waits for the answer.
void PromptOnly(const char* text)
{
    CorePrint("%s", text);
    CoreFlush();
}

// Parks the console until a line arrives or the process ends. Handlers that call this from an
// answer state must also return S_WAIT_INPUT, or RunHandlers will overwrite the state set here.
void Wait(uint16_t future)
{
    gConsole.FutureState = future;
    gConsole.State = S_WAIT_INPUT;
}

// Only records the request; the first step follows in the same pass, when MainLoop calls
// StepProcess. Clearing Stopped here keeps a stop from an earlier run from marking this one.
void StartProcess(int32_t action, uint16_t control)
{
    gConsole.NewAction = action;
    gConsole.Control = control;
    gConsole.Stopped = false;
}

// Reduces a typed line to one code in FirstChar. The length counts the newline, so a length of 1
// is a bare Enter. Letters are raised to upper case, which lets the handlers compare with capitals
// only. A line starting with '-' or '.' is CHAR_OTHER, not a number.
void Classify(const char* line, size_t length)
{
    if (length == 1) {
        gConsole.FirstChar = CHAR_EMPTY;
        return;
    }
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (std::isalpha(first)) {
        gConsole.FirstChar = static_cast<uint8_t>(std::toupper(first));
    } else if (std::isdigit(first)) {
        gConsole.FirstChar = CHAR_NUMBER;
        // Leaves off the newline before parsing: "52.5" plus newline has length 5, so four
        // characters are copied and EnteredDouble becomes 52.5.
        const std::string number(line, length - 1);
        gConsole.EnteredDouble = std::strtod(number.c_str(), nullptr);
    } else {
        gConsole.FirstChar = CHAR_OTHER;
    }
}

void MainMenu()
{
    // Coming back to the main menu ends whatever action was still set, which is how the monitor
    // and the hardware tests are finally dropped.
    gConsole.NewAction = ACTION_NONE;
    Show("Select an Operation:");
    Show("    A: Trace an object");
    Show("    B: Calibration");
    Show("    C: Verify Calibration");
    Show("    D: Test / Diagnostics");
    Show("    E: Change Settings");
    Show("    F: Directly control PIC");
    Show("    X: Exit program");
    PromptOnly("->: ");
    Wait(S_MAIN_ANSWER);
}

uint16_t MainAnswer()
{
    switch (gConsole.FirstChar) {
    case 'A': return S_OBJECT;
    case 'B': return S_CALIBRATION;
    case 'C': return S_VERIFY;
    case 'D': return S_TESTS;
    case 'E': return S_MAIN;
    case 'F':
        // Monitor runs its own input loop inside a single step and returns 1. That return ends the
        // wait set below, and the console goes back to the main menu.
        StartProcess(ACTION_MONITOR, 0);
        Wait(S_MAIN);
        return S_WAIT_INPUT;
    case 'X':
        StartProcess(ACTION_EXIT, 0);
        Wait(S_MAIN);
        return S_WAIT_INPUT;
    default:
        CorePrint("Enter a valid operation!\n");
        return S_MAIN;
    }
}

void ObjectMenu()
{
    Show("Select a Trace Object:");
    Show("    A: Metal Frame");
    Show("    B: Metal Wrap Frame");
    Show("    C: Plastic Frame");
    Show("    D: Plastic Wrap Frame");
    Show("    E: Beveled Lens");
    Show("    F: Rimless Lens");
    Show("    G: Pattern");
    Show("    Y: Go Back");
    PromptOnly("->: ");
    Wait(S_OBJECT_ANSWER);
}

uint16_t ObjectAnswer()
{
    struct Choice {
        char key;
        uint8_t frameType;
        uint8_t object;
    };
    // Maps each key to the job's frame type and object. For example, 'D' stores frame type 6 with
    // OBJECT_FRAME, while 'G' stores 0 with OBJECT_PATTERN. Lenses and patterns carry frame type
    // 0.
    static const Choice choices[] = {{'A', 1, OBJECT_FRAME},       {'B', 5, OBJECT_FRAME},
                                     {'C', 2, OBJECT_FRAME},       {'D', 6, OBJECT_FRAME},
                                     {'E', 0, OBJECT_BEVELED_LENS}, {'F', 0, OBJECT_RIMLESS_LENS},
                                     {'G', 0, OBJECT_PATTERN}};
    if (gConsole.FirstChar == 'Y') {
        return S_MAIN;
    }
    for (const Choice& choice : choices) {
        if (gConsole.FirstChar == choice.key) {
            tempjobdata.FrameType = choice.frameType;
            tempjobdata.TraceObject = choice.object;
            return S_EYES;
        }
    }
    CorePrint("Enter a valid trace object!\n");
    return S_OBJECT;
}

void EyesMenu()
{
    Show("Select eye(s) to trace:");
    Show("    A: Right");
    Show("    B: Left");
    if (tempjobdata.TraceObject == OBJECT_FRAME) {
        Show("    C: Both");
    }
    Show("    Y: Go Back");
    PromptOnly("->: ");
    Wait(S_EYES_ANSWER);
}

uint16_t EyesAnswer()
{
    const bool frame = tempjobdata.TraceObject == OBJECT_FRAME;
    switch (gConsole.FirstChar) {
    case 'A': tempjobdata.Eyes = EYES_RIGHT; return S_TRACING;
    case 'B': tempjobdata.Eyes = EYES_LEFT; return S_TRACING;
    case 'C':
        // The menu merely hides 'C' for lenses and patterns, so the key has to be refused here as
        // well; it then falls through to the error line and the menu is shown again.
        if (frame) {
            tempjobdata.Eyes = EYES_BOTH;
            return S_TRACING;
        }
        break;
    case 'Y': return S_OBJECT;
    default: break;
    }
    CorePrint("Enter a valid eye!\n");
    return S_EYES;
}

// Prints the title and stop prompt, then requests the action with Control 2, which the process
// sees on its first step. The answer state is entered both for typed lines and for the end of the
// process, so it has to handle both cases.
void StartRunning(int32_t action, const char* title, const char* stopPrompt, uint16_t answer)
{
    if (title != nullptr) {
        Show(title);
    }
    PromptOnly(stopPrompt);
    StartProcess(action, 2);
    Wait(answer);
}

void Completed(const char* line)
{
    // Clearing the action together with the completion line makes sure the finished process is not
    // stepped again while the menu is up.
    CorePrint("%s\n\n\n", line);
    gConsole.NewAction = ACTION_NONE;
}

// A running process screen: 'Z' stops, the end prints the completion line.
uint16_t RunningAnswer(const char* stopping, const char* complete, uint16_t self)
{
    if (gConsole.InputArrived) {
        if (gConsole.FirstChar == 'Z') {
            // A stop is only a request. The screen keeps waiting and the process goes on being
            // stepped until it reports its own end, so it can bring the hardware to rest first.
            gConsole.Control = 1;
            gConsole.Stopped = true;
            Show(stopping);
        }
        Wait(self);
        return S_WAIT_INPUT;
    }
    Completed(complete);
    return S_MAIN;
}

void CalibrationMenu()
{
    Show("Select a Calibration Routine:");
    Show("    A: Frame Bevel Position");
    Show("    B: Frame Size and Axis");
    Show("    C: Pattern/Rimless Lens Size, and Pattern/Lens Axis");
    Show("    D: Beveled Lens Size");
    Show("    E: Bandaid");
    Show("    Y: Go Back");
    PromptOnly("->: ");
    Wait(S_CALIBRATION_ANSWER);
}

uint16_t CalibrationAnswer()
{
    switch (gConsole.FirstChar) {
    case 'A': return S_BEVEL;
    case 'B': return S_FRAME_RIGHT;
    case 'C': return S_PATTERN;
    case 'D': return S_LENS;
    case 'E': return S_BANDAID;
    case 'Y': return S_MAIN;
    default:
        CorePrint("Enter a valid selection!\n");
        return S_CALIBRATION;
    }
}

void BevelScreen()
{
    CorePrint("\n\nFrame Bevel Position Calibration\n\n");
    Show("Mount a medium weight metal frame with");
    Show("38-42 mm B-size. Place stylus by hand");
    Show("into the bevel groove at the bottom of");
    Show("the right eye and capture value by");
    Show("Entering 'A'. Repeat for left eye when");
    Show("prompted. Bevel value must be > 500");
    Show("to be accepted. ");
    CorePrint("\n");
    // The process starts at once with no key set. The stylus is placed while it runs, and later
    // answers reach it through BevelAnswer.
    StartProcess(ACTION_BEVEL_CAL, 0);
    Wait(S_BEVEL_ANSWER);
}

// Without a typed line the wait ended because CalibBevel returned nonzero, so the action is
// cleared and the main menu follows. A typed line only sets the code for the next step and leaves
// the screen up; even 'Y' waits for the process to end by itself.
uint16_t BevelAnswer()
{
    if (!gConsole.InputArrived) {
        CorePrint("\n");
        gConsole.NewAction = ACTION_NONE;
        return S_MAIN;
    }
    // 'A' captures with code 2, 'Y' leaves with 4096, and any other answer, a bare Enter included,
    // becomes 8192.
    gConsole.Control = gConsole.FirstChar == 'A' ? 2 : (gConsole.FirstChar == 'Y' ? 4096 : 8192);
    Wait(S_BEVEL_ANSWER);
    return S_WAIT_INPUT;
}

// The existing parameter is itself a printf format and must take exactly one floating-point value.
// A null title skips the heading, the hint for 'Y' and the install line, as on the left-eye
// screen, which follows directly on the right-eye one.
void DiameterScreen(const char* title, const char* install, const char* existing, float value, uint16_t answer)
{
    if (title != nullptr) {
        Show(title);
        Show("Enter 'Y' to Go Back.");
        Show(install);
    }
    CorePrint(existing, value);
    PromptOnly("Press 'Enter' to accept existing, or enter new diameter ->:");
    Wait(answer);
}

// The answer to a diameter prompt: Enter keeps the shown value, a diameter replaces
// it. A number that is no diameter is refused like any other answer, so that it
// never reaches a calibration.
uint16_t DiameterAnswer(double& target, float existing, const char* entered, uint16_t next, uint16_t self)
{
    if (!gConsole.InputArrived) {
        Wait(self);
        return S_WAIT_INPUT;
    }
    if (gConsole.FirstChar == 'Y') {
        return S_MAIN;
    }
    // Typing 0 gives CHAR_NUMBER but fails the test for a positive value, and "-5" is already
    // CHAR_OTHER; both are refused and target keeps its value.
    const bool number = gConsole.FirstChar == CHAR_NUMBER && gConsole.EnteredDouble > 0.0;
    if (gConsole.FirstChar == CHAR_EMPTY || number) {
        // With an existing 50.0, Enter stores 50.0 and typing 52.5 stores 52.5. The result goes to
        // the temporary diameter passed as target; the value in setup is left alone here.
        target = gConsole.FirstChar == CHAR_EMPTY ? existing : gConsole.EnteredDouble;
        CorePrint(entered, target);
        return next;
    }
    PromptOnly("Press 'Enter' to accept existing, or enter new diameter ->:");
    CorePrint(entered, target);
    Wait(self);
    return S_WAIT_INPUT;
}

void MethodScreen(uint8_t method, uint16_t answer)
{
    Show(method == 1 ? "Method is currently MANUAL" : "Method is currently AUTO");
    Show("Enter 'A' for AUTO");
    Show("      'M' for MANUAL");
    PromptOnly("->: ");
    Wait(answer);
}

// Serves the frame and the pattern calibration, with the frame flag choosing the setting, the
// action and the state that waits for the run. 'Y' goes back to the main menu, and an unknown key
// returns to the method screen so that the current method is printed again.
uint16_t MethodAnswer(bool frame, uint16_t self)
{
    if (!gConsole.InputArrived) {
        Wait(self);
        return S_WAIT_INPUT;
    }
    const char key = static_cast<char>(gConsole.FirstChar);
    if (key == 'Y') {
        return S_MAIN;
    }
    if (key != 'A' && key != 'M') {
        return frame ? S_FRAME_METHOD : S_PATTERN_METHOD;
    }
    // Stores 0 for automatic and 1 for manual. The setting is written before the run starts,
    // because FrameFirstHalfAnswer reads it afterwards to decide whether a second half follows.
    const uint8_t method = key == 'A' ? 0 : 1;
    if (frame) {
        setup.FrameCalMethod = method;
        gConsole.CalAction = ACTION_FRAME_CAL;
        StartRunning(ACTION_FRAME_CAL, nullptr, "Enter 'Z' to stop calibration. ->: ", S_FRAME_FLIP_ANSWER);
    } else {
        setup.PatternCalMethod = method;
        gConsole.CalAction = ACTION_PATTERN_CAL;
        StartRunning(ACTION_PATTERN_CAL, nullptr, "Enter 'Z' to stop calibration. ->: ", S_CAL_RUNNING_ANSWER);
    }
    return S_WAIT_INPUT;
}

// The || binds tighter than the ?:, so either a stop by the user or a nonzero Error gives the
// short line. Call it before the next StartProcess, which clears Stopped.
const char* CalibrationEndLine()
{
    return gConsole.Stopped || Error != 0 ? "Cal complete." : "Calibration complete.";
}

// The first half of the frame calibration; with the automatic method the plate is
// flipped for the second half.
uint16_t FrameFirstHalfAnswer()
{
    if (gConsole.InputArrived) {
        // The empty completion text is not printed, since RunningAnswer reaches its completion
        // branch only when no line has arrived.
        return RunningAnswer("Stopping Cal.", "", S_FRAME_FLIP_ANSWER);
    }
    // The flip is offered only after an unstopped, error-free automatic run. A stop, an error or
    // the manual method ends the calibration here.
    if (gConsole.Stopped || Error != 0 || setup.FrameCalMethod == 1) {
        Completed(CalibrationEndLine());
        return S_MAIN;
    }
    // The first half must not be stepped again while the user turns the plate, so no action is set
    // until the second half starts.
    gConsole.NewAction = ACTION_NONE;
    Show("Flip calibration plate so 'D' hole is in Right Eye position.");
    PromptOnly("Press 'Enter' when flip is complete. ->: ");
    Wait(S_FRAME_SECOND_ANSWER);
    return S_WAIT_INPUT;
}

uint16_t FrameSecondHalfAnswer()
{
    if (!gConsole.InputArrived) {
        Wait(S_FRAME_SECOND_ANSWER);
        return S_WAIT_INPUT;
    }
    // A digit counts as confirmation just like Enter. 'Y' and 'Z' give up the second half, and
    // other keys repeat the prompt without starting a movement.
    if (gConsole.FirstChar == CHAR_EMPTY || gConsole.FirstChar == CHAR_NUMBER) {
        gConsole.CalAction = ACTION_FRAME_CAL_SECOND;
        StartRunning(ACTION_FRAME_CAL_SECOND, nullptr, "Enter 'Z' to stop calibration. ->: ", S_CAL_RUNNING_ANSWER);
        return S_WAIT_INPUT;
    }
    if (gConsole.FirstChar == 'Y' || gConsole.FirstChar == 'Z') {
        Show("Right Eye axis calibration not complete.");
        return S_MAIN;
    }
    PromptOnly("Press 'Enter' when calibration plate flipped. ->:");
    Wait(S_FRAME_SECOND_ANSWER);
    return S_WAIT_INPUT;
}

// Shared by the lens, pattern and bandaid calibrations and the second frame half. Both 'Z' and 'Y'
// ask for a stop here, while RunningAnswer takes only 'Z'. The main menu comes back once the
// process itself has ended.
uint16_t CalRunningAnswer()
{
    if (gConsole.InputArrived) {
        if (gConsole.FirstChar == 'Z' || gConsole.FirstChar == 'Y') {
            gConsole.Control = 1;
            gConsole.Stopped = true;
            Show("Stopping Cal.");
        }
        Wait(S_CAL_RUNNING_ANSWER);
        return S_WAIT_INPUT;
    }
    Completed(CalibrationEndLine());
    return S_MAIN;
}

void TestsMenu()
{
    Show("Select a Test or Diagnostics Routine:");
    Show("    A: Cycle Theta Test (Rotation)");
    Show("    B: Cycle Carriage Test (Right/Left)");
    Show("    C: Diagnostics");
    Show("    Y: Go Back");
    PromptOnly("->: ");
    Wait(S_TESTS_ANSWER);
}

uint16_t TestsAnswer()
{
    switch (gConsole.FirstChar) {
    case 'A':
        Show("Theta Test in progress.");
        StartProcess(ACTION_THETA_TEST, 0);
        Wait(S_TEST_KEYS);
        return S_WAIT_INPUT;
    case 'B':
        Show("Car Test in progress.");
        StartProcess(ACTION_CARRIAGE_TEST, 0);
        Wait(S_TEST_KEYS);
        return S_WAIT_INPUT;
    case 'C':
        CorePrint("\nDiagnostics\n\n");
        StartProcess(ACTION_DIAGNOSTICS, 0);
        Wait(S_DIAGNOSTICS_KEYS);
        return S_WAIT_INPUT;
    case 'Y':
        return S_MAIN;
    default:
        CorePrint("Enter a valid selection!\n");
        return S_TESTS;
    }
}

// Keys of a running hardware screen go to its next step; Y leaves it.
uint16_t KeysAnswer(bool diagnostics)
{
    const uint16_t self = diagnostics ? S_DIAGNOSTICS_KEYS : S_TEST_KEYS;
    if (!gConsole.InputArrived) {
        Wait(self);
        return S_WAIT_INPUT;
    }
    const char key = static_cast<char>(gConsole.FirstChar);
    // An unlisted key still needs a nonzero code: the steps take any nonzero value as a typed line
    // and use it to put the prompt back in place.
    uint16_t code = 8192;
    if (diagnostics) {
        static const struct {
            char key;
            uint16_t code;
        } table[] = {{'O', 1}, {'P', 2},  {'H', 4},   {'J', 8},   {'K', 16},
                     {'L', 32}, {'N', 64}, {'M', 128}, {'B', 256}, {'Y', 4096}};
        for (const auto& entry : table) {
            if (entry.key == key) {
                code = entry.code;
            }
        }
    } else {
        code = key == 'A' ? 2 : key == 'B' ? 256 : key == 'Y' ? 4096 : key == 'Z' ? 1 : 8192;
    }
    gConsole.Control = code;
    if (code == 4096) {
        // Going straight to S_MAIN would print the menu and clear NewAction before the step had
        // seen code 4096. S_LEAVE_SCREEN ends the pass first, so the test gets its leave key and
        // the menu comes one pass later.
        return S_LEAVE_SCREEN;
    }
    Wait(self);
    return S_WAIT_INPUT;
}

void VerifyMenu()
{
    Show("Select a Verify Calibration Routine:");
    Show("    A: Verify Frame (Install calibration plate with 'D' hole on Left)");
    Show("    B: Verify Pattern (Install calibration pattern with point facing Right)");
    Show("    C: Verify Lens (Install calibration lens)");
    Show("    D: Verify RIGHT Frame Axis (Install calibration plate with 'D' hole on RIGHT)");
    Show("    E: Verify LEFT Frame Axis (Install calibration plate with 'D' hole on LEFT)");
    Show("    F: Verify Pattern/Lens Axis (Install calibration pattern with point facing Right)");
    Show("    Y: Go Back");
    PromptOnly("->: ");
    Wait(S_VERIFY_ANSWER);
}

// Verification is an ordinary trace in mode 0 with another sub-mode, so the choice fills in the
// job data first. 'E', for example, sets eye 1, frame type 1 and OBJECT_FRAME, and runs the axis
// check, which StepProcess turns into sub-mode 5.
uint16_t VerifyAnswer()
{
    struct Choice {
        char key;
        uint8_t eyes;
        uint8_t frameType;
        uint8_t object;
        int32_t action;
    };
    static const Choice choices[] = {{'A', 0, 1, OBJECT_FRAME, ACTION_VERIFY_SIZE},
                                     {'B', 0, 0, OBJECT_PATTERN, ACTION_VERIFY_SIZE},
                                     {'C', 0, 0, OBJECT_BEVELED_LENS, ACTION_VERIFY_SIZE},
                                     {'D', 0, 1, OBJECT_FRAME, ACTION_VERIFY_AXIS},
                                     {'E', 1, 1, OBJECT_FRAME, ACTION_VERIFY_AXIS},
                                     {'F', 0, 0, OBJECT_PATTERN, ACTION_VERIFY_AXIS}};
    if (gConsole.FirstChar == 'Y') {
        return S_MAIN;
    }
    for (const Choice& choice : choices) {
        if (gConsole.FirstChar == choice.key) {
            tempjobdata.Eyes = choice.eyes;
            tempjobdata.FrameType = choice.frameType;
            tempjobdata.TraceObject = choice.object;
            StartRunning(choice.action, "Verification in progress.", "Enter 'Z' to stop. ->: ", S_VERIFYING_ANSWER);
            return S_WAIT_INPUT;
        }
    }
    CorePrint("Enter a valid selection!\n");
    return S_VERIFY;
}

void WaitForInput()
{
    char line[20];
    size_t length = 0;
    const ConsoleInput input = ReadConsoleInput(line, 19, length);
    if (input == ConsoleInput::CLOSED) {
        // Nobody is left to answer: leave as the exit choice does.
        gConsole.NewAction = ACTION_EXIT;
        return;
    }
    if (input == ConsoleInput::NOTHING) {
        // With no line and no finished process the state stays S_WAIT_INPUT, which tells
        // RunHandlers to end the pass. A finished process moves on to the answer state with
        // InputArrived false.
        if (gConsole.ProcessDone == 0) {
            return;
        }
        gConsole.InputArrived = false;
        gConsole.State = gConsole.FutureState;
        return;
    }
    Classify(line, length);
    gConsole.InputArrived = true;
    gConsole.State = gConsole.FutureState;
}

// Runs the handler of the current state, and of the states it moves to at once.
void RunHandlers()
{
    // Lets an answer lead to its next screen within one pass, for example S_MAIN_ANSWER to
    // S_OBJECT. The limit of 8 moves keeps a cycle of states from holding up the process step.
    for (int guard = 0; guard < 8; ++guard) {
        uint16_t next = gConsole.State;
        switch (gConsole.State) {
        case S_MAIN: MainMenu(); return;
        case S_MAIN_ANSWER: next = MainAnswer(); break;
        // Ends the pass with the action still set, so StepProcess delivers the leave key before
        // MainMenu clears it.
        case S_LEAVE_SCREEN: gConsole.State = S_MAIN; return;
        case S_OBJECT: ObjectMenu(); return;
        case S_OBJECT_ANSWER: next = ObjectAnswer(); break;
        case S_EYES: EyesMenu(); return;
        case S_EYES_ANSWER: next = EyesAnswer(); break;
        case S_TRACING:
            StartRunning(ACTION_TRACE, "Tracing in progress.", "Enter 'Z' to stop tracing. ->: ", S_TRACING_ANSWER);
            return;
        case S_TRACING_ANSWER: next = RunningAnswer("Stopping Trace.", "Tracing complete.", S_TRACING_ANSWER); break;
        case S_CALIBRATION: CalibrationMenu(); return;
        case S_CALIBRATION_ANSWER: next = CalibrationAnswer(); break;
        case S_BEVEL: BevelScreen(); return;
        case S_BEVEL_ANSWER: next = BevelAnswer(); break;
        case S_FRAME_RIGHT:
            DiameterScreen("Frame Size and Axis Cal", "Install calibration plate with 'D' hole on Left.",
                           "Existing Right Eye Template Diameter (mm): %5.2f\n", setup.RightTemplateDiameter,
                           S_FRAME_RIGHT_ANSWER);
            return;
        case S_FRAME_RIGHT_ANSWER:
            next = DiameterAnswer(tempRightCalDiameter, setup.RightTemplateDiameter,
                                  "Entered Right Diameter (mm): %f\n", S_FRAME_LEFT, S_FRAME_RIGHT_ANSWER);
            break;
        case S_FRAME_LEFT:
            DiameterScreen(nullptr, nullptr, "Existing Left Eye Template Diameter(mm): %5.2f\n",
                           setup.LeftTemplateDiameter, S_FRAME_LEFT_ANSWER);
            return;
        case S_FRAME_LEFT_ANSWER:
            next = DiameterAnswer(tempLeftCalDiameter, setup.LeftTemplateDiameter, "Entered Left Diameter (mm): %f\n",
                                  S_FRAME_METHOD, S_FRAME_LEFT_ANSWER);
            break;
        case S_FRAME_METHOD: MethodScreen(setup.FrameCalMethod, S_FRAME_METHOD_ANSWER); return;
        case S_FRAME_METHOD_ANSWER: next = MethodAnswer(true, S_FRAME_METHOD_ANSWER); break;
        case S_FRAME_FLIP_ANSWER: next = FrameFirstHalfAnswer(); break;
        case S_FRAME_SECOND_ANSWER: next = FrameSecondHalfAnswer(); break;
        case S_PATTERN:
            DiameterScreen("Pattern Size and Axis Cal", "Install calibration pattern with point facing Right.",
                           "Existing Pattern Template Diameter (mm): %5.2f\n", setup.PatternTemplateDiameter,
                           S_PATTERN_ANSWER);
            return;
        case S_PATTERN_ANSWER:
            next = DiameterAnswer(tempPatternCalDiameter, setup.PatternTemplateDiameter,
                                  "Entered Pattern Diameter (mm): %f\n", S_PATTERN_METHOD, S_PATTERN_ANSWER);
            break;
        case S_PATTERN_METHOD: MethodScreen(setup.PatternCalMethod, S_PATTERN_METHOD_ANSWER); return;
        case S_PATTERN_METHOD_ANSWER: next = MethodAnswer(false, S_PATTERN_METHOD_ANSWER); break;
        case S_LENS:
            DiameterScreen("Lens Size Cal", "Install calibration lens.", "Existing Lens Template Diameter (mm): %5.2f\n",
                           setup.LensTemplateDiameter, S_LENS_ANSWER);
            return;
        case S_LENS_ANSWER:
            next = DiameterAnswer(tempLensCalDiameter, setup.LensTemplateDiameter,
                                  "Entered Pattern Diameter (mm): %f\n", S_LENS_RUNNING, S_LENS_ANSWER);
            break;
        case S_LENS_RUNNING:
            gConsole.CalAction = ACTION_LENS_CAL;
            StartRunning(ACTION_LENS_CAL, nullptr, "Enter 'Z' to stop calibration. ->: ", S_CAL_RUNNING_ANSWER);
            return;
        case S_BANDAID:
            Show("Bandaid Cal");
            Show("Enter 'Y' to Go Back.");
            gConsole.CalAction = ACTION_BANDAID;
            StartRunning(ACTION_BANDAID, nullptr, "Enter 'Z' to stop calibration. ->: ", S_CAL_RUNNING_ANSWER);
            return;
        case S_CAL_RUNNING_ANSWER: next = CalRunningAnswer(); break;
        case S_TESTS: TestsMenu(); return;
        case S_TESTS_ANSWER: next = TestsAnswer(); break;
        case S_TEST_KEYS: next = KeysAnswer(false); break;
        case S_DIAGNOSTICS_KEYS: next = KeysAnswer(true); break;
        case S_VERIFY: VerifyMenu(); return;
        case S_VERIFY_ANSWER: next = VerifyAnswer(); break;
        case S_VERIFYING_ANSWER:
            next = RunningAnswer("Stopping Verification.", "Verification complete.", S_VERIFYING_ANSWER);
            break;
        case S_WAIT_INPUT:
            WaitForInput();
            // Still waiting, so the pass ends and the process gets its step. Otherwise the loop
            // goes on at once with the answer state.
            if (gConsole.State == S_WAIT_INPUT) {
                return;
            }
            continue;
        case S_SHOW_ERROR:
            CorePrint("\n%s\n", gConsole.ErrorStr);
            next = gConsole.FutureState;
            break;
        default:
            next = S_MAIN;
            break;
        }
        // A handler that returns S_WAIT_INPUT has set FutureState through Wait. Returning now,
        // without polling again, lets the process see the new Control before another line can
        // replace it.
        if (next == S_WAIT_INPUT || next == gConsole.State) {
            if (next != S_WAIT_INPUT) {
                return;
            }
            gConsole.State = S_WAIT_INPUT;
            return;
        }
        gConsole.State = next;
    }
}

// Writes the sub-mode anew before each call, so a change CommonTrace makes to it does not carry
// over to the next step.
uint8_t StepTrace(uint8_t mode, uint8_t subMode)
{
    gConsole.SubMode = subMode;
    const uint8_t result = CommonTrace(&gConsole.Control, mode, &gConsole.SubMode);
    // The start code lasts for one step. A stop code of 1 is not touched here, so it is not lost
    // between passes on this side.
    if (gConsole.Control == 2) {
        gConsole.Control = 0;
    }
    return result;
}

// Runs one step of the current action; nonzero means it has ended. The trace numbers select the
// mode and sub-mode: the first frame half is mode 1 and the second is mode 5.
uint8_t StepProcess()
{
    switch (gConsole.NewAction) {
    case ACTION_TRACE: return StepTrace(0, 0);
    case ACTION_VERIFY_SIZE: return StepTrace(0, 1);
    case ACTION_VERIFY_AXIS: return StepTrace(0, 5);
    case ACTION_BANDAID: return StepTrace(4, 0);
    case ACTION_LENS_CAL: return StepTrace(3, 0);
    case ACTION_FRAME_CAL: return StepTrace(1, 0);
    case ACTION_PATTERN_CAL: return StepTrace(2, 0);
    case ACTION_FRAME_CAL_SECOND: return StepTrace(5, 0);
    case ACTION_BEVEL_CAL: return CalibBevel(&gConsole.Control);
    case ACTION_MONITOR: return Monitor();
    case ACTION_EXIT:
        SPI_CloseLink();
        gConsole.Exit = true;
        return 1;
    // The two cycle tests and the diagnostics report 0 each time, so they never end by themselves;
    // the screen is left through the 'Y' key.
    case ACTION_THETA_TEST: ThetaTestStep(&gConsole.Control); return 0;
    case ACTION_CARRIAGE_TEST: CarriageTestStep(&gConsole.Control); return 0;
    case ACTION_DIAGNOSTICS: DiagnosticsStep(&gConsole.Control); return 0;
    default: return 0;
    }
}

} // namespace

// The buffer must have room for maxBytes + 1 bytes because a terminator is added. A failed poll
// counts as NOTHING and is simply tried again on the next call, while an end of file or a read
// error gives CLOSED.
ConsoleInput ReadConsoleInput(char* buffer, size_t maxBytes, size_t& length)
{
    length = 0;
    pollfd request{gInputFd, POLLIN, 0};
    const int ready = ::poll(&request, 1, 0);
    if (ready <= 0) {
        return ConsoleInput::NOTHING;
    }
    // POLLIN is looked at before the hang-up flags, so text still waiting in a closed pipe is read
    // before CLOSED is reported.
    if ((request.revents & POLLIN) == 0) {
        return (request.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ? ConsoleInput::CLOSED : ConsoleInput::NOTHING;
    }
    const ssize_t count = ::read(gInputFd, buffer, maxBytes);
    if (count <= 0) {
        return ConsoleInput::CLOSED;
    }
    length = static_cast<size_t>(count);
    buffer[length] = '\0';
    return ConsoleInput::LINE;
}

void ConsoleSleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ReWritePrompt(uint8_t* cursor, uint8_t line)
{
    while (*cursor > line) {
        CorePrint("\033[1A");
        --*cursor;
    }
    while (*cursor < line) {
        CorePrint("\033[1B");
        ++*cursor;
    }
    // Returns to the first column and clears the line, so the user's last answer does not remain
    // behind the new prompt. The caller's cursor value must match the real terminal line, since
    // the moves above are relative.
    CorePrint("\r\033[2K->: ");
    CoreFlush();
}

void MainLoop()
{
    MainLoop(STDIN_FILENO, stdout);
}

// Runs until Exit is set, with the given input and output in place for that time. The state is
// reset on entry, so a second run starts at the main menu.
void MainLoop(int inputFd, FILE* output)
{
    FILE* previous = CoreOutput();
    SetCoreOutput(output);
    gInputFd = inputFd;
    gConsole = ConsoleState{};
    while (!gConsole.Exit) {
        RunHandlers();
        // Cleared before the step so that an old end report cannot wake the next screen.
        gConsole.ProcessDone = 0;
        gConsole.ProcessDone = StepProcess();
        if (gConsole.Exit) {
            break;
        }
        ConsoleSleepMs(gPassSleepMs);
    }
    // Flushes while this run's output is still selected; after the next line the previous stream
    // is back in use.
    CoreFlush();
    SetCoreOutput(previous);
    gInputFd = STDIN_FILENO;
}

// Also puts the input back to standard input, in case a run with another descriptor did not reach
// its end. The output stream is not touched here.
void ResetConsole()
{
    gConsole = ConsoleState{};
    gInputFd = STDIN_FILENO;
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gConsoleState(NProcessState::TRACER, 13, "tracer core: console", &ResetConsole);
} // namespace
