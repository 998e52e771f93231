#pragma once

#include "cycle/NCycleMessage.h"
#include "cycle/NCycleState.h"
#include "cycle/NCycleStatus.h"
#include "params/NParamGroup.h"
#include "utils/NObserver.h"
#include "utils/NLogSource.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class NCycleCommand;

// The cycle engine: the thread "W6" runs exactly one state at a time, asks it for its
// successor and turns every failure raised in a state, or stored by a worker thread,
// into one reaction: end, stop and return to READY, force a reset, or show the error
// and save a backup.
//
// The HMI reaches the engine only through SendCommand, Stop and ClearStop. The current
// state is replaced by the cycle thread under mStateLock, which the HMI side takes
// while it uses the state.
//
// The final derived cycle holds the thread's worker (NWorker) as its last member.
class NCycle : public NThread {
public:
    static constexpr const char* ERROR_HISTORY_FILE = "logs/ErrorHistory.csv";
    static constexpr const char* BACKUP_FOLDER = "./backups/";
    // An error loop (a stop task that keeps timing out, say) must not fill the disk
    // with archives: at most one error backup in this time.
    static constexpr int64_t ERROR_BACKUP_INTERVAL_MS = 10 * 60 * 1000;

    // Takes the status and the first state (may be null); the command record belongs
    // to the derived cycle and outlives the engine's thread.
    NCycle(std::unique_ptr<NCycleStatus> status, std::unique_ptr<NCycleState> initialState, NCycleCommand* command);
    ~NCycle() override;

    void Execute() override;

    // Posts a command to the current state; with wait, first waits until the previous
    // one has been taken. Dropped while a question waits for the operator's answer.
    void SendCommand(int commandId, bool wait);
    virtual void Stop();
    virtual void ClearStop();
    // Runs work on the cycle thread, between its looks for the current state's
    // successor, and returns once it ran, rethrowing what it threw. Work that posts
    // through the shared message must not run beside the states' own posting on
    // another thread. False when the cycle is not running, ends before the work ran, or
    // ends while the work waits (a question it posted then stands aborted, unanswered).
    // Never from the cycle thread itself: it would wait for itself.
    bool RunOnCycle(const std::function<void(NCycleState& current)>& work);

    NCycleMessage& GetMessage() { return mMessage; }
    NCycleStatus& GetStatus() { return *mStatus; }
    NCycleCommand& GetCommand() { return *mCommand; }
    NUtils::NParamGroup& GetGroup() { return mGroup; }
    bool IsExiting() const { return mExit.load(); }
    std::string GetLastErrorText() const { return mLastError; }

    // Ends the thread and waits for it: for whoever takes down what the states talk to
    // before the cycle itself (the worker ends it otherwise). Only the first call asks
    // the thread to end; each call returns once it has, except on the cycle thread,
    // which only asks.
    void EndThread();

protected:
    void CaughtStdException(const std::exception& caught, std::unique_ptr<NCycleState>& successor);
    void ShowException(const NUtils::NWException& exception);
    void ShowFatalError(const std::string& what, const std::string& detail);
    void LogError(const std::string& text);

private:
    void StopExecute() override;

    // Rings the command's doorbell when a request flag of the status changes.
    class RequestBell : public NObserver {
    public:
        explicit RequestBell(NCycleCommand* command) : mCommand(command) {}
        void UpdateObserver(NObservable* source, void* hint) override;

    private:
        NCycleCommand* mCommand;
    };

    void RunPass(NCycleState& state, std::unique_ptr<NCycleState>& successor);
    void RethrowStoredError();
    void WaitForSuccessor(NCycleState& state, std::unique_ptr<NCycleState>& successor);
    void CaughtUnknownException(std::unique_ptr<NCycleState>& successor);
    void WriteErrorBackup();
    NCycleState* Current() const { return mCurrentState.get(); }
    void RunHandedWork(NCycleState& state);
    void CloseHandedWork();

    NUtils::NParamGroup mGroup;
    std::atomic<bool> mExit{false};
    // Written only by the cycle thread, always under the lock.
    std::unique_ptr<NCycleState> mCurrentState;
    mutable std::mutex mStateLock;
    NLogSource mLogSource{"W6"};
    NCycleCommand* mCommand;
    NCycleMessage mMessage;
    std::unique_ptr<NCycleStatus> mStatus;
    RequestBell mRequestBell{mCommand};
    std::string mLastError;
    int64_t mLastErrorBackupMs = -1;
    std::once_flag mEnded;
    // One hand-over at a time; the cycle thread takes it under mWorkLock.
    std::mutex mWorkCallerLock;
    std::mutex mWorkLock;
    std::condition_variable mWorkChanged;
    const std::function<void(NCycleState&)>* mWork = nullptr;
    std::exception_ptr mWorkError;
    bool mWorkOpen = false;
};
