/*
 * Runs tracer commands one at a time on a worker thread and gives other threads locked copies of
 * the core's data. ExecuteCommand queues a request, Execute looks at the front, ServeFront runs it
 * through Run and pops it once it has ended, and WaitFor polls the queue until it is gone. A
 * failure is stored in the command and as the worker's last error, so either the waiting sender or
 * TakeError collects it. Commands may be queued early, but none runs before mStartFlag is raised
 * and InitialiseCore has finished. The instance, the records, the raw data and the queue each have
 * their own lock.
 */
#include "tracer/TraceInterface.h"

#include "tracer/CalibBevel.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TraceInterface_Language.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "tracer/TracerText.h"
#include "utils/NProcessState.h"
#include "utils/NStreamLock.h"
#include "utils/NThread.h"
#include "utils/NTickClock.h"
#include "utils/NWStringVar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <thread>

// The keys must match the ids given to NWStringID and NWException below. CommandVariables fills
// %COMMAND%, and the std::exception handler in ServeFront adds %MSG%.
void TraceInterface_Language::DefineText()
{
    SetText("ERR_COMMAND_FAILED", "Tracer command %COMMAND% failed.");
    SetText("ERR_COMMAND_EXCEPTION", "Tracer command %COMMAND% failed: %MSG%");
    SetText("ERR_BOARD_TRANSFER", "Tracer command %COMMAND%: the controller board did not answer.");
    SetText("ERR_SETUP_NOT_STORED", "The tracer setup could not be stored.");
    SetText("ERR_TRACER_INIT", "The tracer could not reach the controller board.");
}

namespace {

using NUtils::NStreamLock;

const NUtils::NWClassID& WorkerClass()
{
    return TracerText::ClassOf<TraceInterface_Language>();
}

constexpr int kStartLookMs = 1000;
constexpr int kQueueLookMs = 10;
constexpr int kSimulatedCommandMs = 200;
constexpr auto kStepPause = std::chrono::milliseconds(2);
constexpr auto kWaiterLook = std::chrono::milliseconds(100);
// Compared with >=, so the warning starts just past ten seconds; WaitFor then restarts its count,
// which repeats the warning at about the same interval.
constexpr int64_t kSlowCommandWarningMs = 10001;
// 90000 seconds, or 25 hours, in nanoseconds. The product is 9e13 and needs 64-bit factors.
constexpr int64_t kTickRebaseNs = 90000LL * 1000000000LL;

// Modes of the core's step machine.
constexpr uint8_t kModeTrace = 0;
constexpr uint8_t kModeFrameCalibration = 1;
constexpr uint8_t kModePatternCalibration = 2;
constexpr uint8_t kModeLensCalibration = 3;
constexpr uint8_t kModeFlatness = 4;
constexpr uint8_t kModeFlippedPlate = 5;

// Values of the control word handed to the core. A sender that wants the core to see a first call
// must make its command with 2; Advance then turns it into 0, and into 1 once a stop is asked.
constexpr uint16_t kFirstCall = 2;
constexpr uint16_t kContinue = 0;
constexpr uint16_t kStopRequested = 1;

NUtils::NWStringVar CommandVariables(int32_t id)
{
    return NUtils::NWStringVar("COMMAND", std::to_string(id));
}

// Cuts the fraction toward zero before limiting: -888.89 becomes -888, and 9218.15 with the limits
// 0 and 9150 becomes 9150. The target must fit into 32 bits before the cut, which the jog steps
// keep to as long as the encoder counts are near their limits.
int32_t Clamp(double target, int32_t low, int32_t high)
{
    const auto truncated = static_cast<int32_t>(target);
    return std::min(std::max(truncated, low), high);
}

// A static inside the function is built at its first use, so the lock exists even for a caller
// that runs during static initialisation.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// The records a state hands a run and reads after it; see TraceInterface::GetRequest.
std::mutex& RecordLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::unique_ptr<TraceInterface> TraceInterface::mInstance;
int32_t TraceInterface::DesiredPosition[9] = {};

namespace {
// Above the tracer core's parts: the worker's thread runs the core until it is stopped.
const NProcessState::Registrar gWorkerState(NProcessState::TRACER, 20, "tracer worker", [] {
    // The worker goes first because Jog writes DesiredPosition on the worker's thread; clearing
    // the array before that could leave a late target in it.
    TraceInterface::ResetInstance();
    std::fill(std::begin(TraceInterface::DesiredPosition), std::end(TraceInterface::DesiredPosition), 0);
});
} // namespace

// Key is private, so only members can name it, while the constructor stays public because
// std::make_unique has to reach it.
TraceInterface::TraceInterface(Key) : NThreadNew("TraceInterface"), NWLanguage(WorkerClass())
{
}

// The lock covers the making, so two first callers get the same object. The pointer is not owned
// by the caller and dangles after ResetInstance.
TraceInterface* TraceInterface::GetInstance()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    if (!mInstance) {
        mInstance = std::make_unique<TraceInterface>(Key());
    }
    return mInstance.get();
}

