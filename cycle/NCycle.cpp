/*
 * Runs the cycle's states one after another on a thread of its own. Each pass executes the current
 * state, then asks it for a successor until it gives one; exceptions are turned into a successor
 * by the state's own handlers, and a null successor ends the cycle. Other threads reach in through
 * stop and exit requests, posted commands and work handed over by RunOnCycle, and they ring the
 * command's bell to wake a waiting cycle. One lock guards the current state against replacement
 * while another thread uses it, and a second one guards the handed work.
 */
#include "cycle/NCycle.h"

#include "cycle/NCycleCommand.h"
#include "cycle/NCycleExitException.h"
#include "cycle/NCycleMachine.h"
#include "tracer/NCycleStopException.h"
#include "tracer/NMachineInitException.h"
#include "tracer/TraceInterface.h"
#include "utils/NFileWriter.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NSystemTime.h"
#include "utils/NWTranslator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The pause between two questions to a state that waits for more than a command, 40 times a second
// at most; SendCommand uses it as well.
constexpr auto SUCCESSOR_POLL = std::chrono::milliseconds(25);

const NLog::LOG_CATEGORY CYCLE = NLog::LOG_CYCLE;
const NLog::LOG_LEVEL DETAIL = NLog::LOG_LEVEL_6;

// The operator text of a program exception in English, for the error history: the
// same lines as the operator's, each asked of the translator in English. The
// language in force is the whole program's and stays as it is, since pages are
// built on other threads meanwhile.
std::string EnglishText(const NUtils::NWException& exception, unsigned short depth = 0)
{
    // Bounds the recursion. Causes at this depth add an empty text, so only the line break put in
    // front of them remains, and LogError removes that.
    if (depth == NUtils::NWException::MAX_UI_DEPTH) {
        return {};
    }
    std::string text =
        NUtils::NWTranslator::GetTranslator()->GetText(exception.GetMessage(), NUtils::NWTranslator::ENGLISH).ToString();
    for (const NUtils::NWException& cause : exception.GetCauses()) {
        text += "\n" + EnglishText(cause, static_cast<unsigned short>(depth + 1));
    }
    return text;
}

} // namespace

// The cycle owns the status and the states, but only borrows the command, which must outlive it.
// Status and command must not be null, as both are used here; the initial state may be null, and
// the cycle then ends as soon as it is started.
NCycle::NCycle(std::unique_ptr<NCycleStatus> status, std::unique_ptr<NCycleState> initialState,
               NCycleCommand* command)
    : NThread(this, 4, "W6"), mGroup(std::string("cycle/") + "W6"), mCurrentState(std::move(initialState)),
      mCommand(command), mStatus(std::move(status))
{
    if (mCurrentState) {
        mStatus->CycleState.SetValue(mCurrentState->GetStateID());
    }
    // A stop or an exit asked while the state waits for a command wakes the cycle.
    mStatus->ExitRequested.AddObserver(&mRequestBell);
    mStatus->StopRequested.AddObserver(&mRequestBell);
    mGroup.Add(&mCommand->mGroup);
    mGroup.Add(&mMessage.mGroup);
    mGroup.Add(&mStatus->mGroup);
    NLog::Log(&mLogSource, CYCLE, DETAIL, "%s", std::string(67, '=').c_str());
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Cycle created");
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Initial state = %s",
              mCurrentState ? mCurrentState->GetStateID().c_str() : "NONE");
}

// The derived cycle's worker has ended the thread already.
NCycle::~NCycle()
{
    // The bell is a member registered by its address, so it is taken off before the members are
    // destroyed.
    mStatus->ExitRequested.RemoveObserver(&mRequestBell);
    mStatus->StopRequested.RemoveObserver(&mRequestBell);
}

// The bell does not say which request was made: WaitForSuccessor wakes up and reads the flags
// itself.
void NCycle::RequestBell::UpdateObserver(NObservable* source, void* hint)
{
    (void)source;
    (void)hint;
    mCommand->Ring();
}

void NCycle::EndThread()
{
    // Further calls skip the request; one that comes while the first is still running blocks until
    // that has finished.
    std::call_once(mEnded, [this] { StopExecute(); });
    // Every call waits, not only the first: that one may have come from a state on the
    // cycle thread, which cannot wait for its own end.
    WaitForEnd();
}

