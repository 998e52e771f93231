/*
 * Runs a trace or calibration as a state machine that its caller drives: CommonTrace starts a run
 * when `control` is 2, then performs one Step per call until it returns 1. Readings drained from
 * the board go into measured_data, and ConvertReading places each by angle in re_data or le_data.
 * Mode 0 runs then pass FrameStartCheck, which can send a frame eye back for another trace, before
 * EvaluateEye fills jobdata. With both eyes requested, modes 0 and 1 repeat the loop for the left
 * eye. Errors and stops leave through separate states. Another thread may read the raw points, so
 * writes to them hold RawDataLock.
 */
#include "tracer/CommonTrace.h"

#include "tracer/CalibrationTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/NBoardLink.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerUnits.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

// StartRun takes only Eyes, FrameType and TraceObject from here, and only in mode 0. A calibration
// run gets its description from CalibrationStart instead.
TraceJob tempjobdata;
TraceJob jobdata;
RawPoint re_data[TRACE_POINTS];
RawPoint le_data[TRACE_POINTS];
// Kept in order of arrival, not by angle. The 20 entries beyond one turn of 400 let CheckGlitches
// compare the readings around number 400 with reading 0.
MeasuredPoint measured_data[MAX_READINGS];

std::atomic<int16_t> gCrntPntCnt{0};
std::atomic<uint8_t> gDataAcqActive{0};
std::atomic<uint8_t> gCurrentEye{0};
std::atomic<uint8_t> gRetraceCount{0};
std::atomic<uint8_t> gTempPause{0};
std::atomic<int32_t> data_axis_offset{0};
std::atomic<int32_t> gTraceSleepTimeSec{0};

double tempRightCalDiameter = 0.0;
double tempLeftCalDiameter = 0.0;
double tempPatternCalDiameter = 0.0;
double tempLensCalDiameter = 0.0;

// The mutex is a function-local static, so it is built on first use and exists even when another
// file's static initialisation asks for it. It is not recursive: a function called with it held
// must not take it again.
std::mutex& RawDataLock()
{
    static std::mutex lock;
    return lock;
}

std::string gTraceFolderRoot = "/home/kervanta/";
uint32_t gBoardTimeoutMs = 60000;

namespace {

constexpr int kZGlitchCounts = 2300;
// Allows two retraces of an eye. The third request makes gRetraceCount 3, which is no longer below
// this limit, and Retrace goes on to ST_EVALUATE.
constexpr int kMaxRetraces = 3;

// States 0 to 11 follow the normal course of a run, with ST_ROTATION_CHECK used in mode 1 only and
// ST_FRAME_CHECK in mode 0 only. The higher numbers are the side paths for errors, retraces,
// homing and stopping. The order of the numbers has no effect, as every transition names its
// target.
enum : uint16_t {
    ST_WAIT_IDLE = 0,
    ST_ROTATION_CHECK = 1,
    ST_DESCRIBE = 2,
    ST_START_EYE = 3,
    ST_WAIT_MOTION = 4,
    ST_WAIT_ACQUISITION = 5,
    ST_READ_POINTS = 6,
    ST_FRAME_CHECK = 7,
    ST_EVALUATE = 8,
    ST_EYE_DONE = 9,
    ST_END = 10,
    ST_DONE = 11,
    ST_ERROR = 15,
    ST_WAIT_RETRACE = 75,
    ST_HOME = 95,
    ST_STOP = 100,
    ST_WAIT_STOPPED = 101,
    ST_RESTORE = 102
};

// Everything a run must remember between two calls of CommonTrace. The initial ST_DONE means that
// a call before the first start simply returns 1.
struct TraceMachine {
    uint16_t State = ST_DONE;
    uint8_t Mode = 0;
    // Sent to the board at ST_START_EYE. It is 0 at first, 1 for the second eye or a left-only
    // frame, and 3 once such an eye is retraced.
    uint8_t TracePosition = 0;
    RawPoint* CurrentData = re_data;
    uint16_t StylusHeight = 0;
    // Vertical position of reading 0, which the Z of the later readings of the same pass is
    // measured against.
    double Z0 = 0.0;
    int RGlitchCount = 0;
    int ZGlitchCount = 0;
    // Remembers which way the height was moved after a fallout: 0 not yet, 1 raised, 2 lowered, 3
    // moved back the other way. See CheckFallout.
    int FalloutCount = 0;
    std::string FolderPath;
    // The right eye's points as they were before DataCorrections, kept for the DBL computed after
    // the left eye.
    RawPoint RightCopy[TRACE_POINTS];
    // State that TimedSinceMs belongs to. 0xFFFF matches no state, so the first TimedOut call of a
    // run starts the clock afresh.
    uint16_t TimedState = 0xFFFF;
    uint64_t TimedSinceMs = 0;
};
TraceMachine gMachine;

// The order of the names must follow TraceObjects, since the code is used directly as the index.
// Codes outside the table give "Invalid" instead of reading past its end.
const char* ObjectName(uint8_t object)
{
    static const char* const names[] = {"FRAME", "BEVELED_LENS", "PATTERN", "CALIBDIA", "CALIBCOMBO", "RIMLESS_LENS",
                                        "CALIBPATTERN"};
    return object < 7 ? names[object] : "Invalid";
}

const char* FrameTypeName(uint8_t type)
{
    static const char* const names[] = {"N/A", "METAL", "PLASTIC", "RIMLESS", "GROOVE", "HI_METAL", "HI_PLASTIC"};
    return type < 7 ? names[type] : "Invalid";
}

const char* EyesName(uint8_t eyes)
{
    static const char* const names[] = {"RIGHT", "LEFT", "BOTH"};
    return eyes < 3 ? names[eyes] : "Invalid";
}

const char* CurrentEyeName(uint8_t eye)
{
    static const char* const names[] = {"RIGHT", "LEFT", "BOTH", "LEFT_RETRACE"};
    return eye < 4 ? names[eye] : "Invalid";
}

// Prints a text and, with debug files on and one open, writes it there too.
void Report(const std::string& text)
{
    CorePrint("%s", text.c_str());
    if (gTraceDebugFile != nullptr && gWriteTempDebugFiles) {
        std::fputs(text.c_str(), gTraceDebugFile);
    }
}

// Clearing the pointer makes a repeated call do nothing, so the exit paths can call this without
// knowing whether a file is open.
void CloseDebugFile()
{
    if (gTraceDebugFile != nullptr) {
        std::fflush(gTraceDebugFile);
        std::fclose(gTraceDebugFile);
        gTraceDebugFile = nullptr;
    }
}

// `format` must hold exactly one conversion for a long. Text beyond 95 characters is cut off.
std::string Format(const char* format, long value)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string Format2(const char* format, long first, long second)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, first, second);
    return text;
}