TraceInterface* TraceInterface::Existing()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    return mInstance.get();
}

void TraceInterface::RequestStop()
{
    // Held across the store so that ResetInstance cannot destroy the worker between the test and
    // the write.
    const std::lock_guard<std::mutex> hold(InstanceLock());
    if (mInstance) {
        mInstance->mStopFlag.store(true);
    }
}

static_assert(TraceInterface::POINTS == TRACE_POINTS, "the snapshot holds a side as the core does");
// SetRequest and GetRequest copy these codes to and from the core's record without translating
// them, so a differing value would ask for another eye or object.
static_assert(TraceInterface::EYES_RIGHT == ::EYES_RIGHT && TraceInterface::EYES_LEFT == ::EYES_LEFT &&
                  TraceInterface::EYES_BOTH == ::EYES_BOTH,
              "the request's eye codes are the core's");
static_assert(TraceInterface::OBJECT_FRAME == ::OBJECT_FRAME &&
                  TraceInterface::OBJECT_BEVELED_LENS == ::OBJECT_BEVELED_LENS &&
                  TraceInterface::OBJECT_PATTERN == ::OBJECT_PATTERN,
              "the request's object codes are the core's");

namespace {

// The progress as the core's atomics hold it now; the caller holds the raw-data lock.
TraceInterface::Progress ProgressNow()
{
    return TraceInterface::Progress{gCrntPntCnt.load(),      gRetraceCount.load(),    gCurrentEye.load(),
                                    gDataAcqActive.load() != 0, gTempPause.load() != 0, Error.load(),
                                    data_axis_offset.load(), gTraceSleepTimeSec.load()};
}

// Gives the index of a reading on the 400-point outline. With position 150 and offset 20, forward
// gives 430 and so 30, mirrored gives 570 and so 170. The sum is 64-bit so that a large offset
// cannot overflow it.
int PlaceOf(int position, int32_t offset, TraceInterface::Order order)
{
    const int64_t value = order == TraceInterface::Order::FORWARD ? int64_t{position} + 300 - offset
                                                                  : int64_t{offset} - position + 700;
    // The remainder of a negative number is negative in C++, so the point count is added and the
    // remainder taken again: position 0 with offset 350 gives -50 forward, which becomes 350.
    return static_cast<int>(((value % TRACE_POINTS) + TRACE_POINTS) % TRACE_POINTS);
}

// The caller holds the raw-data lock, since the worker may otherwise be rewriting the side halfway
// through the copy.
void CopySide(TraceInterface::Side& to, const EyeResult& from)
{
    for (int i = 0; i < TRACE_POINTS; ++i) {
        to.Points[i] = TraceInterface::SidePoint{from.Points[i].X, from.Points[i].Y, from.Points[i].Z};
        to.Radii[i] = from.Radii[i];
    }
    to.Diopter = from.Diopter;
}

} // namespace

TraceInterface::Snapshot TraceInterface::TakeSnapshot()
{
    Snapshot now{};
    const std::lock_guard<std::mutex> hold(RawDataLock());
    for (int i = 0; i < TRACE_POINTS; ++i) {
        now.RightRaw[i] = re_data[i].Radius;
        now.LeftRaw[i] = le_data[i].Radius;
    }
    CopySide(now.Right, jobdata.RightEye);
    CopySide(now.Left, jobdata.LeftEye);
    now.DBL = jobdata.DBL;
    // Assigns only the Progress base of the snapshot. It happens under the same lock as the copies
    // above, so the point count and the readings belong together.
    static_cast<Progress&>(now) = ProgressNow();
    now.TracedCirc = gTcirc;
    now.CalibratedCirc = gCcirc;
    now.CircDeviation = gCircdev;
    now.AllowedCircDeviation = gAllowedCircDev;
    now.Slope = gIcount;
    return now;
}

