#pragma once

#include "tracer/TRACER_COMMAND.h"
#include "utils/NSemaphore.h"
#include "utils/NThreadNew.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The tracer worker: the one thread that runs tracer commands on the tracer core
// and so on the controller board. Every other thread queues a TRACER_COMMAND and
// either waits for it or follows it with IsCommandActive. Commands run one at a
// time in queue order; the front of the queue is the command being executed and
// leaves the queue only when it has ended.
class TraceInterface final : public NThreadNew, public NUtils::NWLanguage {
public:
    // Positions of one side's outline.
    static constexpr int POINTS = 400;

    // One corrected side as the core finished it: X and Y in mm, Z and the radii in the
    // core's units.
    struct SidePoint {
        float X;
        float Y;
        int16_t Z;
    };
    struct Side {
        SidePoint Points[POINTS];
        uint16_t Radii[POINTS];
        float Diopter;
    };

    // The run's counters and flags, the core's own atomics.
    struct Progress {
        int Points;
        int Retraces;
        int Eye;
        bool Acquiring;
        bool Pause;
        int32_t Error;
        // The index offset of the current side's first reading against the axis.
        int32_t AxisOffset;
        int32_t SleepTimeSec;
    };

    // What a cycle state sees of a run, copied at one moment under the core's raw-data
    // lock, which the worker holds while the core writes the raw points and the
    // corrected sides; the progress is read at the same moment. A corrected side is
    // whole only once the core has announced it (the pause flag, the next eye, the end
    // of the command).
    struct Snapshot : Progress {
        uint16_t RightRaw[POINTS];
        uint16_t LeftRaw[POINTS];
        Side Right;
        Side Left;
        int16_t DBL;
        // The figures of the last verification: circumferences in mm, the slope in counts.
        float TracedCirc;
        float CalibratedCirc;
        float CircDeviation;
        float AllowedCircDeviation;
        int32_t Slope;
    };

    // How a side's positions lie on its readings: the core's p-th reading of a side goes
    // to (p + 300 - offset) forward, to (700 - p + offset) mirrored, round the side's
    // points, with the axis offset of the progress.
    enum class Order { FORWARD, MIRRORED };
    struct LiveReading {
        int Index;
        uint16_t Radius;
    };
    // One pass of a side's live copy: the progress and the raw readings of a run of
    // positions, the readings placed by the axis offset read with them.
    struct LiveCopy : Progress {
        // The positions from the first asked, in order.
        std::vector<LiveReading> Readings;
    };

    // The figures of the setup record that the calibration and verification states
    // show, preset or print: diameters in mm, the rest in the core's units.
    struct SetupFigures {
        float RightTemplateDiameter;
        float LeftTemplateDiameter;
        float PatternTemplateDiameter;
        float LensTemplateDiameter;
        uint8_t FrameCalMethod;
        uint8_t PatternCalMethod;
        uint16_t RFrameBevelPos;
        uint16_t LFrameBevelPos;
        int32_t AllowedSlope;
        int16_t RightEyeAxisOff;
        int16_t LeftEyeAxisOff;
        int32_t SizeOff1;
        int32_t SizeOff2;
    };
    // The calibrations whose method the operator chooses: the core reads 0 as the size
    // and the axis, 1 as the size alone.
    enum class CalibrationAxis { FRAME, PATTERN };

    // What the next trace is asked to measure (eyes, frame type, object), as the core
    // keeps it between runs.
    struct Request {
        uint8_t Eyes;
        uint8_t FrameType;
        uint8_t TraceObject;
    };
    // The request's codes, as the core reads them.
    static constexpr uint8_t EYES_RIGHT = 0;
    static constexpr uint8_t EYES_LEFT = 1;
    static constexpr uint8_t EYES_BOTH = 2;
    static constexpr uint8_t OBJECT_FRAME = 0;
    static constexpr uint8_t OBJECT_BEVELED_LENS = 1;
    static constexpr uint8_t OBJECT_PATTERN = 2;

    // The reference diameters a calibration measures against, in mm.
    enum class Reference { RIGHT_FRAME, LEFT_FRAME, PATTERN, LENS };