void NCycle::StopExecute()
{
    // Set before the lock is taken. Execute tests it under the same lock when it changes states,
    // so it either sees the exit and drops the successor, or has installed the successor in time
    // for the stop below to reach it.
    mExit.store(true);
    {
        const std::lock_guard<std::mutex> hold(mStateLock);
        if (mCurrentState) {
            mStatus->SetExitRequested(true);
            // A trace, a calibration or a movement test runs on the tracer worker and
            // the machine until they stop: the exit stops them first, as the Stop
            // button does, so that the state ends within moments instead of at the
            // end of its run.
            NLog::Log(&mLogSource, CYCLE, DETAIL, "Send Stop to Machine for the exit");
            mCurrentState->SendStopToMachine();
        }
    }
    // Wakes a cycle that waits without a time limit, also when there was no current state to stop.
    mCommand->Ring();
}

void NCycle::Execute()
{
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Cycle started");
    {
        const std::lock_guard<std::mutex> hold(mWorkLock);
        // Handed work is accepted only from here on, and not at all if the exit came before the
        // thread got going.
        mWorkOpen = !mExit.load();
    }
    while (!mExit.load() && Current() != nullptr) {
        // The reference stays valid through the whole pass and its exception handling, since the
        // state is replaced only at the end of the loop body.
        NCycleState& state = *Current();
        std::unique_ptr<NCycleState> successor;
        try {
            RunPass(state, successor);
        } catch (const std::exception& caught) {
            // The pending stop is withdrawn before the handlers run; the kind of the exception,
            // not the flag, decides what happens next.
            mStatus->SetStopRequested(false);
            CaughtStdException(caught, successor);
        } catch (...) {
            mStatus->SetStopRequested(false);
            CaughtUnknownException(successor);
        }

        const std::lock_guard<std::mutex> hold(mStateLock);
        // The old state is destroyed under the lock, so Stop and StopExecute cannot be calling it
        // at that moment. Its successor has already been constructed, so for a short time both
        // exist.
        mCurrentState.reset();
        if (mExit.load()) {
            if (successor) {
                NLog::Log(&mLogSource, CYCLE, DETAIL, "Deleting unneeded next state: %s",
                          successor->GetStateID().c_str());
            }
            break;
        }
        // A null successor is stored too, and the loop condition then ends the cycle.
        mCurrentState = std::move(successor);
    }
    // Releases callers of RunOnCycle whose work was not started, which would otherwise wait
    // forever.
    CloseHandedWork();
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Cycle ended");
    mStatus->CycleState.SetValue("");
    const std::lock_guard<std::mutex> hold(mStateLock);
    mCurrentState.reset();
}

void NCycle::RunPass(NCycleState& state, std::unique_ptr<NCycleState>& successor)
{
    const std::string id = state.GetStateID();
    mStatus->CycleState.mChanged = false;
    mStatus->CycleState.mHint = nullptr;
    mStatus->CycleState.SetValue(id);

    // The message and the log source must be in place before ExecuteState, which may ask the
    // operator something.
    state.SetMessage(&mMessage);
    state.SetLogSource(&mLogSource);
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Start execution of state: %s", id.c_str());
    const auto started = std::chrono::system_clock::now();
    state.SendCycleState(mGroup.GetPath());
    state.ExecuteState();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - started);
    NLog::Log(&mLogSource, CYCLE, DETAIL, "End execution of state: %s after %.3f sec", id.c_str(),
              static_cast<double>(elapsed.count()) / 1000.0);

    // A state may return normally although a stop was requested during its run. Throwing here
    // sends it down the same path as a state that was interrupted, and a stop comes before any
    // stored error.
    if (mStatus->IsStopRequested()) {
        throw NCycleStopException();
    }
    RethrowStoredError();
    WaitForSuccessor(state, successor);
}

// Brings failures from other threads onto the cycle thread. They are thrown as plain NWException,
// so CaughtStdException treats them as program errors and not as a stop or an exit.
void NCycle::RethrowStoredError()
{
    NUtils::NWException stored;
    if (NThread::TakeFirstError(stored)) {
        throw stored;
    }
    // The tracer worker runs on a restartable thread of its own, outside the list; a
    // failure of a command nobody waited for surfaces here as well.
    TraceInterface* worker = TraceInterface::Existing();
    // The worker is only looked up, not created; without one there is nothing to take.
    if (worker != nullptr && worker->TakeError(stored)) {
        throw stored;
    }
}

