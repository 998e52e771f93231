#pragma once

#include "params/NBoolParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWClassID.h"
#include "utils/NWException.h"
#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NObservable;

// One operation the operator or the machine runs on a part: it checks its
// preconditions, executes, waits a bounded time for completion and can be stopped.
// Its can-do, is-done and running flags are parameters the diagnostics page shows.
// Do runs on the caller's thread; Stop may come from another thread meanwhile.
class NPartCommand : public NObserver {
public:
    NPartCommand(const NUtils::NWStringID& textId, std::string partUid);
    NPartCommand(const NPartCommand&) = delete;
    NPartCommand& operator=(const NPartCommand&) = delete;
    ~NPartCommand() override;

    // UpdateIsDone, then UpdateCanDo.
    void UpdateObserver(NObservable* source, void* hint) override;

    // Runs the command and, with wait, waits until it is done. Failures leave as the
    // command's do-error or time-out error with the cause inside; a stop and a
    // machine-init request pass unwrapped.
    virtual void Do(bool wait);
    virtual void WaitIsDone();
    virtual void CheckIsNotRunning();
    virtual void CheckMachineStop();
    virtual void ExecuteCommand() = 0;
    virtual bool IsDone() const { return mIsDone.GetValue(); }
    virtual void InitIfNeeded() = 0;
    virtual void PostExecution() = 0;
    // Throws while the command has not reached its goal.
    virtual void CheckIsDone() = 0;
    // Throws, or lowers is-done, when the command may not run now.
    virtual void CheckPrecondition() = 0;
    virtual int GetTimeoutValueMS() = 0;
    virtual void ExecuteStop() = 0;
    virtual std::string GetParentPartName() { return "NPart"; }
    virtual NUtils::NWStringVar GetErrorStringVar() const { return NUtils::NWStringVar(); }
    virtual NUtils::NWStringID GetDoError() = 0;
    virtual NUtils::NWStringID GetTimeoutError() = 0;

    // Marks the command stopped: it cannot run until the machine clears the stop.
    void Stop(const NUtils::NWException* reason);
    // The machine's clear of a stop request for this command.
    void ClearStop();

    void CheckMainPowerLine() const;
    void UpdateIsDone();
    void Update();
    void UpdateCanDo();
    // "<English button text on one line>".
    std::string GetLogName() const;
    const NUtils::NWStringID& GetTextId() const { return mTextId; }
    bool IsStopRequested() const { return mStopRequested.load(); }

    // Executes (and can be done) even when already done.
    bool mExecuteWhenDone = false;
    // Do skips the precondition; executes even when done.
    bool mSkipPrecondition = false;
    bool mCheckMainPower = true;
    // NPart::StopHardware runs this command.
    bool mIsStopCommand = false;
    // Not owned; the command is not powered while it is false. Null means powered.
    NBoolParam* mMainPower = nullptr;
    int64_t mStartTick = 0;
    // The machine's inhibit of every command (set by the machine object): while it is
    // raised no command can be started.
    std::atomic<bool> mMachineInhibit{false};

    NBoolParam mCanDo;
    NBoolParam mIsDone;
    NBoolParam mRunning;

protected:
    // Registers the command as observer of a parameter that decides its state; the
    // registration ends with the command.
    void Observe(NObservable* param);
    // An error of the command's own text table.
    NUtils::NWException OwnError(const char* key) const;
    void SetIsDone(bool done);
    void SetRunning(bool running);

    NUtils::NWClassID mTextClass;
    NUtils::NWStringID mTextId;
    NLogSource mLog;

private:
    // The flags change on whichever thread changes what the command observes (the
    // simulator, the parts-update thread, a stop from the scheduler) while Do runs
    // on its caller's thread: every flag update holds this lock. Recursive, because
    // a flag change notifies the command itself.
    mutable std::recursive_mutex mStateLock;
    // Is-done for the waiting loop, which polls without the lock.
    std::atomic<bool> mIsDoneNow{false};
    std::atomic<bool> mStopRequested{false};
    mutable std::mutex mStopLock;
    std::optional<NUtils::NWException> mStopReason;
    std::vector<NObservable*> mObserved;
};