bool Stopping(const uint16_t* control)
{
    return *control == 1;
}

// Used at the head of the polling states. A result other than `state` is the state to go to next,
// so callers test it before they look at MotionSMState.
uint16_t Check(uint16_t state, const uint16_t* control)
{
    return MachineStateAndError(state, Stopping(control), gMachine.Mode);
}

void SendByte(uint8_t command, uint8_t value)
{
    SPI_WriteCommandWithData(SPI_Cmds[command], &value);
}

// Sends the low byte first: 0x1234 goes out as 0x34, 0x12.
void SendWord(uint8_t command, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    SPI_WriteCommandWithData(SPI_Cmds[command], bytes);
}

void SendEyeBevelPosition()
{
    if (gCurrentEye == 0) {
        SendWord(50, setup.RFrameBevelPos);
    } else {
        SendWord(51, setup.LFrameBevelPos);
    }
}

// True when the exchange succeeded. The value then lies in the shared SPIReadReturn, so it must be
// used before the next read replaces it.
bool ReadStatus(uint8_t command)
{
    return SPI_ReadOrWrite(SPI_Cmds[command]) == 0;
}

// Copies the bits instead of converting the value, so a status of 0xFFFFFFFF comes out as -1.
int32_t StatusAsInt32()
{
    int32_t value;
    std::memcpy(&value, &SPIReadReturn, sizeof(value));
    return value;
}

// Needs gMachine.Mode to be set already, because it selects the trace or the calibration folder.
// The stamp is local time to the second.
void BuildFolderPath()
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
    gMachine.FolderPath =
        gTraceFolderRoot + (gMachine.Mode == 0 ? "TraceFiles/Trace" : "CalFiles/Cal") + stamp + "/";
    // A folder per run only where files are written into it: runs without debug
    // files leave nothing behind.
    if (gWriteTempDebugFiles) {
        mkpath(gMachine.FolderPath.c_str());
    }
}

void WriteHeader(FILE* file, const std::string& text)
{
    CorePrint("%s", text.c_str());
    if (file != nullptr) {
        std::fputs(text.c_str(), file);
    }
}

void OpenEyeDebugFile()
{
    if (!gWriteTempDebugFiles) {
        return;
    }
    // Closes the file of the previous pass first. The name carries eye and retrace count, so the
    // right eye's first pass writes R0.csv and its first retrace R1.csv.
    CloseDebugFile();
    const std::string name = gMachine.FolderPath + "RawAndAdjusted_" +
                             Format(gCurrentEye == 0 ? "R%1lu.csv" : "L%1lu.csv", gRetraceCount);
    gTraceDebugFile = fopen_mkdir(name.c_str(), "a");
    if (gTraceDebugFile == nullptr) {
        CorePrint("Bad Filepointer\n");
        return;
    }
    CreateFileHeader(gTraceDebugFile, true);
    std::fputs("Index,     n,   Theta, Measured R, Measured Z, Adjusted R, Adjusted Z,       X,       Y\n\n",
               gTraceDebugFile);
}

// Maps a reading number to its slot in the 400-point circle. With offset 0, reading 0 goes to slot
// 300; reading 150 goes to 450 - 400 = 50 when running forward, or to 550 - 400 = 150 when running
// backward. Backward applies to the left eye of lens and pattern objects.
int AnglePosition(int n)
{
    const uint8_t object = jobdata.TraceObject;
    const bool forward = gCurrentEye == 0 || object == OBJECT_FRAME || object == OBJECT_CALIB_DIAMETER ||
                         object == OBJECT_CALIB_PLATE;
    const int64_t offset = data_axis_offset;
    const int64_t value = forward ? n + 300 - offset : offset - n + 700;
    // The second modulo lifts negative remainders into 0 to 399: reading 0 with offset 350 gives
    // -50, which becomes slot 350.
    return static_cast<int>(((value % TRACE_POINTS) + TRACE_POINTS) % TRACE_POINTS);
}

// Limits before the cast, because converting an out-of-range double to an integer is undefined:
// 40000.0 gives 32767. Fractions are cut off, and a value that is not finite gives 0.
int16_t ToInt16(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
}