void NCycle::WaitForSuccessor(NCycleState& state, std::unique_ptr<NCycleState>& successor)
{
    // The first question comes without a wait, so a state that already knows its successor passes
    // on at once.
    successor = state.GetNextState(mCommand);
    if (!successor) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "Waiting for next state");
        while (!mExit.load()) {
            // Handed work runs only here, between two questions to a waiting state. Work that
            // arrives while ExecuteState is running has to wait until a state reaches this loop.
            RunHandedWork(state);
            // A state that depends only on commands sleeps until the bell rings; others are also
            // asked again every 25 ms, because what they wait for may not ring.
            mCommand->WaitForRing(state.WaitsOnlyForCommand() ? NCycleCommand::NO_LIMIT : SUCCESSOR_POLL);
            // The exit is tested first, so it wins when both requests are pending.
            if (mStatus->IsExitRequested()) {
                throw NCycleExitException();
            }
            if (mStatus->IsStopRequested()) {
                throw NCycleStopException();
            }
            successor = state.GetNextState(mCommand);
            if (successor) {
                break;
            }
        }
        // Reached only when mExit ended the loop before a successor was found; Execute then leaves
        // its own loop.
        if (!successor) {
            NLog::Log(&mLogSource, CYCLE, NLog::LOG_LEVEL_1, "NO NEXT STATE!!!");
            return;
        }
    }
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Next state is: %s", successor->GetStateID().c_str());
}

// Turns an exception into the successor state. The order of the tests matters: stop and machine
// initialization exceptions are NWExceptions themselves and would otherwise be handled as ordinary
// program errors. An exit leaves the successor null.
void NCycle::CaughtStdException(const std::exception& caught, std::unique_ptr<NCycleState>& successor)
{
    NCycleState& state = *Current();
    const std::string id = state.GetStateID();
    const auto* program = dynamic_cast<const NUtils::NWException*>(&caught);
    const auto* stop = dynamic_cast<const NCycleStopException*>(&caught);

    if (dynamic_cast<const NCycleExitException*>(&caught) != nullptr && mExit.load()) {
        // The program is shutting down in its order: nothing went wrong.
        NLog::Log(&mLogSource, CYCLE, DETAIL, "Cycle ends with the program while executing: %s", id.c_str());
        state.HandleExit();
        mStatus->SetExitRequested(false);
        return;
    }
    // A stop without an operator text still gets an entry in the error history, under a fixed
    // wording.
    if (stop != nullptr && stop->GetStringTranslatedForUI().empty()) {
        LogError("Cycle Stop Exception");
    } else {
        LogError(program != nullptr ? EnglishText(*program) : std::string(caught.what()));
    }
    std::printf("Exception executing %s : %s\n", id.c_str(), caught.what());
    mLastError = caught.what();

    // An exit while mExit was not yet set. It is entered in the error history, and mExit is set
    // here so that the loop ends.
    if (dynamic_cast<const NCycleExitException*>(&caught) != nullptr) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "NCycleExitException while executing: %s", id.c_str());
        state.HandleExit();
        mStatus->SetExitRequested(false);
        mExit.store(true);
        return;
    }
    if (stop != nullptr) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "NCycleStopException while executing: %s", id.c_str());
        std::printf("Set stop command to true \n");
        // The tracer worker runs on a thread of its own, so it has to be told separately to stop.
        TraceInterface::RequestStop();
        // The state handles the stop before the message is shown, so this does not wait for the
        // operator's OK.
        successor = state.HandleStop(false);
        if (!stop->GetStringTranslatedForUI().empty()) {
            ShowException(*stop);
        }
        // Cleared again after the message, so a Stop pressed while it was displayed does not hit
        // the successor.
        mStatus->SetStopRequested(false);
        return;
    }
    if (const auto* init = dynamic_cast<const NMachineInitException*>(&caught)) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "NMachineInitException while executing: %s", id.c_str());
        // Initialization failures take the stop path with true, where an ordinary stop passes
        // false.
        successor = state.HandleStop(true);
        if (!init->GetStringTranslatedForUI().empty()) {
            ShowException(*init);
        }
        mStatus->SetStopRequested(false);
        return;
    }
    if (program != nullptr) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "NWException while executing: %s", id.c_str());
        const std::string english =
            NUtils::NWTranslator::GetTranslator()->GetText(program->GetMessage(), NUtils::NWTranslator::ENGLISH).ToString();
        NLog::Log(&mLogSource, CYCLE, DETAIL, "NWException error ID: %s", english.c_str());
        // The state reacts first, then the operator is told, and the backup is written last, once
        // the message is through.
        successor = state.HandleError(mLastError);
        ShowException(*program);
        WriteErrorBackup();
        return;
    }
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Standard exception while executing: %s", id.c_str());
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Standard exception error text: %s", caught.what());
    ShowFatalError("std::exception", caught.what());
    successor = state.HandleError(mLastError);
    WriteErrorBackup();
}

