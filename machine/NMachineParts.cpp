/*
 * Builds the machine's parts, keeps them updated from one thread and passes stop requests to the
 * scheduler. The hardware settings have to be loaded first, because the simulation mode decides
 * which kind of axis is built. Execute then runs RunUpdates, which waits for mStartUpdates and
 * repeats UpdatePass until the stop flag is set; each pass does the fast updates and then at most
 * one slow update. The thread reads the part list without a lock, so the list must be complete
 * before the thread runs. Lookups go by UID and throw when nothing fits.
 */
#include "machine/NMachineParts.h"

#include "machine/NMachineParts_Language.h"
#include "machine/NScheduler.h"
#include "machine/NSetupWithdrawal.h"
#include "machine/NSchedulerTask_STOP_MACHINE.h"
#include "params/NSetupSystem.h"
#include "tracer/NAxisPart.h"
#include "tracer/NAxisPart_RevA.h"
#include "tracer/NAxisPart_Simulated.h"
#include "tracer/NBarcodeReader.h"
#include "tracer/NPart.h"
#include "tracer/NSimulator.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"

#include <chrono>
#include <iostream>
#include <thread>

void NMachineParts_Language::DefineText()
{
    SetText("NO_OPERATOR_DOOR", "No valid operator revision defined in machine.xml");
    SetText("NO_LENS_CLAMP", "No valid lens clamp revision defined in machine.xml");
    SetText("NO_SPINDLE", "No valid spindle revision defined in machine.xml");
    SetText("NO_AXIS_X", "No valid X axis revision defined in machine.xml");
    SetText("NO_AXIS_Z", "No valid Z axis revision defined in machine.xml");
    SetText("NO_AXIS_C", "No valid C axis revision defined in machine.xml");
    SetText("NO_AXIS_P", "No valid P axis revision defined in machine.xml");
    SetText("NO_SAFETY", "No valid safety revision defined in machine.xml");
    SetText("NO_VACUUM", "No valid vacuum revision defined in machine.xml");
    SetText("NO_DRILL", "No valid drill revision defined in machine.xml");
    SetText("NO_MULTI_AXIS", "No valid multi-axis part available in the machine.");
    SetText("NO_PROBE", "No valid probe revision defined in machine.xml");
    SetText("NO_MISTER", "No valid mister revision defined in machine.xml");
    SetText("NO_POWER_SUPPLY", "No valid power supply revision defined in machine.xml");
    SetText("NO_AUX_SPINDLE", "No valid aux. spindle revision defined in machine.xml");
    SetText("NO_PART_TESTER", "Part tester doesn't exist");
    SetText("NO_BARCODE_READER", "Barcode reader doesn't exist");
    SetText("MACHINE_ERROR", "Machine error:");
    SetText("STOP_TIMEOUT", "Timeout executing task");
}

namespace {

// The last spelling is also the UID that GetCarraige searches for, so both must change together.
const char* const kAxisNames[] = {"Size", "Bevel", "Axis", "Carraige"};

const NUtils::NWClassID& PartsClass()
{
    return TracerText::ClassOf<NMachineParts_Language>();
}

} // namespace

NMachineParts::NMachineParts(NScheduler* scheduler, std::shared_ptr<NInputEventSource> barcodeSource)
    : NThread(this, 3, "NMachine"),
      NUtils::NWLanguage(PartsClass()),
      mScheduler(scheduler),
      mBarcodeSource(std::move(barcodeSource)),
      mSimulator(std::make_unique<NSimulator>("Simulator", "SimulatorListLock"))
{
    // These defaults hold until LoadHardwareSettings has run.
    mSimulationMode.Init(false, "SimulationMode");
    mSerialNumber.Init("0000", "SerialNumber");
    mSoftwareVersion.Init("", "SoftwareVersion");
}

NMachineParts::~NMachineParts() = default;

void NMachineParts::ReleaseParts()
{
    // The flag is false when start-up ended before LoadHardwareSettings; there is nothing to
    // withdraw then.
    if (mHardwareRegistered) {
        WithdrawFromSetup(mHardwareAddress);
    }
    // The simulator goes first: its queued moves write into the parts' parameters.
    mSimulator.reset();
    // The raw pointers go before their owners, so the list never points at a destroyed part. The
    // loop then destroys the parts in reverse order of creation, the last one added first.
    mPartList.clear();
    while (!mParts.empty()) {
        mParts.pop_back();
    }
}

