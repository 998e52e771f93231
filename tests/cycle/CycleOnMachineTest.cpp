#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachineServices.h"
#include "cycle/READY.h"
#include "machine/NMachine.h"
#include "machine/NOperatorPrompts.h"
#include "machine/NPreferences.h"
#include "params/NSetupSystem.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/SPILink.h"
#include "tracer/TraceInterface.h"
#include "utils/NCommandRunner.h"
#include "utils/NProcessState.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using CycleTest::ScriptedOperator;
using CycleTest::WaitUntil;

namespace {

// The machine object started in simulation in a working folder of its own, and the
// tracer cycle on it as the program builds them.
class CycleOnMachine : public testing::Test {
protected:
    void SetUp() override
    {
        mRunner->SetOutput({"/usr/bin/sync"}, "");
        NCommandRunner::Install(mRunner);
        SPI_InstallBoardLink(std::make_shared<NSimulatedBoard>());
        std::filesystem::create_directories("setup");
        std::ofstream("setup/machine.xml")
            << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
               "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n</hardware>\n</root>\n";
        mMachine = std::make_unique<NMachine>();
        mServices = std::make_unique<NCycleMachineServices>(*mMachine);
        mTray.ClearData(true);
        auto status = std::make_unique<NTracerCycleStatus>(mMachine->mPreferences.get());
        mStatus = status.get();
        mStatus->mCurrentJob = &mTray;
        auto first = std::make_unique<NTracerCycleStates::READY>(mStatus, mServices.get(), false);
        mCycle = std::make_unique<NTracerCycle>(std::move(status), std::move(first), mServices.get());
        mOperator = std::make_unique<ScriptedOperator>(mCycle->GetMessage());
        mStatus->CycleState.AddObserver(&mRecorder);
    }
    void TearDown() override
    {
        if (!mCycle) {
            return;
        }
        mOperator->Detach();
        mCycle.reset();
        mOperator.reset();
        NSetupSystem::ShutDown();
        mServices.reset();
        mMachine.reset();
        // The tracer worker the machine started works in this test's folder: it stops
        // before the folder goes.
        NProcessState::ResetFloor(NProcessState::TRACER);
    }

    bool Reached(const std::string& id, size_t passes)
    {
        const auto ids = mRecorder.Ids();
        return ids.size() >= passes && ids.back() == id;
    }
    // The cycle has taken a command it does not know: what it did before is visible.
    void Settle()
    {
        mCycle->SendCommand(NCycleCommand::RESET_MACHINE, true);
        ASSERT_TRUE(WaitUntil([&] { return !mCycle->GetCommand().IsWaiting(); }));
    }

    int TotalTraces() { return mMachine->mCounters->mMachineCounters.GetCounter("total_traces")->mCounter.GetValue(); }

    ZandorTest::ScratchDir mScratch;
    CycleTest::StateRecorder mRecorder;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
    std::unique_ptr<NMachine> mMachine;
    std::unique_ptr<NCycleMachineServices> mServices;
    NJob::NTray mTray;
    NTracerCycleStatus* mStatus = nullptr;
    std::unique_ptr<NTracerCycle> mCycle;
    std::unique_ptr<ScriptedOperator> mOperator;
};

} // namespace

TEST_F(CycleOnMachine, StartResetAndASimulatedTraceOnTheMachineObject)
{
    ASSERT_TRUE(mServices->IsSimulation());
    NTraceCycleOptions& options = mStatus->mTraceOptions;
    options.mFrameOrPatternList.GoToID(NTraceCycleOptions::FRAME);
    options.mFrameOptions.mEyeList.GoToID(NFrameTraceOptions::RIGHT);
    options.mFrameOptions.mFrameTypeList.GoToID(NFrameTraceOptions::METAL);
    const int before = TotalTraces();

    mCycle->Resume();
    // The stop goes through the machine's scheduler; without process data the machine
    // says that it must be set up, and the reset follows all the same.
    ASSERT_TRUE(WaitUntil([&] { return Reached("READY", 4); }));
    Settle();
    EXPECT_EQ(mRecorder.Ids(), (std::vector<std::string>{"READY", "WAIT_FOR_RESET", "RESET", "READY"}));
    EXPECT_EQ(mMachine->mMachineParts->GetStopState(), NMachineParts::NO_STOP);
    if (!mMachine->mProcessDataLoaded) {
        EXPECT_EQ(mOperator->Questions(),
                  std::vector<std::string>{"One or more of the machine setup files are invalid."});
    }

    // On the steady clock: one simulated side takes its five seconds, and the setup
    // system saves nothing of the trace before the cycle is done with it. The job waits
    // in FINALIZE for the operator rather than going on to be stored at once.
    mMachine->mPreferences->mOperatorPrompts->mPromptSendAfterTrace.SetValue(false);
    mCycle->SendCommand(NCycleCommand::START_PROCESS, true);
    ASSERT_TRUE(WaitUntil([&] { return Reached("FINALIZE", 6); }, 30000));
    Settle();
    EXPECT_EQ(TotalTraces(), before + 1);
    EXPECT_EQ(mTray.DO.GetValue(), "B");
    EXPECT_TRUE(mMachine->mMachineParts->mUpdatesEnabled.load());
}