TraceInterface::Progress TraceInterface::ReadProgress()
{
    const std::lock_guard<std::mutex> hold(RawDataLock());
    return ProgressNow();
}

// Returns the readings for [from, to), and only the progress when the range is empty or reversed.
// With offset 0, the forward range 100 to 103 yields the indices 0, 1 and 2, as 100 + 300 wraps at
// 400.
TraceInterface::LiveCopy TraceInterface::ReadLive(bool left, Order order, int from, int to)
{
    LiveCopy live{};
    // Room made before the lock is taken: the worker waits for the lock with every reading.
    live.Readings.reserve(static_cast<size_t>(std::max(0, to - from)));
    const std::lock_guard<std::mutex> hold(RawDataLock());
    static_cast<Progress&>(live) = ProgressNow();
    const RawPoint* side = left ? le_data : re_data;
    for (int position = from; position < to; ++position) {
        // Uses the offset read under this same lock. An offset from an earlier call could belong
        // to the other side and would put the readings at wrong places.
        const int index = PlaceOf(position, live.AxisOffset, order);
        live.Readings.push_back(LiveReading{index, side[index].Radius});
    }
    return live;
}

// May block for as long as the worker holds the record lock: one step of a step machine, but the
// whole of another command, including the link restart in STORE_SETUP, and the whole core
// start-up.
TraceInterface::Request TraceInterface::GetRequest()
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    return Request{tempjobdata.Eyes, tempjobdata.FrameType, tempjobdata.TraceObject};
}

void TraceInterface::SetRequest(const Request& request)
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    tempjobdata.Eyes = request.Eyes;
    tempjobdata.FrameType = request.FrameType;
    tempjobdata.TraceObject = request.TraceObject;
}

TraceInterface::SetupFigures TraceInterface::ReadSetupFigures()
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    return SetupFigures{setup.RightTemplateDiameter, setup.LeftTemplateDiameter, setup.PatternTemplateDiameter,
                        setup.LensTemplateDiameter,  setup.FrameCalMethod,       setup.PatternCalMethod,
                        setup.RFrameBevelPos,        setup.LFrameBevelPos,       setup.AllowedSlope,
                        setup.RightEyeAxisOff,       setup.LeftEyeAxisOff,       setup.SizeOff1,
                        setup.SizeOff2};
}

// Changes the record in memory only; a later STORE_SETUP command packs it and writes the file.
void TraceInterface::SetCalibrationAxis(CalibrationAxis which, uint8_t method)
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    (which == CalibrationAxis::FRAME ? setup.FrameCalMethod : setup.PatternCalMethod) = method;
}

void TraceInterface::SetFrameBevels(uint16_t right, uint16_t left)
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    setup.RFrameBevelPos = right;
    setup.LFrameBevelPos = left;
}

int32_t TraceInterface::ReadLiveBevel()
{
    // An atomic read without the record lock, so a caller can follow the bevel without waiting for
    // the running command.
    return gLiveBevel.load();
}

void TraceInterface::SetTraceSleepTime(int32_t seconds)
{
    gTraceSleepTimeSec = seconds;
}

void TraceInterface::SetReferenceDiameter(Reference which, double mm)
{
    const std::lock_guard<std::mutex> hold(RecordLock());
    switch (which) {
    case Reference::RIGHT_FRAME: tempRightCalDiameter = mm; break;
    case Reference::LEFT_FRAME: tempLeftCalDiameter = mm; break;
    case Reference::PATTERN: tempPatternCalDiameter = mm; break;
    case Reference::LENS: tempLensCalDiameter = mm; break;
    }
}

void TraceInterface::ClearPointCount()
{
    gCrntPntCnt = 0;
}

void TraceInterface::ClearErrorAndRetraces()
{
    Error = 0;
    gRetraceCount = 0;
}

void TraceInterface::StoreSimulatedSide(bool left, const Side& side)
{
    const std::lock_guard<std::mutex> hold(RawDataLock());
    EyeResult& record = left ? jobdata.LeftEye : jobdata.RightEye;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        record.Points[i].X = side.Points[i].X;
        record.Points[i].Y = side.Points[i].Y;
        record.Points[i].Z = side.Points[i].Z;
        record.Radii[i] = side.Radii[i];
    }
    // The points and radii must be in the record first, because the sizes are computed from it.
    // They are kept as rounded hundredths: 52.344 becomes 5234. An int16_t ends at 32767, so a
    // size must stay below 327.68.
    record.Abox = static_cast<int16_t>(std::lround(Abox(record) * 100.0));
    record.Bbox = static_cast<int16_t>(std::lround(Bbox(record) * 100.0));
    record.Circ = static_cast<int16_t>(std::lround(Circ(record) * 100.0));
}