void NCycle::CaughtUnknownException(std::unique_ptr<NCycleState>& successor)
{
    NCycleState& state = *Current();
    const std::string id = state.GetStateID();
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Unknown exception while executing: %s", id.c_str());
    std::printf("Unknown exception during %s\n", id.c_str());
    ShowFatalError("<unknown>", "");
    successor = state.HandleError(mLastError);
    LogError("Unknown");
    WriteErrorBackup();
}

// Keeps a copy of the machine's files after an error, at most once per interval, so that an error
// repeating itself does not fill the folder with archives.
void NCycle::WriteErrorBackup()
{
    const int64_t now = NThread::GetTickMs();
    // A negative time means that no error backup has been tried yet, so the first one is not held
    // back.
    if (mLastErrorBackupMs >= 0 && now - mLastErrorBackupMs < ERROR_BACKUP_INTERVAL_MS) {
        NLog::Log(&mLogSource, CYCLE, DETAIL, "Error backup skipped: the last one is recent");
        return;
    }
    // The failed state is still the current one while its exception is handled, and it supplies
    // the machine.
    NCycleMachine* machine = Current() != nullptr ? Current()->GetMachinePointer() : nullptr;
    if (machine == nullptr) {
        return;
    }
    // Noted before the attempt, so a backup that fails also counts and is not retried until the
    // interval is over.
    mLastErrorBackupMs = now;
    try {
        // The program's orderly stop abandons it. The Stop button does not: it may be
        // what dismissed the error, and the record of the error would go with it.
        machine->WriteBackup(BACKUP_FOLDER, NFolder::GetCurrentWorkingDirectory() + "/",
                             [this] { return mExit.load() || mStatus->IsExitRequested(); });
        machine->LimitBackups();
    } catch (...) {
        // A backup that fails must not turn one error into two.
    }
}

void NCycle::ShowException(const NUtils::NWException& exception)
{
    try {
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        message.text.SetValue(exception.GetStringTranslatedForUI());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // An exit during the message throws out of this call and is swallowed below; Execute still
        // notices it through mExit after the handler.
        Current()->SendCycleMessage(message);
    } catch (...) {
        // Nothing of the error display may escape the dispatcher.
    }
}

// Reports an exception that has no operator text of its own. The message names the state, adds the
// detail if there is one, and has no buttons.
void NCycle::ShowFatalError(const std::string& what, const std::string& detail)
{
    try {
        std::string text = "An unhandled " + what + " occurred.\r\n";
        text += "\r\n";
        text += "State:\r\n";
        text += Current()->GetStateID() + "\r\n";
        text += "\r\n";
        if (!detail.empty()) {
            text += "Exception:\r\n";
            text += detail + "\r\n";
            text += "\r\n";
        }
        text += "Cycle is halted.";
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
        message.text.SetValue(text);
        Current()->SendCycleMessage(message);
    } catch (...) {
        // As above.
    }
}

void NCycle::LogError(const std::string& text)
{
    NFolder logs("logs");
    // Asked before opening, because opening for append creates the file; the heading is written
    // only to a new one.
    const bool existed = NFileWriter::FileExists(ERROR_HISTORY_FILE);
    NFileWriter file(ERROR_HISTORY_FILE, NFileWriter::APPEND);
    file.Open();
    // Without the file the entry is dropped silently, so error handling goes on.
    if (!file.IsOpen()) {
        return;
    }
    if (!existed) {
        file.Write("Date,Time,Error(s)\n");
    }
    std::string oneLine = text;
    // One error takes one row: the text "A\nB" is written as "AB", so the causes added by
    // EnglishText follow each other on the same line.
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    file.Write(NSystemTime::GetCurrentTimes()->ToString(true) + "," + oneLine + "\n");
    file.Close();
}

