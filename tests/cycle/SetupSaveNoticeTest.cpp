// Settings that cannot be saved, as the operator hears of it through the cycle.
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupSaveReport.h"
#include "params/NSetupSystem.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "utils/NLog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using CycleTest::CycleRig;
using CycleTest::ScriptedOperator;
using CycleTest::ScriptedState;
using CycleTest::WaitUntil;

namespace {

// The group is registered under this name, and Block occupies a path built from it, so both must
// use the same name for a save to fail.
const std::string FILE_NAME = "preferences.xml";
// The tail is the system's own text for EISDIR, which Block provokes with a directory where the
// save wants a file. Blocking it another way would change the text.
const std::string MESSAGE = "Settings cannot be saved: Is a directory";

// One named settings group and a cycle whose state waits for commands, as READY does.
class SetupSaveNotice : public testing::Test {
protected:
    SetupSaveNotice()
    {
        // The members are constructed before this body runs, so scratch is already in place when
        // these relative paths are used.
        std::filesystem::create_directories("setup");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        delay.Init(0, 0, 10000, "TraceDelay");
        group.Add(&delay);
        NSetupSystem::AddParamGroup(FILE_NAME, &group);
        // A first save with nothing in the way, so a test's own failure comes after it and not
        // from the set-up.
        NSetupSystem::SaveParamGroups();
    }
    // The registry was given the address of a member. This body runs before the members are
    // destroyed, so the registration goes before the group does.
    ~SetupSaveNotice() override { NSetupSystem::RemoveParamGroup(FILE_NAME); }

    // Hands the rig its state but does not start the cycle, so a test can let a save fail first
    // and call rig.Start() later. A given execute runs as the state's work and can hold the cycle
    // there.
    void Build(std::function<void(ScriptedState&)> execute = {})
    {
        auto state = std::make_unique<ScriptedState>(rig.mStatus, &rig.mMachine);
        state->mWaitsOnlyForCommand = true;
        state->mExecute = std::move(execute);
        rig.Build(std::move(state));
    }
    // A changed setting, saved as the saver's pass does.
    void ChangeAndSave()
    {
        // One more than the last value, so two calls in a row never save the same setting.
        delay.SetValue(delay.GetValue() + 1);
        NSetupSystem::SaveParamGroups();
    }
    void Block() { std::filesystem::create_directory("setup/" + FILE_NAME + ".tmp"); }
    // remove() takes away a directory only while it is empty, so nothing may be put into the
    // blocking one.
    void Unblock() { std::filesystem::remove("setup/" + FILE_NAME + ".tmp"); }
    // Once the notice has acted on everything reported so far.
    bool Settled()
    {
        // The report is read anew at each poll, so one that arrives during the wait must be looked
        // at as well. Tests call this before they check that nothing more was shown.
        return WaitUntil([&] { return rig.mCycle->GetSaveNotice().HasLookedAt(NSetupSaveReport::Get().GetState()); });
    }

    // Members are destroyed in reverse order: the rig with its cycle goes first, then the group
    // and its setting, and the scratch directory last.
    ZandorTest::ScratchDir scratch;
    NIntParam delay;
    NUtils::NParamGroup group{"View"};
    CycleRig rig;
};

TEST_F(SetupSaveNotice, AFailedSaveIsShownOnceAndItsEndClearsIt)
{
    Build();
    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));

    Block();
    ChangeAndSave();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() == 1; }));
    EXPECT_EQ(rig.mOperator->Questions().front(), MESSAGE);
    EXPECT_EQ(rig.mOperator->SeenMessages().back().type, NCycleMessage::MSG_TYPE_ERROR);
    // The saver goes on trying, and the operator is not asked again.
    for (int pass = 0; pass < 3; ++pass) {
        ChangeAndSave();
    }
    // Without this wait the count could be read before the notice had seen the last failed pass,
    // and a second question would go unnoticed.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig.mOperator->Questions().size(), 1u);

    Unblock();
    ChangeAndSave();
    // Read without a wait, because the save itself clears the reason. Only the notice follows
    // later, on its own time.
    EXPECT_TRUE(NSetupSaveReport::Get().GetState().mReason.empty());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig.mOperator->Questions().size(), 1u);
    EXPECT_TRUE(CycleTest::WaitUntil(
        [] { return CycleTest::LogText(NLog::GetLogFileName(NLog::LOG_SYS)).find("Settings are saved again.") != std::string::npos; }));

    // A failure after the end is a new one.
    Block();
    ChangeAndSave();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() == 2; }));
    EXPECT_EQ(rig.mOperator->Questions().back(), MESSAGE);
    EXPECT_EQ(rig.mCycle->GetSaveNotice().CountShown(), 2u);
}

