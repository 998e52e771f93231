#pragma once

#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleState.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"
#include "job/NTray.h"
#include "tracer/NPart.h"
#include "utils/NObserver.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace CycleTest {

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// The message page, scripted: it observes the shared message, records what it was
// shown, answers a show-screen message at once, and answers a question with the next
// scripted answer (OK when none is left). A held question waits for Release().
class ScriptedOperator : public NObserver {
public:
    struct Answer {
        // A bare response stands for an answer without text that does not hold.
        Answer(int response = NCycleMessage::RES_OK, std::string text = std::string(), bool hold = false)
            : response(response), text(std::move(text)), hold(hold)
        {
        }
        int response;
        std::string text;
        bool hold;
    };
    struct Seen {
        int type;
        int buttons;
        std::string text;
        std::string preset;
        int screen;
    };

    explicit ScriptedOperator(NCycleMessage& shared);
    ~ScriptedOperator() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    void Script(Answer answer);
    // Answers the held question from the test's thread, as the page's thread does.
    void Release(int response = NCycleMessage::RES_OK, const std::string& text = "");
    bool IsHolding();

    std::vector<Seen> SeenMessages();
    // The texts of messages with buttons or an error type, in order.
    std::vector<std::string> Questions();
    std::vector<int> Screens();
    void Detach();

private:
    NCycleMessage& mShared;
    std::mutex mLock;
    std::deque<Answer> mAnswers;
    std::vector<Seen> mSeen;
    bool mHolding = false;
    bool mAttached = true;
};

// A machine part that notes the forced-reset hook.
class TestPart : public NPart {
public:
    TestPart();
    bool ResetInitFlagsIfNeeded(bool force) override;
    std::atomic<int> mResetHookCalls{0};
};

// The ids a status's "CycleState" takes, one per pass of the cycle.
class StateRecorder : public NObserver {
public:
    void UpdateObserver(NObservable* source, void* hint) override;
    std::vector<std::string> Ids();

private:
    std::mutex mLock;
    std::vector<std::string> mIds;
};

// The machine services the cycle uses, scripted.
class TestMachine : public NCycleMachine {
public:
    bool IsSimulation() const override { return mSimulation; }
    void SetPartsUpdate(bool enabled) override { mPartsUpdate.store(enabled); }
    void StopFromThread() override;
    int GetStopState() const override { return mStopState.load(); }
    void ClearStopRequest() override;
    std::vector<NPart*> GetParts() const override { return mParts; }
    bool IsSetupLoaded() const override { return mSetupLoaded; }
    std::string GetSerialNumber() const override;
    void SetSerialNumber(const std::string& serialNumber) override;
    void FetchMaterialCounter(const std::string& material) override;
    void SetTechAccessCode(const std::string& code) override;
    int GetTraceDelay() const override { return 0; }
    bool IsAutoSendWhenDone() const override { return mAutoSend; }
    bool IsVerifyOnStartup() const override { return mVerifyOnStartup; }
    bool IsVerifyOnTraceCount() const override { return mVerifyOnTraceCount; }
    int GetTraceCounter() const override { return mTraceCounter.load(); }
    void SetTraceCounter(int count) override { mTraceCounter.store(count); }
    int GetTraceCountTrigger() const override { return mTraceCountTrigger; }
    int GetVerificationType() const override { return mVerificationType; }
    void IncrementMachineCounter(const std::string& name) override;
    void IncrementGenericCounter(const std::string& name) override;
    void WriteBackup(const std::string& folder, const std::string& root, const std::function<bool()>& stop) override;
    void LimitBackups() override { mLimitCalls.fetch_add(1); }

    int Counter(const std::string& name);
    bool HasCounter(const std::string& name);
    std::string TechCode();

    bool mSimulation = true;
    bool mSetupLoaded = true;
    bool mAutoSend = false;
    bool mVerifyOnStartup = false;
    bool mVerifyOnTraceCount = false;
    int mTraceCountTrigger = 200;
    int mVerificationType = 1;
    // The stop state the next StopFromThread leaves.
    std::atomic<int> mStopStateAfterStop{STOP_COMPLETED};
    std::vector<NPart*> mParts;
    std::atomic<bool> mPartsUpdate{true};
    std::atomic<int> mStopState{STOP_NONE};
    std::atomic<int> mStopCalls{0};
    std::atomic<int> mClearCalls{0};
    std::atomic<int> mBackups{0};
    std::atomic<int> mLimitCalls{0};
    // Runs inside each backup with the backup's stop watch, as a long backup would
    // meet whatever happens meanwhile; set before the cycle runs.
    std::function<void(const std::function<bool()>& stop)> mDuringBackup;
    std::atomic<int> mTraceCounter{0};
    // StopFromThread times out this many more times.
    std::atomic<int> mStopFailures{0};

private:
    mutable std::mutex mLock;
    std::map<std::string, int> mCounters;
    std::string mSerial = "0000";
    std::string mTechCode = "418273";
};

// The tray as the program sets it up, the status with its check list, and the
// tracer cycle with the scripted operator on its shared message.
class CycleRig {
public:
    CycleRig();
    ~CycleRig();

    // Builds the cycle with the first state; the cycle is not started. The machine is
    // the scripted one unless another is given.
    void Build(std::unique_ptr<NCycleState> first, NCycleMachine* machine = nullptr);
    void Start() { mCycle->Resume(); }
    // The id of the state the cycle ran last, "" once ended; read it only after the end.
    std::string CurrentState() { return mCycle->GetStatus().CycleState.GetValue(); }
    // The ids the cycle ran, in order.
    std::vector<std::string> History();
    bool WaitForState(const std::string& id, int timeoutMs = 15000);
    bool WaitForHistory(size_t count, int timeoutMs = 20000);

    // Whether a verification is done, as the status's check list holds it.
    bool IsDone(int key) { return mStatus->GetVerificationChecks()->mVerifications.at(key)->GetValue(); }

    NJob::NTray mTray;
    TestMachine mMachine;
    std::unique_ptr<NTracerCycle> mCycle;
    std::unique_ptr<ScriptedOperator> mOperator;
    NTracerCycleStatus* mStatus = nullptr;

private:
    std::unique_ptr<StateRecorder> mRecorder;
    std::unique_ptr<NTracerCycleStatus> mPendingStatus;
};

// A state run by a script: what it does and what comes next.
class ScriptedState : public NTracerCycleState {
public:
    ScriptedState(NTracerCycleStatus* status, NCycleMachine* machine) : NTracerCycleState(status, machine) {}

    void ExecuteState() override
    {
        if (mExecute) {
            mExecute(*this);
        }
    }
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override
    {
        return mNext ? mNext(*this, command) : nullptr;
    }
    bool WaitsOnlyForCommand() const override { return mWaitsOnlyForCommand; }
    void HandleExit() override
    {
        mExitHandled.store(true);
        NTracerCycleState::HandleExit();
    }

    std::function<void(ScriptedState&)> mExecute;
    std::function<std::unique_ptr<NCycleState>(ScriptedState&, NCycleCommand*)> mNext;
    // As a menu state: its successor comes only with a command.
    bool mWaitsOnlyForCommand = false;
    static std::atomic<bool> mExitHandled;
};

// Texts of the log category once written out.
std::string LogText(const std::string& file);

} // namespace CycleTest