// Turns one board reading into a radius, a relative height and an X/Y position. Reading 0 must
// come first because it sets Z0. Readings 400 and up land on the slots of readings 0 and up, so
// the overlap overwrites the start of the turn.
void ConvertReading(int n)
{
    const MeasuredPoint& reading = measured_data[n];
    const int i = AnglePosition(n);
    RawPoint& point = gMachine.CurrentData[i];
    const int16_t z = static_cast<int16_t>(reading.Z);

    // Arm angle in radians. A Size that is larger by SIZE_COUNTS_PER_RADIAN lowers the angle by
    // exactly one radian.
    const double a0 = setup.SizeOff1 / SIZE_COUNTS_PER_RADIAN + ARM_ANGLE_BASE - reading.Size / SIZE_COUNTS_PER_RADIAN;
    const double base = setup.ArmPivotOffset + 27.0;
    const double height = (z + setup.SizeOff2) / BEVEL_COUNTS_PER_MM + ARM_LENGTH_BASE;
    double length = height;
    double angle = a0;
    double radius = 0.0;
    switch (jobdata.TraceObject) {
    case OBJECT_BEVELED_LENS: {
        // The contact point sits 13.395 to the side of the arm, and 179.426025 is its square. Arm
        // and offset form a right triangle whose long side becomes the effective length, and the
        // asin adds the angle between them. For h = 17.86 the length is 22.325 and the added angle
        // is asin(0.6), about 0.64 radians.
        const double h = height - 3.81;
        length = std::sqrt(h * h + 179.426025);
        angle = a0 + std::asin(13.395 / length);
        radius = base - length * std::sin(angle) + setup.LensSizeOff;
        break;
    }
    case OBJECT_PATTERN:
    case OBJECT_RIMLESS_LENS:
    case OBJECT_CALIB_PATTERN: {
        // Same triangle as for the beveled lens, with a side offset of 13.35 (178.2225 is its
        // square), another height correction and its own setup offset.
        const double h = height - 16.84;
        length = std::sqrt(h * h + 178.2225);
        angle = a0 + std::asin(13.35 / length);
        radius = base - length * std::sin(angle) + setup.PatternSizeOff;
        break;
    }
    default: {
        // Frames and the two remaining calibration objects are touched in line with the arm, so no
        // triangle is needed. The added constant depends on the object: 0.045 for a frame, 0.149
        // for the others.
        const double tip = jobdata.TraceObject == OBJECT_FRAME ? 0.045 : 0.149;
        radius = base - length * std::sin(angle) + 0.5 + tip;
        break;
    }
    }
    const double vertical = length * std::cos(angle);
    if (n == 0) {
        gMachine.Z0 = vertical;
    }
    // Keeps X and Y finite when the geometry gives no valid radius; such a point falls on the
    // centre.
    const double shown = std::isfinite(radius) ? radius : 0.0;
    {
        // Covers the whole point, so a reader holding the lock cannot see a new radius beside an
        // old X or Y.
        const std::lock_guard<std::mutex> hold(RawDataLock());
        point.RawZ = z;
        // Stored in 1/200 mm and positive when the vertical position is below that of reading 0: a
        // drop of 0.5 mm gives 100.
        point.Z = n == 0 ? 0 : ToInt16((gMachine.Z0 - vertical) * 200.0);
        point.Radius = ToRadiusUnits(radius * 200.0);
        point.X = static_cast<float>(shown * std::cos(i * TRACE_ANGLE_STEP));
        point.Y = static_cast<float>(shown * std::sin(i * TRACE_ANGLE_STEP));
    }

    if (gWriteTempDebugFiles) {
        if (gTraceDebugFile == nullptr) {
            CorePrint("Bad Filepointer\n");
            return;
        }
        std::fprintf(gTraceDebugFile, "%5d, %5d,  %6d,      %5d,      %5d,      %5d,      %5d, %7.3f, %7.3f\n", n, i,
                     reading.Theta, reading.Size, reading.Z, point.Radius, point.Z, point.X, point.Y);
    }
}

// Finishes a frame eye without retrace.
uint16_t FinishEye()
{
    // Sends the setup position again, because Retrace may have left a different stylus height on
    // the board.
    SendEyeBevelPosition();
    // The next eye has to start at 0, or FrameStartCheck would keep this eye's glitch counts.
    gRetraceCount = 0;
    return ST_EVALUATE;
}

// Sends the adjusted stylus height for the current eye and counts the attempt. ST_WAIT_RETRACE
// then waits for an idle board before ST_START_EYE traces the same eye again.
uint16_t Retrace()
{
    SendWord(gCurrentEye == 0 ? 50 : 51, gMachine.StylusHeight);
    if (gMachine.TracePosition == 1) {
        gMachine.TracePosition = 3;
    }
    ++gRetraceCount;
    if (gRetraceCount < kMaxRetraces) {
        CorePrint("start retrace # %d\n", gRetraceCount.load());
        return ST_WAIT_RETRACE;
    }
    CorePrint("too many retract failures!\n");
    return ST_EVALUATE;
}