TraceInterface::Side TraceInterface::ResizeSide(bool left, const Resize& resize)
{
    // The core's modes of a box change: the width, the height, the lower half's height.
    constexpr int BY_A = 19;
    constexpr int BY_B = 20;
    constexpr int BY_B_LOWER = 21;
    Side now{};
    const std::lock_guard<std::mutex> hold(RawDataLock());
    EyeResult& record = left ? jobdata.LeftEye : jobdata.RightEye;
    // Each step works on the shape the one before left, so changing the order changes the result.
    // A size that is not given is skipped, and with none given the call just returns a copy of the
    // side.
    if (resize.A) {
        AdjustAB(record, BY_A, *resize.A);
    }
    if (resize.B) {
        AdjustAB(record, BY_B, *resize.B);
    }
    if (resize.Circ) {
        CircChange(record, *resize.Circ);
    }
    if (resize.BLower) {
        AdjustAB(record, BY_B_LOWER, *resize.BLower);
    }
    CopySide(now, record);
    return now;
}

// The lock is held until the destructor has finished, so GetInstance, Existing and RequestStop on
// other threads wait and never meet a half-destroyed worker.
void TraceInterface::ResetInstance()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    mInstance.reset();
}

// Covers the ids 1, 12 to 17 and 24 to 28. Run and WaitFor both rely on it: these commands take
// the record lock step by step and may release their waiter early. A new id that calls
// RunStepMachine must be added here, or Run would hold the record lock when the step tries to take
// it again.
bool TraceInterface::IsStepMachineCommand(int32_t id)
{
    return id == TRACE || (id >= CALIBRATE_FLATNESS && id <= CALIBRATE_FLIPPED) ||
           (id >= VERIFY_FRAME_AXIS && id <= VERIFY_LENS_SIZE);
}

void TraceInterface::ExecuteCommand(std::shared_ptr<TRACER_COMMAND> command, bool wait)
{
    std::shared_ptr<TRACER_COMMAND> awaited = command;
    {
        const NStreamLock hold(mQueueSema);
        if (!mQueue.empty()) {
            CorePrint("Trace interface still running previous command %d\n", mQueue.front()->mCommand);
            bool dropped = false;
            // Starts behind the front, because the running command may already be past the work
            // the new one asks for. With TRACE running and READ_ENCODERS waiting, another TRACE is
            // queued but another READ_ENCODERS is dropped. Only the ids are compared, so the twin
            // runs with its own control word and sub-mode, and the dropped object is never run or
            // given an outcome.
            for (auto queued = std::next(mQueue.begin()); queued != mQueue.end(); ++queued) {
                if ((*queued)->mCommand != command->mCommand) {
                    continue;
                }
                CorePrint("Trace skip adding additional command for %d\n", command->mCommand);
                if (!dropped) {
                    // The twin does the same work: a waiting sender waits for it.
                    awaited = *queued;
                }
                dropped = true;
            }
            if (!dropped) {
                mQueue.push_back(command);
            }
        } else {
            mQueue.push_back(command);
        }
    }
    {
        const std::lock_guard<std::mutex> hold(mPostLock);
        // Set after the push and under mPostLock. A worker that found the queue empty just before
        // the push then sees the flag and looks again instead of sleeping. After a dropped command
        // it costs one needless look at most.
        mPosted = true;
    }
    mPostWake.notify_all();
    if (wait) {
        WaitFor(awaited);
    }
}

