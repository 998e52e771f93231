/*
 * Runs one hardware command: Do makes the checks, starts the work with ExecuteCommand and, if
 * asked, lets WaitIsDone poll until the goal is reached, a stop arrives or time runs out.
 * mStateLock guards the checks and state changes, mStopLock only the stop reason, and the waiting
 * loop reads mIsDoneNow and mStopRequested without a lock. Notices from observed parameters and
 * calls of Update refresh the done and can-do flags, which is how a waiting thread learns of the
 * finish. A stop remains in force, failing later calls of Do, until ClearStop.
 */
#include "tracer/NPartCommand.h"

#include "tracer/NCycleStopException.h"
#include "tracer/NMachineInitException.h"
#include "tracer/NPartCommand_Language.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWTranslator.h"

#include <algorithm>
#include <chrono>
#include <thread>

void NPartCommand_Language::DefineText()
{
    SetText("ERR_NO_INIT", "The module requires a reset before operating.");
    SetText("ERR_STOP_REQUESTED", "STOP has been requested.");
    SetText("ERR_MACHINE_EXCEPTION", "The machine had to stop because of a hardware error.");
    SetText("ERR_RUNNING", "Function already running. Function call aborted.");
    SetText("ERR_PART_NOT_POWERED", "Part not electricaly powered.");
    SetText("ERR_TIMEOUT", "The command did not complete within %TIMEOUT_MS% ms.");
}

namespace {

// Pause between two looks of WaitIsDone, so a finish or stop may be noticed about this much later.
constexpr auto kWaitLook = std::chrono::milliseconds(100);

const NUtils::NWClassID& CommandClass()
{
    return TracerText::ClassOf<NPartCommand_Language>();
}

} // namespace

NPartCommand::NPartCommand(const NUtils::NWStringID& textId, std::string partUid)
    : mTextClass(CommandClass()), mTextId(textId), mLog(std::move(partUid))
{
    mCanDo.Init(false, "CanDo");
    mIsDone.Init(false, "IsDone");
    mRunning.Init(false, "Running");
    // The command observes its own running flag, so a notice from it refreshes mCanDo as well.
    Observe(&mRunning);
}

NPartCommand::~NPartCommand()
{
    // The list includes mRunning, which still exists in this body. Other observed parameters must
    // outlive the command.
    for (NObservable* param : mObserved) {
        param->RemoveObserver(this);
    }
}

void NPartCommand::Observe(NObservable* param)
{
    param->AddObserver(this);
    mObserved.push_back(param);
}

void NPartCommand::UpdateObserver(NObservable*, void*)
{
    // The lock is recursive because both updates take it again. Done comes first, since
    // UpdateCanDo reads its result.
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    UpdateIsDone();
    UpdateCanDo();
}

NUtils::NWException NPartCommand::OwnError(const char* key) const
{
    return NUtils::NWException(NUtils::NWStringID(&mTextClass, key));
}

void NPartCommand::SetIsDone(bool done)
{
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    mIsDone.SetValue(done);
    // A copy that WaitIsDone can read without taking mStateLock.
    mIsDoneNow.store(done);
}

void NPartCommand::SetRunning(bool running)
{
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    mRunning.SetValue(running);
}