    // What another thread sees of a run is a copy taken under the core's raw-data lock,
    // which the worker holds while the core writes a raw point or a corrected side, with
    // the progress read at the same moment: every reading the copied count takes in is
    // in the copy. Any thread.
    // The whole run: both sides, raw and corrected, and the last verification's figures.
    static Snapshot TakeSnapshot();
    static Progress ReadProgress();
    // The progress with one side's raw readings at the positions [from, to): what a pass
    // of the live copy has not yet taken, a few hundred readings rather than the run.
    static LiveCopy ReadLive(bool left, Order order, int from, int to);

    // The records a state hands the next run and reads after it (the request, the
    // reference diameters, the setup record), under the record lock, which the worker
    // holds while it runs a command (a step machine, for each of its steps): a state
    // never meets a record the core is writing, even for a command of another thread.
    // Any thread.
    static Request GetRequest();
    static void SetRequest(const Request& request);
    // The diameter the operator gave for the next calibration's reference piece.
    static void SetReferenceDiameter(Reference which, double mm);
    static SetupFigures ReadSetupFigures();
    static void SetCalibrationAxis(CalibrationAxis which, uint8_t method);
    // The frame bevel positions a capture found, for the next STORE_FRAME_BEVELS.
    static void SetFrameBevels(uint16_t right, uint16_t left);
    // The live bevel as the last READ_LIVE_BEVEL or encoder read left it.
    static int32_t ReadLiveBevel();
    // The core's pause between the sides of a trace, read by the worker's core.
    static void SetTraceSleepTime(int32_t seconds);
    // Counters a cycle state clears before it follows a run.
    static void ClearPointCount();
    static void ClearErrorAndRetraces();
    // The simulated trace's outline into the core's record of a side, with its box and
    // circumference, so that a later resize finds its sizes.
    static void StoreSimulatedSide(bool left, const Side& side);
    // The sizes an operator gives for one side on the adjust page, in mm: each given one
    // reshapes the core's record of the side, in this order.
    struct Resize {
        std::optional<float> A;
        std::optional<float> B;
        std::optional<float> Circ;
        // The height of the lower half, B's upper part taken off.
        std::optional<float> BLower;
    };
    // Reshapes the core's record of a side under the raw-data lock, as the worker writes
    // it (the reshaping goes through the side's raw points), and hands the side back as
    // it then is.
    static Side ResizeSide(bool left, const Resize& resize);

    // Command ids of the worker's command table.
    enum COMMAND : int32_t {
        TRACE = 1,
        READ_ENCODERS = 2,
        THETA_MINUS = 3,
        THETA_PLUS = 4,
        SIZE_PLUS = 5,
        SIZE_MINUS = 6,
        BEVEL_PLUS = 7,
        BEVEL_MINUS = 8,
        CARRIAGE_LEFT = 9,
        CARRIAGE_RIGHT = 10,
        READ_LIVE_BEVEL = 11,
        CALIBRATE_FLATNESS = 12,
        CALIBRATE_LENS = 13,
        CALIBRATE_FRAME = 14,
        CALIBRATE_PATTERN = 15,
        CALIBRATE_BEVEL = 16,
        CALIBRATE_FLIPPED = 17,
        STORE_SETUP = 18,
        CLEAR_BOARD_AND_HOME = 19,
        LEAVE_BEVEL_CAPTURE = 20,
        ENTER_BEVEL_CAPTURE = 21,
        STORE_FRAME_BEVELS = 22,
        CONFIRM_BEVEL = 23,
        VERIFY_FRAME_AXIS = 24,
        VERIFY_FRAME_SIZE = 25,
        VERIFY_PATTERN_AXIS = 26,
        VERIFY_PATTERN_SIZE = 27,
        VERIFY_LENS_SIZE = 28,
        CLEAR_ERROR_AND_HOME = 29,
        REBASE_TICK = 30,
    };

    // Jog limits in encoder counts and jog steps of the jog commands.
    static constexpr int32_t THETA_LOW = -32450;
    static constexpr int32_t THETA_HIGH = 450;
    static constexpr int32_t SIZE_LOW = 0;
    static constexpr int32_t SIZE_HIGH = 9150;
    static constexpr int32_t BEVEL_LOW = 0;
    static constexpr int32_t BEVEL_HIGH = 2300;
    static constexpr double THETA_STEP = 888.8888888888889;
    static constexpr double SIZE_STEP = 218.15000000000003;
    static constexpr double BEVEL_STEP = 50.13;