// Judges a frame pass that ended without an error. One turn later the radius should be back at its
// start, so the best match to reading 0 is sought among readings 398 to 402; a large remaining gap
// is an 'r' glitch. Z is examined only if the radius closed. The first glitch of a kind asks for a
// retrace, a repeat sets Error.
uint16_t CheckGlitches()
{
    const int32_t size0 = measured_data[0].Size;
    // The starting distance is capped at 500. Take Size 10000 at reading 0, 10900 at 398, 10012 at
    // 400 and 10003 at 401: `best` goes from 500 to 12 to 3, and `nearest` ends at 401.
    int32_t best = std::min<int64_t>(std::llabs(static_cast<int64_t>(measured_data[398].Size) - size0), 500);
    int nearest = 398;
    for (int n = 399; n <= 402; ++n) {
        const int64_t distance = std::llabs(static_cast<int64_t>(measured_data[n].Size) - size0);
        if (distance < best) {
            best = static_cast<int32_t>(distance);
            nearest = n;
        }
    }
    bool retrace = false;
    std::string text = "No motion Error.\n";
    if (best > setup.RGlitchLimit) {
        ++gMachine.RGlitchCount;
        text += "An 'r' Glitch.\n'z' Glitch not checked.\n";
        if (gMachine.RGlitchCount == 1) {
            // The retrace is to run at the height the stylus had when it came back to the start.
            gMachine.StylusHeight = static_cast<uint16_t>(static_cast<int16_t>(measured_data[nearest].Z));
            retrace = true;
        } else {
            // No retrace follows. FinishEye leads to ST_EVALUATE, which sees Error and turns to
            // ST_ERROR before evaluating anything.
            Error = ERROR_DATA_BUMP;
            gMachine.RGlitchCount = 0;
        }
    } else {
        gMachine.RGlitchCount = 0;
        text += "No 'r' Glitch.\n";
        bool zGlitch = false;
        for (int n = 0; n < TRACE_POINTS && !zGlitch; ++n) {
            zGlitch = static_cast<int16_t>(measured_data[n].Z) > kZGlitchCounts;
        }
        if (zGlitch) {
            ++gMachine.ZGlitchCount;
            text += "A 'z' Glitch.\n";
            if (gMachine.ZGlitchCount == 1) {
                retrace = true;
            } else {
                Error = ERROR_Z_EXTENSION;
                gMachine.ZGlitchCount = 0;
            }
        } else {
            text += "No 'z' Glitch.\n";
        }
    }
    text += retrace ? "Retrace.\n" : "No Retrace.\n";
    text += Format("Point 0   'r': %ld\n", size0);
    text += Format2("Point %ld 'r': %ld\n", nearest, measured_data[nearest].Size);
    text += Format2("Point %ld 'z':  %ld\n", nearest, measured_data[nearest].Z);
    Report(text);
    CloseDebugFile();
    return retrace ? Retrace() : FinishEye();
}

// Judges a frame pass that ended with an error. Only a stylus dropout or insufficient data is
// worth another try at a changed height; for other errors Error stays set and ends the run at
// ST_EVALUATE.
uint16_t CheckFallout()
{
    std::string text = Format("Check Glitch Error %ld\n", Error) + "A motion Error.\n";
    gMachine.RGlitchCount = 0;
    gMachine.ZGlitchCount = 0;
    int32_t thetaFallout = 0;
    int32_t zFallout = 0;
    // A failed read leaves 0, which the tests below treat like a negative Z fallout.
    if (ReadStatus(142)) {
        thetaFallout = StatusAsInt32();
    }
    if (ReadStatus(153)) {
        zFallout = StatusAsInt32();
    }
    bool retrace = false;
    if (Error == ERROR_STYLUS_DROPOUT || Error == ERROR_INSUFFICIENT_DATA) {
        text += "A Fallout Error.\n";
        int& count = gMachine.FalloutCount;
        uint16_t& height = gMachine.StylusHeight;
        // The sign of zFallout picks the direction. From a height of 1000, zero or less gives 1060
        // and count 1, while a positive value gives 940 and count 2. A second fallout gets one
        // more try only if its sign is the opposite one; otherwise Error stands.
        if (count == 0) {
            height = static_cast<uint16_t>(zFallout <= 0 ? height + 60 : height - 60);
            count = zFallout <= 0 ? 1 : 2;
            retrace = true;
        } else if (count == 1 && zFallout > 0) {
            height = static_cast<uint16_t>(height - 30);
            count = 3;
            retrace = true;
        } else if (count == 2 && zFallout <= 0) {
            height = static_cast<uint16_t>(height + 30);
            count = 3;
            retrace = true;
        } else {
            count = 0;
        }
        if (retrace) {
            // Must be cleared before the retrace, since ST_EVALUATE would otherwise end the run
            // even after a good pass. The message above has already recorded the code.
            Error = 0;
            SPI_WriteCommandWithNoData(SPI_Cmds[76]);
        }
        text += retrace ? "Retrace.\n" : "No Retrace.\n";
        text += Format("Theta at fallout: %6ld\n", thetaFallout);
        text += Format("Z fallout: %ld\n", zFallout);
        text += Format("Fallout Counter: %ld\n", count);
    } else {
        text += "Not a Fallout Error.\nNo Retrace.\n";
        gMachine.FalloutCount = 0;
    }
    Report(text);
    CloseDebugFile();
    return retrace ? Retrace() : FinishEye();
}

uint16_t FrameStartCheck()
{
    if (jobdata.TraceObject != OBJECT_FRAME) {
        gMachine.RGlitchCount = gMachine.ZGlitchCount = gMachine.FalloutCount = 0;
        Report("Not a Frame. Glitch not checked.\n\n");
        CloseDebugFile();
        return FinishEye();
    }
    // Only the first pass of an eye clears the counters. During retraces they have to survive, as
    // they tell a first glitch from a repeated one.
    if (gRetraceCount == 0) {
        gMachine.RGlitchCount = gMachine.ZGlitchCount = gMachine.FalloutCount = 0;
    }
    return Error == 0 ? CheckGlitches() : CheckFallout();
}

// Looks at slots 300 to 399 and, through the modulo, 0 to 99, which is the half circle around
// angle 0. Index 450, for example, reads slot 50.
double LargestNasalX(const RawPoint* data)
{
    double largest = 0.0;
    for (int i = 300; i < 500; ++i) {
        largest = std::max(largest, std::abs(static_cast<double>(data[i % TRACE_POINTS].X)));
    }
    return largest;
}