// Checks and the running mark share one hold of mStateLock, so no other thread gets in between
// them; ExecuteCommand then runs after that hold ends. With wait false, Do returns without
// clearing the mark, which UpdateIsDone, Stop or a later WaitIsDone does.
void NPartCommand::Do(bool wait)
{
    const std::string name = GetLogName();
    NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_4, "Start executing: %s", name.c_str());
    mStartTick = NThread::GetTickMs();
    try {
        {
            const std::lock_guard<std::recursive_mutex> hold(mStateLock);
            CheckMachineStop();
            CheckIsNotRunning();
            InitIfNeeded();
            if (!mSkipPrecondition) {
                CheckPrecondition();
            }
            // A goal already reached ends the call here, before the command is marked running,
            // unless either flag asks for a run anyway.
            if (!mExecuteWhenDone && IsDone() && !mSkipPrecondition) {
                NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_2, "Nothing to do for: %s", name.c_str());
                return;
            }
            SetRunning(true);
        }
        ExecuteCommand();
        if (wait) {
            WaitIsDone();
        }
    } catch (const NCycleStopException&) {
        // This type and NMachineInitException derive from NWException, so their handlers must
        // stand before the general one; otherwise both would leave as a wrapped failure and the
        // cycle could not tell them apart.
        SetRunning(false);
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_3, "Stop requested during execution of: %s", name.c_str());
        throw;
    } catch (const NMachineInitException&) {
        SetRunning(false);
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_3, "Machine Init Exception during execution of: %s",
                  name.c_str());
        throw;
    } catch (const NUtils::NWException& error) {
        SetRunning(false);
        // A failure from WaitIsDone arrives already wrapped with GetTimeoutError and is wrapped a
        // second time here.
        const NUtils::NWException failure(error, NUtils::NWStringIdVar(GetDoError(), GetErrorStringVar()));
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Error while executing: %s with error\n%s", name.c_str(),
                  failure.ToString().c_str());
        throw failure;
    } catch (...) {
        // Whatever else went wrong, the command must not stay marked running.
        SetRunning(false);
        throw;
    }
}

// Polls without holding mStateLock, so that notices, Update and Stop can change the state
// meanwhile, and then settles the outcome under the lock. It does not query the goal in the loop,
// so something else must refresh mIsDoneNow.
void NPartCommand::WaitIsDone()
{
    const std::string name = GetLogName();
    NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Start waiting for command command to finish");
    const int64_t start = NThread::GetTickMs();
    const int64_t limit = GetTimeoutValueMS();
    bool outOfTime = false;
    for (;;) {
        const int64_t elapsed = NThread::GetTickMs() - start;
        // A clock that went back ends the wait as if time had run out.
        if (elapsed < 0 || elapsed >= limit) {
            outOfTime = true;
            break;
        }
        if (mIsDoneNow.load() || mStopRequested.load()) {
            break;
        }
        // With a limit of 250 ms the looks fall at about 0, 100, 200 and 300 ms, and the last one
        // ends the wait.
        std::this_thread::sleep_for(kWaitLook);
    }
    try {
        std::unique_lock<std::recursive_mutex> hold(mStateLock);
        // Tested before the goal, so that a stopped command reports the stop and not an unreached
        // goal.
        CheckMachineStop();
        CheckIsDone();
        // Reached only if CheckIsDone did not throw. The flag is read again because the finish may
        // have been recorded after the loop's last look, and then the wait still succeeds.
        if (outOfTime && !mIsDoneNow.load()) {
            // Running out of time without reaching the goal is a failure, not a success.
            NUtils::NWStringVar variables;
            variables.Set("TIMEOUT_MS", static_cast<int>(limit));
            throw NUtils::NWException(NUtils::NWStringID(&mTextClass, "ERR_TIMEOUT"), variables);
        }
        // Released first, so that notices are not held up while PostExecution works.
        hold.unlock();
        PostExecution();
        SetRunning(false);
        const int64_t now = NThread::GetTickMs();
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_4, "Finished waiting for execution of: %s after: %d  or %d mSec",
                  name.c_str(), static_cast<int>(now - start), static_cast<int>(now - mStartTick));
    } catch (const NCycleStopException&) {
        SetRunning(false);
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_3, "Stop requested while waiting for execution of: %s",
                  name.c_str());
        throw;
    } catch (const NMachineInitException&) {
        SetRunning(false);
        throw;
    } catch (const NUtils::NWException& error) {
        SetRunning(false);
        const NUtils::NWException failure(error, NUtils::NWStringIdVar(GetTimeoutError(), GetErrorStringVar()));
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Error while waiting for executing of: %s with error\n%s",
                  name.c_str(), failure.ToString().c_str());
        throw failure;
    }
}

void NPartCommand::CheckIsNotRunning()
{
    if (mRunning.GetValue()) {
        throw OwnError("ERR_RUNNING");
    }
}

