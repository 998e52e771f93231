#pragma once

#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleCommand.h"
#include "cycle/NTracerCycleStatus.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/NPartCommand.h"
#include "utils/NObserver.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ServiceTest {

// The message page as the calibration, verification and diagnostics dialogues meet it:
// it records every message, answers each question with the next scripted step (OK
// when none is left) and lets a step act first, as the operator who mounts a piece
// before pressing OK. A notice without buttons may have an action of its own.
class GuidedOperator : public NObserver {
public:
    struct Step {
        int response = NCycleMessage::RES_OK;
        std::optional<double> number;
        std::optional<int> listId;
        std::function<void()> action;
    };
    struct Seen {
        int type;
        int buttons;
        std::string text;
        double number;
        bool numberVisible;
        int screen;
        int listItems;
    };

    explicit GuidedOperator(NCycleMessage& shared);
    ~GuidedOperator() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    void Script(Step step);
    // Runs on every notice without buttons, with its text.
    void OnNotice(std::function<void(const std::string&)> action);

    std::vector<Seen> SeenMessages();
    // The texts of the messages with buttons, in order.
    std::vector<std::string> Questions();
    // The texts of the notices without buttons, in order.
    std::vector<std::string> Notices();
    std::vector<int> Screens();

private:
    NCycleMessage& mShared;
    std::recursive_mutex mLock;
    std::deque<Step> mSteps;
    std::function<void(const std::string&)> mOnNotice;
    std::vector<Seen> mSeen;
};

// The scripted machine with the diagnostics' parts: the special part commands, the
// serial block's port type and the internal serial line.
class ServiceMachine : public CycleTest::TestMachine {
public:
    void RefreshMachineValues() override { mRefreshes.fetch_add(1); }
    int GetDiagnosticTestKind(const NPartCommand* command) const override;
    int GetSerialPortType() const override { return mPortType.load(); }
    void SetSerialPortType(int id) override;
    std::string GetInternalSerialDevice() const override { return mDevice; }

    std::vector<int> PortTypeChanges();

    std::map<const NPartCommand*, int> mSpecial;
    std::string mDevice = "/nonexistent/ttyAMA3";
    std::atomic<int> mPortType{2};
    std::atomic<int> mRefreshes{0};

private:
    std::mutex mChangeLock;
    std::vector<int> mPortTypeChanges;
};

// A part command that counts its runs and notes whether the menu was enabled while
// it ran.
class CountingPartCommand : public NPartCommand {
public:
    explicit CountingPartCommand(const NTracerCycleStatus& status);

    void ExecuteCommand() override;
    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckIsDone() override {}
    void CheckPrecondition() override {}
    int GetTimeoutValueMS() override { return 1000; }
    void ExecuteStop() override {}
    NUtils::NWStringID GetDoError() override { return mTextId; }
    NUtils::NWStringID GetTimeoutError() override { return mTextId; }

    std::atomic<int> mRuns{0};
    std::atomic<bool> mMenuEnabledWhileRunning{true};

private:
    const NTracerCycleStatus& mStatus;
};

// A state driven on the test's thread: the worker on the simulated board, a status,
// the shared message with the operator on it, and a command record.
class Bench {
public:
    explicit Bench(bool simulation = false);
    ~Bench();

    // Gives the state the shared message and runs it.
    void Execute(NCycleState& state);
    void Post(int id, int screen = 0);

    TracerTest::WorkerOnSimulatedBoard worker;
    ServiceMachine machine;
    std::unique_ptr<NTracerCycleStatus> status;
    NCycleMessage message;
    std::unique_ptr<GuidedOperator> guide;
    NTracerCycleCommand command;

    // Every verification done, then those given due.
    void MakeDue(std::initializer_list<int> keys);
    bool IsDone(int key) { return status->GetVerificationChecks()->mVerifications.at(key)->GetValue(); }
    // The done mark of each of the six verifications, in key order.
    std::vector<bool> Done();
    // What the program's exit does to a run on the board: the cycle's exit flag, and
    // the stop the exit sends the worker's running command.
    void AskExit()
    {
        status->SetExitRequested(true);
        worker.Worker().mStopFlag.store(true);
    }
};

template <typename State>
bool Is(const std::unique_ptr<NCycleState>& state)
{
    return dynamic_cast<const State*>(state.get()) != nullptr;
}

} // namespace ServiceTest