// Polls every 100 ms until the command has left the queue, then throws its error if it failed. An
// early release on a core error or a stop returns without throwing, and the command may then still
// be running.
void TraceInterface::WaitFor(const std::shared_ptr<TRACER_COMMAND>& command)
{
    const bool releasedEarly = IsStepMachineCommand(command->mCommand);
    int64_t noted = NThread::GetTickMs();
    for (;;) {
        bool queued = false;
        bool running = false;
        size_t length = 0;
        {
            const NStreamLock hold(mQueueSema);
            // Compares pointers, not ids, so another command of the same kind does not keep this
            // sender waiting.
            queued = std::find(mQueue.begin(), mQueue.end(), command) != mQueue.end();
            running = !mQueue.empty() && mQueue.front() == command;
            length = mQueue.size();
        }
        if (!queued) {
            break;
        }
        if (running && releasedEarly && (mRunHasError.load() || mStopFlag.load())) {
            return;
        }
        std::this_thread::sleep_for(kWaiterLook);
        const int64_t now = NThread::GetTickMs();
        if (now - noted >= kSlowCommandWarningMs) {
            CorePrint("Took more than 10 seconds to run command %d command queue size %zu\n", command->mCommand,
                      length);
            noted = now;
        }
    }
    if (!command->HasFailed()) {
        return;
    }
    {
        // The sender now holds the failure; the worker need not hand it over again.
        const std::lock_guard<std::mutex> hold(mFailureLock);
        // Clears the worker's error only if it came from this command; a failure of another
        // command, or of the start-up, stays for TakeError.
        if (mFailedCommand == command.get()) {
            mErrorFlag.store(false);
            mFailedCommand = nullptr;
        }
    }
    throw command->GetError();
}

bool TraceInterface::IsCommandActive(const std::shared_ptr<TRACER_COMMAND>& command) const
{
    const NStreamLock hold(mQueueSema);
    return !mQueue.empty() && mQueue.front() == command;
}

// Counts the running command too, so 1 means that nothing waits behind it.
size_t TraceInterface::GetQueueLength() const
{
    const NStreamLock hold(mQueueSema);
    return mQueue.size();
}

// Leaves the caller's object untouched when it returns false. The flag, the command pointer and
// the error change under one lock, so a failure goes either to a waiter or to this caller.
bool TraceInterface::TakeError(NUtils::NWException& error)
{
    const std::lock_guard<std::mutex> hold(mFailureLock);
    if (!mErrorFlag.exchange(false)) {
        return false;
    }
    mFailedCommand = nullptr;
    error = GetLastError();
    return true;
}

bool TraceInterface::WaitForInitialised(std::chrono::milliseconds most)
{
    std::unique_lock<std::mutex> hold(mInitialisedLock);
    return mInitialisedWake.wait_for(hold, most, [this] { return mInitialisedFlag.load(); });
}

void TraceInterface::Execute()
{
    while (!mStartFlag.load()) {
        if (!SleepUnlessStopped(kStartLookMs)) {
            return;
        }
    }
    InitialiseCore();
    // Raised even when the board could not be reached; mCoreReady tells whether the start-up
    // succeeded.
    mInitialisedFlag.store(true);
    {
        // Taken between the store and the wake: a waiter that has just found the
        // flag down is already waiting when the wake comes.
        const std::lock_guard<std::mutex> hold(mInitialisedLock);
    }
    mInitialisedWake.notify_all();

    while (!mStop.load()) {
        // A second owner keeps the command alive in ServeFront after the pop, even if the sender
        // has let go of its pointer.
        std::shared_ptr<TRACER_COMMAND> front;
        {
            const NStreamLock hold(mQueueSema);
            if (!mQueue.empty()) {
                front = mQueue.front();
            }
        }
        if (!front) {
            WaitForCommand();
            continue;
        }
        ServeFront(front);
        SleepUnlessStopped(kQueueLookMs);
    }
}

// The empty locked block closes a gap: a worker that tested mStop just before it was set is either
// still holding the lock or already asleep, so the wake cannot fall between its test and its
// sleep.
void TraceInterface::WakeForStop()
{
    {
        const std::lock_guard<std::mutex> hold(mPostLock);
    }
    mPostWake.notify_all();
}

void TraceInterface::WaitForCommand()
{
    std::unique_lock<std::mutex> hold(mPostLock);
    mPostWake.wait(hold, [this] { return mPosted || mStop.load(); });
    // Cleared before the worker looks at the queue again; a command queued after this raises it
    // anew.
    mPosted = false;
}

void TraceInterface::InitialiseCore()
{
    // Held for the whole start-up, so no state reads or changes the setup while it is loaded and
    // unpacked.
    const std::lock_guard<std::mutex> records(RecordLock());
    if (mSimulation) {
        LoadSetupDefaults();
        LoadConstantsDefaults();
        UnpackSetup();
        UnpackConstants();
        mCoreReady.store(true);
        return;
    }
    const bool ready = APP_Initialize() != 0;
    mCoreReady.store(ready);
    if (!ready) {
        // The machine goes on without a board; the cycle shows why its commands fail.
        const std::lock_guard<std::mutex> hold(mFailureLock);
        // This failure belongs to no command, so no waiter in WaitFor will clear it and it stays
        // for TakeError.
        mFailedCommand = nullptr;
        SetLastError(NUtils::NWException(this, "ERR_TRACER_INIT"));
    }
}