// Returns if no stop is requested. A stop without a reason throws NCycleStopException; one with a
// reason throws that reason wrapped in the machine error text.
void NPartCommand::CheckMachineStop()
{
    if (!mStopRequested.load()) {
        return;
    }
    std::optional<NUtils::NWException> reason;
    {
        // The reason is copied under the lock, so the exception is built and thrown after its
        // release.
        const std::lock_guard<std::mutex> hold(mStopLock);
        reason = mStopReason;
    }
    if (!reason) {
        throw NCycleStopException();
    }
    throw NUtils::NWException(*reason, NUtils::NWStringIdVar(NUtils::NWStringID(&mTextClass, "ERR_MACHINE_EXCEPTION")));
}

void NPartCommand::CheckMainPowerLine() const
{
    // A null mMainPower counts as powered.
    if (mMainPower != nullptr && !mMainPower->GetValue()) {
        throw OwnError("ERR_PART_NOT_POWERED");
    }
}

// Makes later checks fail and stops the hardware if the command is running. Errors from
// ExecuteStop are logged and not passed on, so the running mark is still cleared at the end. A
// null reason means a plain stop.
void NPartCommand::Stop(const NUtils::NWException* reason)
{
    {
        const std::lock_guard<std::mutex> hold(mStopLock);
        if (reason != nullptr) {
            mStopReason = *reason;
        } else {
            mStopReason.reset();
        }
    }
    // Raised after the reason is stored, so a thread that sees the request finds the reason that
    // belongs to it.
    mStopRequested.store(true);
    bool running = false;
    {
        const std::lock_guard<std::recursive_mutex> hold(mStateLock);
        UpdateIsDone();
        UpdateCanDo();
        // Read after UpdateIsDone, which clears the mark if the goal has been reached; ExecuteStop
        // is then skipped.
        running = mRunning.GetValue();
    }
    if (running) {
        const std::string name = GetLogName();
        NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "Stopping running command: %s.", name.c_str());
        try {
            ExecuteStop();
        } catch (const NUtils::NWException& error) {
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "Error stopping running command: %s\n%s", name.c_str(),
                      error.ToString().c_str());
        } catch (...) {
            NLog::Log(&mLog, NLog::LOG_MACHINE, NLog::LOG_LEVEL_7, "System error while stopping running command: %s.",
                      name.c_str());
        }
    }
    SetRunning(false);
}

void NPartCommand::ClearStop()
{
    // Must come before UpdateCanDo below, where CheckMachineStop would otherwise throw and keep
    // mCanDo false.
    mStopRequested.store(false);
    {
        const std::lock_guard<std::mutex> hold(mStopLock);
        mStopReason.reset();
    }
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    SetRunning(false);
    UpdateIsDone();
    UpdateCanDo();
}

// CheckIsDone answers by throwing: any exception means not done, a normal return means done.
// Reaching the goal also clears the running mark, which is how a command started without waiting
// becomes idle again.
void NPartCommand::UpdateIsDone()
{
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    try {
        CheckIsDone();
    } catch (...) {
        SetIsDone(false);
        return;
    }
    SetIsDone(true);
    SetRunning(false);
}

void NPartCommand::Update()
{
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    UpdateIsDone();
    UpdateCanDo();
}

void NPartCommand::UpdateCanDo()
{
    const std::lock_guard<std::recursive_mutex> hold(mStateLock);
    bool canDo = false;
    try {
        CheckMachineStop();
        CheckIsNotRunning();
        CheckPrecondition();
        if (mCheckMainPower) {
            CheckMainPowerLine();
        }
        // Reached only if every check above passed. A command whose goal is reached cannot be done
        // again unless mSkipPrecondition or mExecuteWhenDone is set, and mMachineInhibit overrules
        // both.
        canDo = (!IsDone() || mSkipPrecondition || mExecuteWhenDone) && !mMachineInhibit.load();
    } catch (...) {
        canDo = false;
    }
    mCanDo.SetValue(canDo);
}

// Uses the English text whatever the current language, and turns line breaks into blanks so that
// the name stays on one log line.
std::string NPartCommand::GetLogName() const
{
    std::string text = NUtils::NWTranslator::GetTranslator()->GetText(mTextId, NUtils::NWTranslator::ENGLISH).ToString();
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return "<" + text + ">";
}