// Takes the carriage travel between the eyes and subtracts the largest nasal X of each side, in
// 1/100 mm. A travel of 70 mm with 26 mm on both sides leaves 18 mm, so 1800 before
// setup.DBLOffset is added. Must run before DataCorrections touches le_data, so that both sides
// are compared uncorrected. The caller holds RawDataLock.
void ComputeDBL()
{
    const double right = LargestNasalX(gMachine.RightCopy);
    const double left = LargestNasalX(le_data);
    int32_t counts = 0;
    if (ReadStatus(137)) {
        counts = StatusAsInt32();
    }
    const double distance = counts / CARRIAGE_COUNTS_PER_MM;
    CorePrint("Transfer Counts: %d\n", counts);
    CorePrint("Transfer Distance: %5.2f\n", distance);
    CorePrint("Right Max: %5.2f\n", right);
    CorePrint("Left Max : %5.2f\n", left);
    const double dbl = (distance - (right + left)) * 100.0;
    const int16_t truncated = std::isfinite(dbl) ? static_cast<int16_t>(static_cast<int32_t>(
                                                       std::clamp(dbl, -2147483648.0, 2147483647.0)))
                                                 : 0;
    jobdata.DBL = static_cast<int16_t>(static_cast<int64_t>(truncated) + setup.DBLOffset);
}

// Converts to 1/100 units, rounding positive values to the nearest: 52.346 becomes 5234.6, plus
// 0.5 is 5235.1, stored as 5235.
int16_t Hundredths(float value)
{
    return ToInt16(std::trunc(value * 100.0 + 0.5));
}

// Corrects the raw points of the current eye and derives its results. Calibration runs hand over
// to CalibrationEvaluate, and verification codes 1 and 5 stop after their comparison, so only a
// plain trace gets box sizes, offsets, diopter and ED. Failure is reported through Error, which
// the caller tests.
void EvaluateEye(uint8_t* verify)
{
    const uint8_t object = jobdata.TraceObject;
    const bool both = jobdata.Eyes == EYES_BOTH;
    EyeResult& result = gCurrentEye == 0 ? jobdata.RightEye : jobdata.LeftEye;
    if (gCurrentEye == 0) {
        const std::lock_guard<std::mutex> hold(RawDataLock());
        if (both) {
            // Has to happen before the corrections below; ComputeDBL needs the untouched points
            // once the left eye is done.
            std::memcpy(gMachine.RightCopy, re_data, sizeof(re_data));
        }
        DataCorrections(re_data, result);
    } else {
        const std::lock_guard<std::mutex> hold(RawDataLock());
        jobdata.DBL = 0;
        if (both) {
            ComputeDBL();
        }
        DataCorrections(le_data, result);
    }
    // Leaves early so that neither slope nor calibration works on a contour that could not be
    // corrected.
    if (Error != 0) {
        return;
    }
    CalcSlope(result, object);

    if (gMachine.Mode != 0) {
        CalibrationEvaluate(gMachine.Mode, gCurrentEye);
        return;
    }
    const uint8_t code = verify != nullptr ? *verify : 0;
    if (code == 1) {
        *verify = Verify(result.Radii, object, gCurrentEye);
        return;
    }
    if (code == 5) {
        *verify = VerifyAxis(result, object, gCurrentEye);
        return;
    }
    // The offsets reshape the side and its raw points, and the cycle copies both while
    // the trace runs: they change under the same lock as the corrections above.
    const std::lock_guard<std::mutex> hold(RawDataLock());
    result.Abox = Hundredths(Abox(result));
    result.Bbox = Hundredths(Bbox(result));
    result.Circ = Hundredths(Circ(result));
    ApplyABCircOffsets(result);
    if (object == OBJECT_FRAME) {
        CalcDiopters(result);
    } else {
        result.Diopter = 0.0F;
    }
    // Taken after the offsets were applied, so it reflects the final radii.
    result.ED = *std::max_element(result.Radii, result.Radii + TRACE_POINTS);
}

void PrintResultBlock(FILE* file)
{
    auto both = [file](const char* format, double right, double left) {
        CorePrint(format, right, left);
        if (file != nullptr) {
            std::fprintf(file, format, right, left);
        }
    };
    const EyeResult& r = jobdata.RightEye;
    const EyeResult& l = jobdata.LeftEye;
    CorePrint("               Right,    Left\n");
    if (file != nullptr) {
        std::fputs("               Right,    Left\n", file);
    }
    both("Abox:          %5.2f,   %5.2f\n", r.Abox / 100.0, l.Abox / 100.0);
    both("Bbox:          %5.2f,   %5.2f\n", r.Bbox / 100.0, l.Bbox / 100.0);
    both("Circ:         %6.2f,  %6.2f\n", r.Circ / 100.0, l.Circ / 100.0);
    both("Diopter:        %4.1f,    %4.1f\n", r.Diopter, l.Diopter);
    both("Decentration: %6.2f,  %6.2f\n", r.Decentration, l.Decentration);
    // ED holds the largest radius in 1/200 mm, so dividing by 100 prints twice that radius in mm:
    // 5600 is a radius of 28 mm and shows as 56.00.
    both("ED:            %5.2f,   %5.2f\n", r.ED / 100.0, l.ED / 100.0);
    CorePrint("\n");
    if (file != nullptr) {
        std::fputs("\n", file);
    }
}

void WriteFinalFile()
{
    if (!gWriteTempDebugFiles) {
        return;
    }
    const std::string name = gMachine.FolderPath + "Final.csv";
    FILE* file = fopen_mkdir(name.c_str(), "a");
    if (file == nullptr) {
        CorePrint("Bad Filepointer\n");
        return;
    }
    CreateFileHeader(file, false);
    if (Error != 0) {
        DisplayError(file);
        std::fclose(file);
        return;
    }
    if (jobdata.Eyes == EYES_BOTH) {
        // The file gets the stored 1/100 mm value, while the console line shows mm: 1800 here,
        // 18.00 there.
        std::fprintf(file, "DBL: %d\n", jobdata.DBL);
        CorePrint("DBL: %5.2f\n", jobdata.DBL / 100.0);
    }
    PrintResultBlock(file);
    std::fputs("R_Radius,       R_X,       R_Y, R_Z, L_Radius,       L_X,       L_Y, L_Z\n", file);
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const TracePoint& r = jobdata.RightEye.Points[i];
        const TracePoint& l = jobdata.LeftEye.Points[i];
        std::fprintf(file, "    %4u, %9.5f, %9.5f, %3d,     %4u, %9.5f, %9.5f, %3d\n", jobdata.RightEye.Radii[i],
                     r.X, r.Y, r.Z, jobdata.LeftEye.Radii[i], l.X, l.Y, l.Z);
    }
    std::fclose(file);
}

