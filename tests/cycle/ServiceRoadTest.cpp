/*
 * Checks which states the cycle passes through when commands or the automatic verification chain
 * move it between the service menus. A test sets the due verifications or the reset mark, hands a
 * first state to Begin, and then posts commands from its own thread while the cycle runs. Since
 * the two sides run side by side, the tests wait for a history length and then for a taken command
 * before they compare results.
 */
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NServiceStateMakers.h"
#include "tests/cycle/ServiceStatesSupport.h"
#include "tests/tracer/WorkerTestSupport.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

using CycleTest::CycleRig;
using CycleTest::WaitUntil;
using namespace NTracerCycleStates;

namespace {

// The cycle engine with the calibration, verification and diagnostics states, the
// worker on the simulated board and the scripted operator answering OK.
class ServiceRoad : public testing::Test {
protected:
    void SetUp() override
    {
        worker.Start();
        NServiceStateMakers::RegisterIn(rig.mStatus->GetStateCatalog());
        rig.mMachine.mSimulation = false;
        setup.RightTemplateDiameter = 50.21F;
        setup.LensTemplateDiameter = 50.0F;
    }
    // Returns once the first state is in the history, which does not yet mean that it takes
    // commands; TakingCommands waits for that.
    void Begin(std::unique_ptr<NCycleState> first)
    {
        rig.Build(std::move(first));
        rig.Start();
        ASSERT_TRUE(rig.WaitForHistory(1));
    }
    void Post(int id, int screen = 0)
    {
        // The record's arguments belong to the cycle until it has taken the last command.
        ASSERT_TRUE(WaitUntil([&] { return !rig.mCycle->GetCommand().IsWaiting(); }));
        // The cycle ignores a command that comes while its state shows a message (a
        // page change is one): work handed to the cycle runs only once the state has
        // done its own steps and waits for commands, so the command comes after them.
        ASSERT_TRUE(rig.mCycle->RunOnCycle([](NCycleState&) {}));
        rig.mCycle->GetCommand().intParameterA.SetValue(screen);
        rig.mCycle->SendCommand(id, true);
    }
    void MakeDue(std::initializer_list<int> keys)
    {
        // True means done, so everything is marked done first and the given keys are then
        // reopened: {2, 0} leaves just the marks 2 and 0 false.
        VerificationCheckList& checks = *rig.mStatus->GetVerificationChecks();
        checks.MarkVerification(VerificationCheckList::ALL, true);
        for (const int key : keys) {
            checks.MarkVerification(static_cast<VerificationCheckList::VERIFICATION>(key), false);
        }
    }
    // Uses a reset command as a probe: once the cycle has taken it, the current state has finished
    // its own steps, such as showing its page. The menus probed here are expected to stay where
    // they are, so the probe adds nothing to the compared histories.
    bool TakingCommands()
    {
        Post(NCycleCommand::RESET_MACHINE);
        return WaitUntil([&] { return !rig.mCycle->GetCommand().IsWaiting(); });
    }

    // Members are destroyed in reverse order, so the rig with its cycle goes before the worker.
    TracerTest::WorkerOnSimulatedBoard worker{false};
    CycleRig rig;
};

} // namespace

TEST_F(ServiceRoad, TheAutomaticChainRunsTheDueVerificationsInKeyOrderAndEndsOnTheVerificationPage)
{
    // Key 2 is given before key 0, yet the frame size (0) must run before the lens size (2). Two
    // verifications with a menu before, between and after them make the five history entries.
    MakeDue({2, 0});
    Begin(std::make_unique<CALIBRATION_VERIFY_READY>(rig.mStatus, &rig.mMachine, true));
    ASSERT_TRUE(rig.WaitForHistory(5, 30000));
    ASSERT_TRUE(TakingCommands());

    EXPECT_EQ(rig.History(), (std::vector<std::string>{"CALIBRATION_VERIFY_READY", "VERIFY_FRAME_SIZE",
                                                       "CALIBRATION_VERIFY_READY", "VERIFY_LENS_SIZE",
                                                       "CALIBRATION_VERIFY_READY"}));
    EXPECT_TRUE(rig.IsDone(0));
    EXPECT_TRUE(rig.IsDone(2));
    EXPECT_EQ(rig.mOperator->Screens(), (std::vector<int>{9, 9, 5})) << "only the last menu shows its page";
}

