#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

constexpr int TRACE_POINTS = 400;
constexpr int MAX_READINGS = 420;

// One corrected point of an eye result: mm, Z in 1/200 mm.
struct TracePoint {
    float X;
    float Y;
    int16_t Z;
};

// The corrected contour of one eye; radii, ED in 1/200 mm; A, B, circumference in 1/100 mm.
struct EyeResult {
    TracePoint Points[TRACE_POINTS];
    uint16_t Radii[TRACE_POINTS];
    float Diopter;
    float Decentration;
    int32_t ED;
    int16_t Abox;
    int16_t Bbox;
    int16_t Circ;
};

// The trace request (`tempjobdata`) and the corrected result (`jobdata`).
struct TraceJob {
    EyeResult RightEye;
    EyeResult LeftEye;
    int16_t DBL;
    uint8_t Eyes;
    uint8_t FrameType;
    uint8_t TraceObject;
};

// A converted reading of an eye, by angle position.
struct RawPoint {
    float X;
    float Y;
    uint16_t Radius;
    int16_t Z;
    int16_t RawZ;
};

// One reading as the board delivers it: theta, size and Z counts.
struct MeasuredPoint {
    int32_t Theta;
    int32_t Size;
    int32_t Z;
};

// Codes of the trace request.
enum TraceEyes : uint8_t { EYES_RIGHT = 0, EYES_LEFT = 1, EYES_BOTH = 2 };
enum TraceObjects : uint8_t {
    OBJECT_FRAME = 0,
    OBJECT_BEVELED_LENS = 1,
    OBJECT_PATTERN = 2,
    OBJECT_CALIB_DIAMETER = 3,
    OBJECT_CALIB_PLATE = 4,
    OBJECT_RIMLESS_LENS = 5,
    OBJECT_CALIB_PATTERN = 6
};

extern TraceJob tempjobdata;
extern TraceJob jobdata;
extern RawPoint re_data[TRACE_POINTS];
extern RawPoint le_data[TRACE_POINTS];
extern MeasuredPoint measured_data[MAX_READINGS];
// Guards the raw side records re_data and le_data: the worker writes a point under it,
// the live copy of a trace reads one under it.
std::mutex& RawDataLock();

// The progress of a run: written by the tracer worker while it runs the core, read by
// the cycle's live copy of a trace on its own thread, so each is an atomic of its own.
extern std::atomic<int16_t> gCrntPntCnt;
extern std::atomic<uint8_t> gDataAcqActive;
extern std::atomic<uint8_t> gCurrentEye;
extern std::atomic<uint8_t> gRetraceCount;
extern std::atomic<uint8_t> gTempPause;
// The index offset of the current side's first reading against the axis, as the board
// reported it for a job trace (0 for the other runs).
extern std::atomic<int32_t> data_axis_offset;
// Set by the cycle before a trace, read by the worker's core.
extern std::atomic<int32_t> gTraceSleepTimeSec;

extern double tempRightCalDiameter;
extern double tempLeftCalDiameter;
extern double tempPatternCalDiameter;
extern double tempLensCalDiameter;

// Where the run folders "TraceFiles/…" and "CalFiles/…" go; "/home/kervanta/" on the
// instrument.
extern std::string gTraceFolderRoot;
// The longest time the step machine waits for the board to reach a state (or to
// deliver a reading) before it gives up with the board time-out error.
extern uint32_t gBoardTimeoutMs;

// One step of a trace, calibration or verification run: 0 while it goes on, 1 at its
// end. `control` is 2 on the first call, 0 afterwards and 1 to stop.
uint8_t CommonTrace(uint16_t* control, uint8_t mode, uint8_t* verify);

void CreateFileHeader(FILE* file, bool perEye);

void ResetCommonTrace();