// Clears what the previous run left and chooses the first eye. The mode must be stored before
// BuildFolderPath, and the eye and trace position are reset before CalibrationStart is called. The
// job description is copied after jobdata is zeroed, or it would be lost.
void StartRun(uint8_t mode)
{
    gCrntPntCnt = 0;
    gRetraceCount = 0;
    gDataAcqActive = 0;
    gLinkFault = 0;
    CloseDebugFile();
    gMachine.State = ST_WAIT_IDLE;
    gMachine.Mode = mode;
    gMachine.TimedState = 0xFFFF;
    gMachine.RGlitchCount = gMachine.ZGlitchCount = gMachine.FalloutCount = 0;
    std::memset(&jobdata, 0, sizeof(jobdata));
    {
        const std::lock_guard<std::mutex> hold(RawDataLock());
        std::memset(re_data, 0, sizeof(re_data));
        std::memset(le_data, 0, sizeof(le_data));
    }
    BuildFolderPath();

    gCurrentEye = 0;
    gMachine.TracePosition = 0;
    if (mode == 0) {
        jobdata.Eyes = tempjobdata.Eyes;
        jobdata.FrameType = tempjobdata.FrameType;
        jobdata.TraceObject = tempjobdata.TraceObject;
        if (jobdata.Eyes == EYES_LEFT) {
            gCurrentEye = 1;
            // A left-only frame starts at position 1, whereas other objects start at 0 for either
            // eye.
            gMachine.TracePosition = jobdata.TraceObject == OBJECT_FRAME ? 1 : 0;
        }
    } else if (!CalibrationStart(mode)) {
        // The next Step then goes straight to the error exit, without waiting for the board.
        gMachine.State = ST_ERROR;
    }
    CoreFlush();
}

// Lists the states that may return themselves and so could last for ever. The others move on
// within a single step and need no time limit. A new polling state has to be added here.
bool IsWaitingState(uint16_t state)
{
    switch (state) {
    case ST_WAIT_IDLE: case ST_ROTATION_CHECK: case ST_WAIT_MOTION: case ST_WAIT_ACQUISITION:
    case ST_READ_POINTS: case ST_EYE_DONE: case ST_END: case ST_WAIT_RETRACE: case ST_WAIT_STOPPED:
        return true;
    default:
        return false;
    }
}

// A board that never reaches the state waited for ends the run with an error
// instead of holding its caller for ever.
bool TimedOut()
{
    const uint64_t now = SPI_GetTickMs();
    // A change of state restarts the clock, so the limit applies to each wait on its own and not
    // to the whole run.
    if (gMachine.TimedState != gMachine.State) {
        gMachine.TimedState = gMachine.State;
        gMachine.TimedSinceMs = now;
        return false;
    }
    return IsWaitingState(gMachine.State) && now - gMachine.TimedSinceMs > gBoardTimeoutMs;
}

// Called after each reading, so a long trace is not ended as long as points keep arriving within
// gBoardTimeoutMs.
void RestartTimer()
{
    gMachine.TimedSinceMs = SPI_GetTickMs();
}

// Takes over the waiting readings in one call, asking for the count again after each. The loop
// runs before MotionSMState is tested, so readings still queued when the motion ends are not lost.
uint16_t ReadPoints(const uint16_t* control)
{
    const uint16_t next = Check(ST_READ_POINTS, control);
    if (next != ST_READ_POINTS) {
        return next;
    }
    uint16_t waiting = 0;
    if (ReadStatus(255)) {
        waiting = static_cast<uint16_t>(SPIReadReturn);
    }
    // The second condition keeps the index inside measured_data, whose last entry is 419.
    while (waiting >= 1 && gCrntPntCnt < MAX_READINGS) {
        MeasuredPoint reading{};
        if (SPI_ReadOrWrite(SPI_Cmds[252], &reading, sizeof(reading)) != 0) {
            // A failed read ends only this round. While the board is still tracing, the next call
            // tries again.
            break;
        }
        // Opened before the first conversion, because ConvertReading writes a row for each
        // reading.
        if (gCrntPntCnt == 0) {
            OpenEyeDebugFile();
        }
        measured_data[gCrntPntCnt] = reading;
        ConvertReading(gCrntPntCnt);
        // Raised only after the point is complete, so a thread that reads a count of n finds
        // readings 0 to n - 1 already converted.
        ++gCrntPntCnt;
        RestartTimer();
        waiting = 0;
        if (ReadStatus(255)) {
            waiting = static_cast<uint16_t>(SPIReadReturn);
        }
    }
    if (MotionSMState == MOTION_TRACING) {
        return ST_READ_POINTS;
    }
    CorePrint("Trace Complete.\n");
    if (gMachine.Mode == 0) {
        return ST_FRAME_CHECK;
    }
    CloseDebugFile();
    return ST_EVALUATE;
}