void NMachineParts::LoadHardwareSettings()
{
    // Set before the first Add, so that ReleaseParts withdraws the settings even if registering or
    // loading throws.
    mHardwareRegistered = true;
    NSetupSystem::Add(&mHardwareAddress, &mSimulationMode);
    NSetupSystem::Add(&mHardwareAddress, &mSerialNumber);
    NSetupSystem::Add(&mHardwareAddress, &mSoftwareVersion);
    NSetupSystem::Load(&mHardwareAddress);
}

void NMachineParts::AddPart(std::unique_ptr<NPart> part)
{
    // A null part is skipped, so CreateParts can pass on the result of a create call without
    // checking it.
    if (!part) {
        return;
    }
    // The raw pointer has to be taken before the move empties the owner.
    mPartList.push_back(part.get());
    mParts.push_back(std::move(part));
}

void NMachineParts::CreateParts()
{
    std::cout << "CreateParts " << std::endl;
    // Resumed before the mode is looked at, so the simulator runs with real axes too.
    mSimulator->Resume();
    try {
        const bool simulation = mSimulationMode.GetValue();
        for (const char* name : kAxisNames) {
            if (simulation) {
                AddPart(NAxisPart_Simulated::CreateIfRevMatch("A", mSimulator.get(), name));
            } else {
                AddPart(NAxisPart_RevA::CreateIfRevMatch("A", name));
            }
        }
        AddPart(std::make_unique<NBarcodeReader>(mBarcodeSource));
        // The reader is found through the part list, so it must have been added first.
        GetBarcodeReader()->Resume();
    } catch (const NUtils::NWException& error) {
        error.DebugPrint();
    }
}

NPart* NMachineParts::GetPart(const std::string& uid, const char* errorKey) const
{
    for (NPart* part : mPartList) {
        if (part->GetUID() == uid) {
            return part;
        }
    }
    throw NUtils::NWException(this, errorKey);
}

NAxisPart* NMachineParts::GetCarraige() const
{
    // GetPart throws if the UID is absent; the cast gives null if the UID belongs to a part that
    // is not an axis. Both cases end in the same error key.
    auto* carriage = dynamic_cast<NAxisPart*>(GetPart("Carraige", "NO_CARRAIGE"));
    if (carriage == nullptr) {
        throw NUtils::NWException(this, "NO_CARRAIGE");
    }
    return carriage;
}

NBarcodeReader* NMachineParts::GetBarcodeReader() const
{
    auto* reader = dynamic_cast<NBarcodeReader*>(GetPart("BARCODE_READER", "NO_BARCODE_READER"));
    if (reader == nullptr) {
        throw NUtils::NWException(this, "NO_BARCODE_READER");
    }
    return reader;
}

bool NMachineParts::PauseUnlessStopped(int ms) const
{
    // A stop is noticed after about one 10 ms step, even in the 5000 ms retry pause. The check
    // after the loop catches a stop that arrives during the last step.
    for (int waited = 0; waited < ms; waited += PASS_PAUSE_MS) {
        if (mStopThread.load()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(PASS_PAUSE_MS));
    }
    return !mStopThread.load();
}

void NMachineParts::Execute()
{
    while (!mStopThread.load()) {
        try {
            // Returns normally only when the thread is to stop. After an exception the loop calls
            // it again, which starts a new schedule.
            RunUpdates();
        } catch (const NUtils::NWException& error) {
            std::cout << "Machine Event listener not working because:" << std::endl;
            error.DebugPrint();
        } catch (...) {
            std::cout << "Machine Event listener not working" << std::endl;
        }
        if (mStopThread.load()) {
            break;
        }
        std::cout << "Waiting 5 secs before retrying...." << std::endl;
        PauseUnlessStopped(RETRY_PAUSE_MS);
    }
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Update Thread ended.");
}

void NMachineParts::RunUpdates()
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Waiting for cycle to init. Technosoft.");
    while (!mStartUpdates.load()) {
        if (!PauseUnlessStopped(100)) {
            return;
        }
    }
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Update Thread started.");
    ResetSchedule();
    while (!mStopThread.load()) {
        UpdatePass();
        std::this_thread::sleep_for(std::chrono::milliseconds(PASS_PAUSE_MS));
    }
}

void NMachineParts::ResetSchedule()
{
    const int64_t now = NThread::GetTickMs();
    // Both updates are due in the first pass, and the slow round begins with the first part.
    mNextFast = now;
    mNextSlow = now;
    mNextSlowIndex = 0;
}