TEST_F(ServiceRoad, TheAutomaticChainEndsAtTheFirstResultThatIsNotAPass)
{
    // Replaces the 50.21 from SetUp, with which the frame size passes, and must be set before
    // Begin because the chain starts on its own. The failure leaves three history entries instead
    // of five.
    setup.RightTemplateDiameter = 52.0F;
    MakeDue({0, 2});
    Begin(std::make_unique<CALIBRATION_VERIFY_READY>(rig.mStatus, &rig.mMachine, true));
    ASSERT_TRUE(rig.WaitForHistory(3, 30000));
    ASSERT_TRUE(TakingCommands());

    EXPECT_EQ(rig.History(), (std::vector<std::string>{"CALIBRATION_VERIFY_READY", "VERIFY_FRAME_SIZE",
                                                       "CALIBRATION_VERIFY_READY"}));
    // The result is looked for in the last question; the check for an empty list has to come
    // first, since back() on an empty vector is undefined.
    const std::vector<std::string> questions = rig.mOperator->Questions();
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions.back().find("Result:= FAIL"), std::string::npos) << questions.back();
    EXPECT_FALSE(rig.IsDone(0));
    EXPECT_FALSE(rig.IsDone(2)) << "the lens size did not run";
    EXPECT_EQ(rig.mOperator->Screens(), (std::vector<int>{9, 5}));
}

TEST_F(ServiceRoad, LeavingDiagnosticsForTheJobPageGoesThroughTheReset)
{
    // The machine counts as reset from the start, so the WAIT_FOR_RESET in the history comes from
    // leaving diagnostics and not from a reset still owed.
    rig.mStatus->mResetDone = true;
    Begin(std::make_unique<DIAGNOSTICS_READY>(rig.mStatus, &rig.mMachine));
    ASSERT_TRUE(TakingCommands());
    Post(NCycleCommand::SHOW_SCREEN, 1);
    ASSERT_TRUE(rig.WaitForHistory(4));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"DIAGNOSTICS_READY", "WAIT_FOR_RESET", "RESET", "READY"}));
}

TEST_F(ServiceRoad, ACalibrationAfterDiagnosticsRunsOnlyAfterTheReset)
{
    rig.mStatus->mResetDone = true;
    Begin(std::make_unique<DIAGNOSTICS_READY>(rig.mStatus, &rig.mMachine));
    ASSERT_TRUE(TakingCommands());
    // Changing to the calibration page leads straight to its menu, without a reset. The start
    // command then adds WAIT_FOR_RESET, RESET, CALIBRATION_RUN and the menu again: 2 + 4 = 6
    // entries.
    Post(NCycleCommand::SHOW_SCREEN, 4);
    ASSERT_TRUE(rig.WaitForHistory(2));
    ASSERT_TRUE(TakingCommands());
    Post(NCycleCommand::START_CALIBRATION);
    ASSERT_TRUE(rig.WaitForHistory(6));
    ASSERT_TRUE(TakingCommands());
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"DIAGNOSTICS_READY", "CALIBRATION_READY", "WAIT_FOR_RESET",
                                                       "RESET", "CALIBRATION_RUN", "CALIBRATION_READY"}));
}

TEST_F(ServiceRoad, APartCommandRunsOnTheCycleWithTheMenuDisabled)
{
    ServiceTest::CountingPartCommand part(*rig.mStatus);
    Begin(std::make_unique<DIAGNOSTICS_READY>(rig.mStatus, &rig.mMachine));
    ASSERT_TRUE(TakingCommands());
    // The cycle gets a bare pointer to a local object, so the pointer must be set before the
    // command is posted and the run must be over before the test returns.
    rig.mCycle->GetTracerCommand().mPartCommandToRun = &part;
    Post(NCycleCommand::EXECUTE_PART_COMMAND);
    ASSERT_TRUE(rig.WaitForHistory(3));
    ASSERT_TRUE(TakingCommands());
    // Asking for screen 7 from the diagnostics menu is expected to enter no new state; the history
    // below still has three entries.
    Post(NCycleCommand::SHOW_SCREEN, 7);
    ASSERT_TRUE(TakingCommands());

    EXPECT_EQ(rig.History(), (std::vector<std::string>{"DIAGNOSTICS_READY", "DIAGNOSTICS_RUN", "DIAGNOSTICS_READY"}));
    EXPECT_EQ(part.mRuns.load(), 1);
    // The flag starts as true, so false also shows that the command itself stored it during the
    // run.
    EXPECT_FALSE(part.mMenuEnabledWhileRunning.load());
}