void NCycle::SendCommand(int commandId, bool wait)
{
    if (mMessage.IsAwaitingAnswer()) {
        std::printf("Ignore cycle command because currently displaying message\n");
        // A command already pending is discarded along with the new one, so neither takes effect
        // once the message is answered.
        mCommand->Take();
        return;
    }
    if (wait) {
        // Waits until the cycle has taken the previous command. An exit ends the wait, since
        // nobody may take that command any more.
        while (mCommand->IsWaiting()) {
            if (mExit.load()) {
                return;
            }
            std::this_thread::sleep_for(SUCCESSOR_POLL);
        }
    }
    if (mExit.load()) {
        return;
    }
    mCommand->Post(commandId);
}

// Runs the work on the cycle thread and blocks until it is done. It must not be called from the
// cycle thread, which would then wait for itself. True means that the work ran to its end; false
// means that it was not started or was cut short by the exit; other exceptions from the work are
// thrown to the caller.
bool NCycle::RunOnCycle(const std::function<void(NCycleState& current)>& work)
{
    // Lets one caller in at a time, as there is a single slot for the work and its error; others
    // queue here.
    const std::lock_guard<std::mutex> caller(mWorkCallerLock);
    std::unique_lock<std::mutex> hold(mWorkLock);
    if (!mWorkOpen) {
        return false;
    }
    // Only the address is kept. It stays valid because this call does not return before the work
    // is done or withdrawn.
    mWork = &work;
    mWorkError = nullptr;
    mCommand->Ring();
    mWorkChanged.wait(hold, [this] { return mWork == nullptr || !mWorkOpen; });
    // The cycle closes the slot on its own thread, so never in the middle of the work: a pointer
    // still set means that it was not started.
    if (mWork != nullptr) {
        // The cycle ended with the work still waiting.
        mWork = nullptr;
        return false;
    }
    std::exception_ptr error = mWorkError;
    mWorkError = nullptr;
    hold.unlock();
    if (!error) {
        return true;
    }
    try {
        // Rethrown on the caller's thread, since the failure belongs to whoever handed the work
        // over.
        std::rethrow_exception(error);
    } catch (const NCycleExitException&) {
        // The cycle is ending and cut the work short (a question it posted stands
        // aborted); the exit is the cycle's own, not the caller's failure.
        return false;
    }
}

// The counterpart of RunOnCycle on the cycle thread; it returns at once when no work is waiting.
void NCycle::RunHandedWork(NCycleState& state)
{
    std::unique_lock<std::mutex> hold(mWorkLock);
    if (mWork == nullptr) {
        return;
    }
    const std::function<void(NCycleState&)>* work = mWork;
    // The caller waits, so the work stays valid; it runs unlocked, as a state's
    // own step would, and may take its time.
    hold.unlock();
    std::exception_ptr error;
    try {
        (*work)(state);
    } catch (...) {
        // Kept for the caller, so a failure of the work does not become an error of the current
        // state.
        error = std::current_exception();
    }
    hold.lock();
    mWorkError = error;
    // The null pointer is the sign of completion. The error is stored before it under the same
    // lock, so the woken caller finds both.
    mWork = nullptr;
    mWorkChanged.notify_all();
}

void NCycle::CloseHandedWork()
{
    const std::lock_guard<std::mutex> hold(mWorkLock);
    // Changed under the lock, so a caller is either refused at the start or already waiting and
    // woken by the notification.
    mWorkOpen = false;
    mWorkChanged.notify_all();
}

void NCycle::Stop()
{
    std::printf("NCycle::Stop\n");
    // Keeps the state from being replaced or destroyed while the stop is being sent to it.
    const std::lock_guard<std::mutex> hold(mStateLock);
    if (!mCurrentState) {
        return;
    }
    // The flag goes first: if the machine's run ends at once, RunPass already finds the stop
    // requested. Setting it also rings the bell for a waiting state.
    mStatus->SetStopRequested(true);
    NLog::Log(&mLogSource, CYCLE, DETAIL, "Send Stop to Machine");
    mCurrentState->SendStopToMachine();
}

// Withdraws a stop that the cycle has not yet acted on, together with a requested pause; without a
// current state it does nothing.
void NCycle::ClearStop()
{
    const std::lock_guard<std::mutex> hold(mStateLock);
    if (!mCurrentState) {
        return;
    }
    mStatus->SetStopRequested(false);
    mStatus->SetPauseRequested(false);
}