// The state's work holds the cycle while one save fails and the next succeeds. When the cycle is
// free again the reason is already gone, so nothing is left to show.
TEST_F(SetupSaveNotice, AFailureThatEndsWhileTheCycleIsBusyIsNotShown)
{
    std::mutex lock;
    std::condition_variable changed;
    bool busy = false;
    bool released = false;
    Build([&](ScriptedState&) {
        std::unique_lock<std::mutex> hold(lock);
        busy = true;
        changed.notify_all();
        changed.wait(hold, [&] { return released; });
    });
    rig.Start();
    {
        std::unique_lock<std::mutex> hold(lock);
        // Seeing busy proves that the state's work has begun, so the failure below falls inside
        // it. The time limit turns a cycle that never gets there into a failed test.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(15), [&] { return busy; }));
    }

    Block();
    ChangeAndSave();
    Unblock();
    ChangeAndSave();
    {
        const std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so the change cannot slip in between the waiting state's look at
        // released and its going to sleep, where the wake-up would be lost.
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(rig.mOperator->Questions().empty());
    EXPECT_EQ(rig.mCycle->GetSaveNotice().CountShown(), 0u);
}

// A question of another state holds the cycle (STORE's "Enter Job #", say): the
// notice waits for it, never cuts into it, and is shown once the cycle is free.
TEST_F(SetupSaveNotice, AFailureWhileAQuestionHoldsTheCycleIsShownOnceItIsFree)
{
    const std::string question = "Enter Job #";
    auto asking = std::make_unique<ScriptedState>(rig.mStatus, &rig.mMachine);
    asking->mExecute = [&](ScriptedState& state) {
        NCycleMessage message;
        message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
        message.text.SetValue(question);
        state.SendCycleMessage(message);
    };
    // The successor only waits for commands, which leaves the cycle free for the notice once the
    // question is answered.
    asking->mNext = [&](ScriptedState&, NCycleCommand*) -> std::unique_ptr<NCycleState> {
        auto waiting = std::make_unique<ScriptedState>(rig.mStatus, &rig.mMachine);
        waiting->mWaitsOnlyForCommand = true;
        return waiting;
    };
    rig.Build(std::move(asking));
    // The last argument makes the operator hold the answer back until Release(), which keeps the
    // question open while the save fails.
    rig.mOperator->Script(ScriptedOperator::Answer(NCycleMessage::RES_OK, "", true));
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->IsHolding(); }));

    Block();
    ChangeAndSave();
    // The failure is on record while the question is still open, so the order checked below comes
    // from the notice's waiting and not from a late report.
    ASSERT_FALSE(NSetupSaveReport::Get().GetState().mReason.empty());
    EXPECT_TRUE(rig.mOperator->IsHolding());

    rig.mOperator->Release();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() == 2; }));
    EXPECT_EQ(rig.mOperator->Questions(), (std::vector<std::string>{question, MESSAGE}))
        << "the question was not cut into, and the notice came after it";
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig.mCycle->GetSaveNotice().CountShown(), 1u);
}

TEST_F(SetupSaveNotice, AFailureBeforeTheCycleRunsIsShownAtTheNextFailedSaveOnceItRuns)
{
    Build();
    Block();
    ChangeAndSave();
    // The notice looks at the report even though the cycle is not started, and counts nothing as
    // shown. The failure is not kept for later either: the save after Start() fails again, still
    // blocked, and that one is shown.
    ASSERT_TRUE(Settled());
    EXPECT_EQ(rig.mCycle->GetSaveNotice().CountShown(), 0u);

    rig.Start();
    ASSERT_TRUE(rig.WaitForState("ScriptedState"));
    ChangeAndSave();
    ASSERT_TRUE(WaitUntil([&] { return rig.mOperator->Questions().size() == 1; }));
    EXPECT_EQ(rig.mOperator->Questions().front(), MESSAGE);
}

} // namespace