void TraceInterface::ServeFront(const std::shared_ptr<TRACER_COMMAND>& command)
{
    // In simulation no core runs: an error code is whatever was left there.
    mRunHasError.store(mSimulation && Error != 0);
    bool execute = true;
    if (mSimulation) {
        SleepUnlessStopped(kSimulatedCommandMs);
        execute = !mSimulation;
    }
    if (execute) {
        // Exceptions end here, so a failed command still reaches the pop below and the worker goes
        // on with the next one.
        try {
            Run(*command);
        } catch (const NUtils::NWException& error) {
            CorePrint("error while executing command %d with %s\n", command->mCommand, error.ToString().c_str());
            Fail(*command, NUtils::NWException(
                               error, NUtils::NWStringIdVar(NUtils::NWStringID(&GetClassID(), "ERR_COMMAND_FAILED"),
                                                            CommandVariables(command->mCommand))));
        } catch (const std::exception& error) {
            CorePrint("error while executing command %d with %s\n", command->mCommand, error.what());
            NUtils::NWStringVar variables = CommandVariables(command->mCommand);
            variables.Set("MSG", error.what());
            Fail(*command, NUtils::NWException(NUtils::NWStringID(&GetClassID(), "ERR_COMMAND_EXCEPTION"), variables));
        } catch (...) {
            CorePrint("error while executing command %d\n", command->mCommand);
            Fail(*command, NUtils::NWException(NUtils::NWStringID(&GetClassID(), "ERR_COMMAND_FAILED"),
                                               CommandVariables(command->mCommand)));
        }
    }
    // Cleared before the pop, so a stop meant for this command is gone by the time its waiter sees
    // it leave and cannot stop the next one.
    mStopFlag.store(false);
    const NStreamLock hold(mQueueSema);
    mQueue.pop_front();
}

// Keeps the first failure: after a failed store of the setup, a lost transfer in the same command
// does not replace it. It may be called with the record lock held, so code holding mFailureLock
// must not take the record lock.
void TraceInterface::Fail(TRACER_COMMAND& command, const NUtils::NWException& error)
{
    if (command.HasFailed()) {
        return;
    }
    command.SetFailed(error);
    const std::lock_guard<std::mutex> hold(mFailureLock);
    // Kept only for comparison in WaitFor and never dereferenced.
    mFailedCommand = &command;
    SetLastError(error);
}