// Decides, once the board is idle, between the second eye and the end of the run. The second eye
// returns to ST_START_EYE, not ST_DESCRIBE, because the job description sent earlier covers both.
uint16_t EyeDone(const uint16_t* control)
{
    const uint16_t next = Check(ST_EYE_DONE, control);
    if (next != ST_EYE_DONE || MotionSMState != MOTION_IDLE) {
        return next;
    }
    const uint8_t mode = gMachine.Mode;
    const bool secondEye = gCurrentEye == 0 && jobdata.Eyes == EYES_BOTH && Error == 0;
    if ((mode == 0 || mode == 1) && secondEye) {
        if (mode == 0 && gTraceSleepTimeSec > 0) {
            // Raised only around the sleep, so other threads can tell this pause from a running
            // trace.
            gTempPause = 1;
            SPI_GetBoardLink()->SleepSeconds(static_cast<uint32_t>(gTraceSleepTimeSec));
            gTempPause = 0;
        }
        gDataAcqActive = 0;
        gCurrentEye = 1;
        gMachine.TracePosition = 1;
        return ST_START_EYE;
    }
    if (mode == 0) {
        WriteFinalFile();
    } else if (mode == 1) {
        CalibrationAfterLeftEye();
    }
    return ST_HOME;
}

// Common exit for failures. Modes 1 and 5 take one more step through ST_RESTORE, which restores
// and reports the end; the other modes restore here and finish at once.
uint16_t EndOnError(uint8_t* verify, uint8_t& result)
{
    if (Error != 0) {
        // Needs the debug file still open, hence before CloseDebugFile.
        DisplayError(gTraceDebugFile);
    }
    CloseDebugFile();
    if (verify != nullptr && *verify != 0) {
        *verify = 4;
        CorePrint("Verification failed due to error!\n");
    }
    if (gMachine.Mode == 1 || gMachine.Mode == 5) {
        return ST_RESTORE;
    }
    CalibrationRestore(gMachine.Mode);
    result = 1;
    return ST_DONE;
}

// Polls the board after a stop until it is idle, then puts values back along the route that fits
// the mode.
uint16_t WaitStopped(uint8_t& result)
{
    if (!ReadStatus(156)) {
        gLinkFault = 0;
        return ST_ERROR;
    }
    // One status word carries both values: 0x0512 gives Error 5 from bits 8 to 15 and motion state
    // 2 from the low four bits.
    Error = static_cast<int32_t>((SPIReadReturn >> 8) & 0xFFU);
    if ((SPIReadReturn & 0x0FU) != MOTION_IDLE) {
        return ST_WAIT_STOPPED;
    }
    MotionSMState = SPIReadReturn & 0x0FU;
    if (Error != 0) {
        return ST_ERROR;
    }
    const uint8_t mode = gMachine.Mode;
    if (mode == 0 || mode == 1 || mode == 5) {
        return ST_RESTORE;
    }
    CalibrationRestore(mode);
    result = 1;
    return ST_DONE;
}

// One step of the current state; sets `result` to 1 when the run has ended.
uint16_t Step(uint16_t* control, uint8_t* verify, uint8_t& result)
{
    const uint16_t state = gMachine.State;
    switch (state) {
    case ST_WAIT_IDLE: {
        const uint16_t next = Check(state, control);
        if (next != state || MotionSMState != MOTION_IDLE) {
            return next;
        }
        if (gMachine.Mode == 1) {
            SPI_WriteCommandWithNoData(SPI_Cmds[64]);
            return ST_ROTATION_CHECK;
        }
        return ST_DESCRIBE;
    }
    case ST_ROTATION_CHECK:
        if (!ReadStatus(185)) {
            gLinkFault = 0;
            return ST_ERROR;
        }
        // Tested here directly because this state does not go through Check, which handles the
        // stop request in the other polling states.
        if (Stopping(control)) {
            return ST_STOP;
        }
        // The second read replaces SPIReadReturn, so the count printed is that of command 184. If
        // it fails, the state is kept and both reads are repeated.
        if ((SPIReadReturn & 0x03U) == 2 && ReadStatus(184)) {
            CorePrint("Theta Rotation (cnts): %d\n", StatusAsInt32());
            return ST_DESCRIBE;
        }
        return state;
    case ST_DESCRIBE:
        // Packs both codes into one byte, frame type in the low half and object in the high half:
        // type 3 with object 2 gives 0x23.
        SendByte(66, static_cast<uint8_t>((jobdata.FrameType & 0x0F) | (jobdata.TraceObject << 4)));
        SendByte(67, jobdata.Eyes);
        return ST_START_EYE;
    case ST_START_EYE:
        // A retrace passes here too, so a shorter pass leaves zeros at the end and not readings of
        // the pass before.
        std::memset(measured_data, 0, sizeof(measured_data));
        SendByte(36, gMachine.TracePosition);
        gMachine.CurrentData = gCurrentEye == 0 ? re_data : le_data;
        // Reloaded from the setup for every pass, retraces included.
        gMachine.StylusHeight = gCurrentEye == 0 ? setup.RFrameBevelPos : setup.LFrameBevelPos;
        return ST_WAIT_MOTION;
    case ST_WAIT_MOTION: {
        const uint16_t next = Check(state, control);
        if (next != state || MotionSMState != MOTION_TRACING) {
            return next;
        }
        if (gMachine.Mode != 0) {
            data_axis_offset = 0;
            return ST_WAIT_ACQUISITION;
        }
        // The offset must be known before the first reading, since AnglePosition uses it for every
        // point. A failed read keeps the state and asks again on the next call.
        if (!ReadStatus(193)) {
            return state;
        }
        data_axis_offset = StatusAsInt32();
        return ST_WAIT_ACQUISITION;
    }
    case ST_WAIT_ACQUISITION: {
        const uint16_t next = Check(state, control);
        if (next != state) {
            return next;
        }
        if (ReadStatus(155) && SPIReadReturn != 0) {
            CorePrint("Start Next Trace\n");
            // Zeroed before the acquisition is flagged active, so an observer does not take the
            // previous eye's count for this one.
            gCrntPntCnt = 0;
            gDataAcqActive = 1;
            return ST_READ_POINTS;
        }
        return state;
    }
    case ST_READ_POINTS:
        return ReadPoints(control);
    case ST_FRAME_CHECK:
        return FrameStartCheck();
    case ST_EVALUATE:
        if (Error != 0) {
            return ST_ERROR;
        }
        EvaluateEye(verify);
        return Error != 0 ? ST_ERROR : ST_EYE_DONE;
    case ST_EYE_DONE:
        return EyeDone(control);
    case ST_END: {
        const uint16_t next = Check(state, control);
        if (next != state || MotionSMState != MOTION_IDLE) {
            return next;
        }
        CalibrationEnd(gMachine.Mode);
        result = 1;
        return ST_DONE;
    }
    case ST_ERROR:
        return EndOnError(verify, result);
    case ST_WAIT_RETRACE: {
        const uint16_t next = Check(state, control);
        if (next != state) {
            return next;
        }
        return MotionSMState == MOTION_IDLE ? static_cast<uint16_t>(ST_START_EYE) : state;
    }
    case ST_HOME:
        SPI_WriteCommandWithNoData(SPI_Cmds[48]);
        return ST_END;
    case ST_STOP:
        SPI_WriteCommandWithNoData(SPI_Cmds[37]);
        return ST_WAIT_STOPPED;
    case ST_WAIT_STOPPED:
        return WaitStopped(result);
    case ST_RESTORE:
        // For modes 1 and 5 the calibration puts its own values back. A stopped job trace only
        // needs the eye's bevel position sent again, as a retrace may have changed it.
        if (gMachine.Mode == 1 || gMachine.Mode == 5) {
            CalibrationRestore(gMachine.Mode);
        } else {
            SendEyeBevelPosition();
        }
        result = 1;
        return ST_DONE;
    case ST_DONE:
    default:
        result = 1;
        return ST_DONE;
    }
}

} // namespace