void NMachineParts::UpdatePass()
{
    // GetTickMs restarts near 0 when the time base moves (a clock step back, or the
    // tracer worker rebasing it).
    int64_t elapsed = NThread::GetTickMs();
    // Read once per pass, so a pass already under way still finishes after the flag is cleared.
    // The schedule stands still meanwhile; once enabled again, overdue updates run once and are
    // not made up for.
    if (!mUpdatesEnabled.load()) {
        return;
    }
    FastUpdates(elapsed);
    SlowUpdate(elapsed);
}

void NMachineParts::FastUpdates(int64_t& elapsed)
{
    // A schedule far ahead of the tick means the time base restarted.
    const bool due = mNextFast <= elapsed || elapsed + FAST_INTERVAL_MS < mNextFast;
    if (!due) {
        return;
    }
    mNextFast = elapsed + FAST_INTERVAL_MS;
    for (NPart* part : mPartList) {
        // Caught per part, so one failing part does not keep the others from their update. Other
        // exception types go up to Execute, which pauses and retries.
        try {
            part->FastUpdate(false);
        } catch (const NUtils::NWException& error) {
            NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1,
                      "Failed to perform a fast update on part %s with error:\n%s", part->GetUID().c_str(),
                      error.ToString().c_str());
        }
    }
    // The fast updates take time themselves; with a fresh tick SlowUpdate does not count that time
    // as its own.
    elapsed = NThread::GetTickMs();
}

void NMachineParts::SlowUpdate(int64_t elapsed)
{
    const auto count = static_cast<int64_t>(mPartList.size());
    // Also protects the division and the modulo below from a count of zero.
    if (count == 0) {
        return;
    }
    // Five parts give 500 / 5 = 100 ms for each.
    const int64_t share = SLOW_ROUND_MS / count;
    const bool due = elapsed >= mNextSlow || elapsed + share < mNextSlow;
    if (!due) {
        return;
    }
    NPart* part = mPartList[mNextSlowIndex % mPartList.size()];
    const std::string uid = part->GetUID();
    mNextSlow = elapsed + share;
    // Stays true when the update throws, so a failing part uses up its full share instead of
    // passing its turn on at once.
    bool didWork = true;
    try {
        didWork = part->SlowUpdate(false);
    } catch (const NUtils::NWException& error) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1,
                  "Failed to perform a slow update on part %s with error:\n%s", uid.c_str(), error.ToString().c_str());
    }
    // mNextSlow already lies one share after the start, so this is only the time beyond the share.
    // With a share of 100 ms, an update of 145 ms gives 45 and is logged; one of 120 ms gives 20
    // and is not.
    const int64_t overrun = NThread::GetTickMs() - mNextSlow;
    if (overrun > SLOW_OVERRUN_LIMIT_MS) {
        const std::string text = "SlowUpdate of " + uid + " Took Longer than Update Interval ";
        NLog::Log(&mLogSource, NLog::LOG_BLOCKLESS, NLog::LOG_LEVEL_6, "%s by (%d ms) (%d ms)", text.c_str(),
                  static_cast<int>(overrun), static_cast<int>(share));
    }
    if (!didWork) {
        // A part with nothing to do hands its turn to the next one at once.
        mNextSlow = elapsed;
    }
    mNextSlowIndex = (mNextSlowIndex + 1) % mPartList.size();
}

void NMachineParts::StopFromThread(const NUtils::NWException* cause)
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Stop scheduled");
    auto task = std::make_shared<NSchedulerTask_STOP_MACHINE>(this, cause);
    try {
        if (mScheduler == nullptr) {
            throw NUtils::NWException(this, "STOP_TIMEOUT");
        }
        mScheduler->Queue(task);
        // The state is checked before each sleep, so a stop that is already done costs no wait;
        // the longest wait is 50 x 100 ms = 5 seconds.
        for (int poll = 0; poll < STOP_POLLS && mScheduler->IsPending(task); ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(STOP_POLL_MS));
        }
        if (mScheduler->IsPending(task)) {
            throw NUtils::NWException(this, "STOP_TIMEOUT");
        }
        // Looked at only once the task is no longer pending. The failure is thrown inside the try,
        // so it is logged like a timeout before it reaches the caller.
        if (const auto failure = task->GetFailure()) {
            throw *failure;
        }
    } catch (const NUtils::NWException& error) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Failed to stop machine from scheduler with error:\n%s",
                  error.ToString().c_str());
        throw;
    }
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Scheduled stop done.");
}