void TraceInterface::Run(TRACER_COMMAND& command)
{
    // A link fault from here on belongs to this command.
    gLinkFault = 0;
    const int32_t id = command.mCommand;
    // A step machine holds the records for each step, so that a state's look at them
    // waits for one step and not for a whole trace.
    std::unique_lock<std::mutex> records(RecordLock(), std::defer_lock);
    if (!IsStepMachineCommand(id)) {
        records.lock();
    }
    // A case that ends in break goes on to the link-fault check below; one that ends in return
    // skips it. A new command that talks to the board outside a step machine therefore needs
    // break.
    switch (id) {
    case TRACE: RunStepMachine(command, kModeTrace, -1); return;
    case READ_ENCODERS: ReadEncoderData(); break;
    case THETA_MINUS:
    case THETA_PLUS:
    case SIZE_PLUS:
    case SIZE_MINUS:
    case BEVEL_PLUS:
    case BEVEL_MINUS: Jog(id); break;
    case CARRIAGE_LEFT:
        ReadEncoderData();
        SPI_WriteCommandWithNoData(SPI_Cmds[17]);
        break;
    case CARRIAGE_RIGHT:
        ReadEncoderData();
        SPI_WriteCommandWithNoData(SPI_Cmds[16]);
        break;
    case READ_LIVE_BEVEL:
        // The result is taken only after a transfer that returned 0; otherwise the last live bevel
        // stays.
        if (SPI_ReadOrWrite(SPI_Cmds[188]) == 0) {
            gLiveBevel = static_cast<int32_t>(SPIReadReturn);
        }
        break;
    case CALIBRATE_FLATNESS: RunStepMachine(command, kModeFlatness, 0); return;
    case CALIBRATE_LENS: RunStepMachine(command, kModeLensCalibration, 0); return;
    case CALIBRATE_FRAME: RunStepMachine(command, kModeFrameCalibration, 0); return;
    case CALIBRATE_PATTERN: RunStepMachine(command, kModePatternCalibration, 0); return;
    case CALIBRATE_BEVEL: RunCalibBevel(command); return;
    case CALIBRATE_FLIPPED: RunStepMachine(command, kModeFlippedPlate, 0); return;
    case STORE_SETUP: StoreSetupAndRestartLink(command); break;
    case CLEAR_BOARD_AND_HOME:
        SPI_WriteCommandWithNoData(SPI_Cmds[76]);
        SPI_WriteCommandWithNoData(SPI_Cmds[48]);
        break;
    case LEAVE_BEVEL_CAPTURE: SPI_WriteCommandWithNoData(SPI_Cmds[61]); break;
    case ENTER_BEVEL_CAPTURE: SPI_WriteCommandWithNoData(SPI_Cmds[60]); break;
    case STORE_FRAME_BEVELS: StoreFrameBevels(command); break;
    case CONFIRM_BEVEL: SPI_WriteCommandWithNoData(SPI_Cmds[62]); break;
    // Verifications are trace runs with a sub-mode: 5 for the axes, 1 for the sizes. The plain
    // TRACE passes -1 and so keeps the sub-mode its sender chose.
    case VERIFY_FRAME_AXIS:
    case VERIFY_PATTERN_AXIS: RunStepMachine(command, kModeTrace, 5); return;
    case VERIFY_FRAME_SIZE:
    case VERIFY_PATTERN_SIZE:
    case VERIFY_LENS_SIZE: RunStepMachine(command, kModeTrace, 1); return;
    case CLEAR_ERROR_AND_HOME:
        Error = 0;
        SPI_WriteCommandWithNoData(SPI_Cmds[76]);
        SPI_WriteCommandWithNoData(SPI_Cmds[48]);
        break;
    case REBASE_TICK: RebaseTick(); return;
    default: return;
    }
    // Only the step machines report through Error; for every other command a lost
    // transfer is this command's failure.
    if (gLinkFault != 0) {
        gLinkFault = 0;
        Fail(command, NUtils::NWException(NUtils::NWStringID(&GetClassID(), "ERR_BOARD_TRANSFER"), CommandVariables(id)));
    }
}

void TraceInterface::RunStepMachine(TRACER_COMMAND& command, int mode, int subMode)
{
    uint8_t result = 0;
    // The core reads the sub-mode when it evaluates the run and writes its verdict
    // there (2 passed, 3 failed, 4 error); setting it again before a later call would
    // hand the sender the request instead of the verdict.
    if (subMode >= 0) {
        command.mSubMode = static_cast<uint8_t>(subMode);
    }
    // Repeats until the core returns something other than 0. A stop does not leave the loop; it
    // only changes the control word, so the core gets at least one more call in which to end the
    // run itself.
    do {
        {
            const std::lock_guard<std::mutex> records(RecordLock());
            result = CommonTrace(&command.mControlWord, static_cast<uint8_t>(mode), &command.mSubMode);
        }
        // Copied after each step and before the pause, so a polling waiter learns of an error
        // while the core is still finishing the run.
        mRunHasError.store(Error != 0);
        Advance(command);
        std::this_thread::sleep_for(kStepPause);
    } while (result == 0);
}

void TraceInterface::RunCalibBevel(TRACER_COMMAND& command)
{
    uint8_t result = 0;
    do {
        // Set again before each call, unlike in RunStepMachine: CalibBevel gets only the control
        // word and returns no verdict here, so the sender finds 0 afterwards.
        command.mSubMode = 0;
        {
            const std::lock_guard<std::mutex> records(RecordLock());
            result = CalibBevel(&command.mControlWord);
        }
        mRunHasError.store(Error != 0);
        Advance(command);
        std::this_thread::sleep_for(kStepPause);
    } while (result == 0);
}

// Leads the control word through 2, 0 and then 1. The stop is tested last and so wins even after
// the first call, and it is written after each step because mStopFlag stays up until the command
// ends.
void TraceInterface::Advance(TRACER_COMMAND& command) const
{
    if (command.mControlWord == kFirstCall) {
        command.mControlWord = kContinue;
    }
    if (mStopFlag.load()) {
        command.mControlWord = kStopRequested;
    }
}