// Describes the run from jobdata, on the console and, if `file` is not null, in the file. With
// `perEye` false it stops after the job lines, as the final file covers both eyes.
void CreateFileHeader(FILE* file, bool perEye)
{
    WriteHeader(file, std::string("Trace:       ") + ObjectName(jobdata.TraceObject) + "\n\n");
    WriteHeader(file, std::string("Type:        ") + FrameTypeName(jobdata.FrameType) + "\n\n");
    WriteHeader(file, std::string("Eyes:        ") + EyesName(jobdata.Eyes) + "\n\n");
    if (!perEye) {
        return;
    }
    // Trace position 3 marks a retraced left eye, which has a name of its own in the table.
    const uint8_t eye = gMachine.TracePosition == 3 ? uint8_t{3} : gCurrentEye.load();
    WriteHeader(file, std::string("Current Eye: ") + CurrentEyeName(eye) + "\n\n");
    WriteHeader(file, "\n\n");
    WriteHeader(file, gRetraceCount == 0 ? std::string("First Trace.\n\n")
                                         : Format("Re-trace #: %1lu\n\n", gRetraceCount));
}

// A `control` of 2 starts over even in the middle of a run, so the caller must change it after the
// first call. Once a run has ended, further calls return 1 without touching the board.
uint8_t CommonTrace(uint16_t* control, uint8_t mode, uint8_t* verify)
{
    if (*control == 2) {
        StartRun(mode);
    } else if (gMachine.State == ST_DONE) {
        return 1;
    }
    if (Stopping(control)) {
        CorePrint("stopping common trace\n");
    }
    if (TimedOut()) {
        CorePrint("Controller board did not answer in time (step %u)!\n", gMachine.State);
        Error = ERROR_BOARD_TIMEOUT;
        // Command 37 is the one ST_STOP sends. In ST_WAIT_STOPPED it has already gone out, so it
        // is not repeated.
        if (gMachine.State != ST_WAIT_STOPPED) {
            SPI_WriteCommandWithNoData(SPI_Cmds[37]);
        }
        // The Step below runs in this same call, so the error exit is taken at once.
        gMachine.State = ST_ERROR;
    }
    uint8_t result = 0;
    gMachine.State = Step(control, verify, result);
    return result;
}

// Returns the trace state to its start-up values. The debug file is closed first, so that it is
// flushed and not left open. The fresh TraceMachine is in ST_DONE, so nothing runs until the next
// start.
void ResetCommonTrace()
{
    CloseDebugFile();
    gMachine = TraceMachine{};
    std::memset(&tempjobdata, 0, sizeof(tempjobdata));
    std::memset(&jobdata, 0, sizeof(jobdata));
    {
        const std::lock_guard<std::mutex> hold(RawDataLock());
        std::memset(re_data, 0, sizeof(re_data));
        std::memset(le_data, 0, sizeof(le_data));
    }
    std::memset(measured_data, 0, sizeof(measured_data));
    gCrntPntCnt = 0;
    gDataAcqActive = 0;
    gCurrentEye = 0;
    gRetraceCount = 0;
    gTempPause = 0;
    data_axis_offset = 0;
    gTraceSleepTimeSec = 0;
    gWriteTempDebugFiles = false;
    tempRightCalDiameter = tempLeftCalDiameter = tempPatternCalDiameter = tempLensCalDiameter = 0.0;
    gTraceFolderRoot = "/home/kervanta/";
    gBoardTimeoutMs = 60000;
}

namespace {
// Each part of the tracer core brings its own state back, in the order of
// TracerCore_Reset: a program that links only some of them resets those.
const NProcessState::Registrar gTraceState(NProcessState::TRACER, 18, "tracer core: trace", &ResetCommonTrace);
} // namespace