    // The singleton, made on the first call; not running until the machine starts it.
    static TraceInterface* GetInstance();
    // Stops and destroys the singleton; the next GetInstance makes a fresh one.
    static void ResetInstance();
    // The singleton if one was made, without making one: for whoever only looks at
    // the worker or stops it, from any thread.
    static TraceInterface* Existing();
    // Asks the running trace, calibration or verification to stop, as the Stop button
    // does; nothing when no worker was made.
    static void RequestStop();

    // Queues the command, or drops it when a command of the same id already waits
    // behind the running one. With wait the call returns once this command (or the
    // queued twin it was dropped for) has run and left the queue; a trace or
    // calibration also releases its waiter when the core reports an error or a stop
    // is requested while it runs. A command that failed throws its error here.
    void ExecuteCommand(std::shared_ptr<TRACER_COMMAND> command, bool wait);
    // True while the queue's front holds this very command.
    bool IsCommandActive(const std::shared_ptr<TRACER_COMMAND>& command) const;
    size_t GetQueueLength() const;

    // The worker's last failure: a command that threw or lost the board, or a core
    // start-up that could not reach the board. TakeError hands it over once.
    bool TakeError(NUtils::NWException& error);

    // True for the commands that run a core step machine (trace, calibrations,
    // verifications, bevel capture).
    static bool IsStepMachineCommand(int32_t id);

    void Execute() override;

    // Waits at most `most` for the core to be ready (the initialised flag); true
    // once it is. The worker wakes the waiter as it raises the flag.
    bool WaitForInitialised(std::chrono::milliseconds most);

    // Written by the machine before the thread starts; read by the worker.
    bool mSimulation = false;
    std::atomic<bool> mStopFlag{false};
    std::atomic<bool> mStartFlag{false};
    std::atomic<bool> mInitialisedFlag{false};
    // False when the last core start-up could not reach the board.
    std::atomic<bool> mCoreReady{false};
    // The core's error code is its own global, written by this thread: a waiter learns
    // of an error of the running step machine through this copy, made after each step.
    std::atomic<bool> mRunHasError{false};

    // The last target sent by each jog command (3 to 8).
    static int32_t DesiredPosition[9];

private:
    struct Key {
        explicit Key() = default;
    };

public:
    explicit TraceInterface(Key);

private:
    static std::unique_ptr<TraceInterface> mInstance;

    void InitialiseCore();
    void ServeFront(const std::shared_ptr<TRACER_COMMAND>& command);
    void Run(TRACER_COMMAND& command);
    void RunStepMachine(TRACER_COMMAND& command, int mode, int subMode);
    void RunCalibBevel(TRACER_COMMAND& command);
    // The control word after a core call: 2 only at the first call, 1 once a stop is asked.
    void Advance(TRACER_COMMAND& command) const;
    void PrintSetupBlock() const;
    void Jog(int32_t id);
    void StoreSetupAndRestartLink(TRACER_COMMAND& command);
    void StoreFrameBevels(TRACER_COMMAND& command);
    void RebaseTick();
    void Fail(TRACER_COMMAND& command, const NUtils::NWException& error);
    void WaitFor(const std::shared_ptr<TRACER_COMMAND>& command);
    // The queued element with the id behind the front, or null.
    std::shared_ptr<TRACER_COMMAND> FindWaitingTwin(int32_t id) const;

    void WakeForStop() override;
    // Sleeps until a command is queued or the thread is to end.
    void WaitForCommand();

    std::deque<std::shared_ptr<TRACER_COMMAND>> mQueue;
    NSemaphore mQueueSema{"TraceInterfaceSema", NSemaphore::LOCK};
    // The idle worker's sleep: a command queued since it last looked wakes it.
    std::mutex mPostLock;
    std::condition_variable mPostWake;
    bool mPosted = false;
    std::mutex mFailureLock;
    const TRACER_COMMAND* mFailedCommand = nullptr;
    // Wakes the start-up's wait for the initialised flag.
    std::mutex mInitialisedLock;
    std::condition_variable mInitialisedWake;
    NWorker mWorker{*this};
};