// Moves one axis by one step from its present encoder count, within its limits. THETA_PLUS at 0
// aims at 888 and is held at 450; BEVEL_MINUS at 30 aims at -20 and is held at 0.
void TraceInterface::Jog(int32_t id)
{
    ReadEncoderData();
    const int32_t theta = gEncoderData[1];
    const int32_t size = gEncoderData[2];
    const int32_t bevel = gEncoderData[3];
    int32_t target = 0;
    int board = 0;
    switch (id) {
    case THETA_MINUS: target = Clamp(theta - THETA_STEP, THETA_LOW, THETA_HIGH); board = 21; break;
    case THETA_PLUS: target = Clamp(theta + THETA_STEP, THETA_LOW, THETA_HIGH); board = 21; break;
    case SIZE_PLUS: target = Clamp(size + SIZE_STEP, SIZE_LOW, SIZE_HIGH); board = 26; break;
    case SIZE_MINUS: target = Clamp(size - SIZE_STEP, SIZE_LOW, SIZE_HIGH); board = 26; break;
    case BEVEL_PLUS: target = Clamp(bevel + BEVEL_STEP, BEVEL_LOW, BEVEL_HIGH); board = 27; break;
    case BEVEL_MINUS: target = Clamp(bevel - BEVEL_STEP, BEVEL_LOW, BEVEL_HIGH); board = 27; break;
    default: return;
    }
    // The id is the index, so the array needs 9 places for the ids 3 to 8. A new jog id above 8
    // needs a longer array.
    DesiredPosition[id] = target;
    uint8_t bytes[sizeof(target)];
    std::memcpy(bytes, &target, sizeof(target));
    SPI_WriteCommandWithData(SPI_Cmds[board], bytes);
}

void TraceInterface::StoreSetupAndRestartLink(TRACER_COMMAND& command)
{
    CorePrint("\n\n TracerInterface::Command \n");
    CorePrint("\n\nSync packed with unpacked... Starting Values\n");
    PrintSetupBlock();
    // Must come before StoreSetupFile, so that the file receives the values changed since the last
    // packing.
    PackSetup();
    CorePrint("\n\nSync packed with unpacked... Ending Values\n");
    PrintSetupBlock();
    if (StoreSetupFile() == 0) {
        Fail(command, NUtils::NWException(this, "ERR_SETUP_NOT_STORED"));
    }
    // The link is closed before APP_Initialize opens it anew, and this happens even when the store
    // failed. A failed restart shows in mCoreReady.
    SPI_CloseLink();
    const bool ready = APP_Initialize() != 0;
    mCoreReady.store(ready);
}

void TraceInterface::PrintSetupBlock() const
{
    const auto thread = static_cast<unsigned long>(pthread_self());
    CorePrint("=== Setup Data === (addr %p) (thread %lu)\n", static_cast<const void*>(&setup), thread);
    CorePrint("=== End Setup Data === \n");
    CorePrint("=== UNPACKED Setup Data === (addr %p) (thread %lu)\n", static_cast<const void*>(&unpackedSetup), thread);
    // Looks at the first five bytes as signed numbers, so a byte of 0xFF prints as -1. The printed
    // order is the reverse of the order in memory.
    const auto* bytes = reinterpret_cast<const int8_t*>(&unpackedSetup);
    CorePrint("CFSLO %d | CFSRO %d | CMSLO %d | CMSRO %d | CSK %d\n", bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
    CorePrint("=== End UNPACKED Setup Data === \n");
}

void TraceInterface::StoreFrameBevels(TRACER_COMMAND& command)
{
    // 70 and 72 are byte offsets into the setup record. A field added or resized ahead of them
    // would send other bytes to the board without any compile error.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&setup);
    SPI_WriteCommandWithData(SPI_Cmds[50], bytes + 70);
    SPI_WriteCommandWithData(SPI_Cmds[51], bytes + 72);
    if (StoreSetupFile() == 0) {
        Fail(command, NUtils::NWException(this, "ERR_SETUP_NOT_STORED"));
    }
}

void TraceInterface::RebaseTick()
{
    // Does nothing until at least 25 hours have passed since the time point, so the command can be
    // queued often at little cost.
    if (NTickClock::Get()->NowNs() - g_TimePoint.load() < kTickRebaseNs) {
        return;
    }
    CorePrint("Reset NThread time point \n");
    NThread::ResetTimePoint();
}
