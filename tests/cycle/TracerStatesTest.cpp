/*
 * Exercises the tracer's cycle states and the status object they share. Some tests call a state's
 * methods directly with a posted command and look at the type of the state returned. Others hand a
 * first state to the rig, script the operator's answers, start it and wait for the history of
 * states it passed through. The flags mResetDone and mResetRequired in the status tie the tests
 * together, because they decide whether a state leads on or detours through WAIT_FOR_RESET. In rig
 * tests, answers and machine settings that the first state depends on must be in place before
 * Start.
 */
#include "cycle/CYCLE_READY.h"
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/NCycleCommand.h"
#include "cycle/READY.h"
#include "cycle/RESET.h"
#include "cycle/WAIT_FOR_RESET.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "utils/NFileReader.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

using CycleTest::CycleRig;
using CycleTest::ScriptedOperator;
using CycleTest::ScriptedState;
using CycleTest::WaitUntil;
using namespace NTracerCycleStates;

namespace {

// Members are built in declaration order and destroyed in reverse, so the scratch folder exists
// before the rig and outlives it. Keep it first: the tests use relative paths such as savedJobs
// and logs/ui.log.
class TracerStates : public testing::Test {
protected:
    ZandorTest::ScratchDir scratch;
    CycleRig rig;
    NTracerCycleCommand command;

    // The parameter is set before the command is posted, so the command is already complete when
    // it starts waiting.
    void Post(int id, int screen = 0)
    {
        command.intParameterA.SetValue(screen);
        command.Post(id);
    }
    // The state is not handed to the rig to run, so a test can call its methods one at a time. The
    // last argument is true only in the test of a READY that opens the job page.
    std::unique_ptr<READY> Ready() { return std::make_unique<READY>(rig.mStatus, &rig.mMachine, false); }
};

// A null state gives false, because dynamic_cast of a null pointer is null. An EXPECT_TRUE on this
// therefore also proves that a state was returned.
template <typename State>
bool Is(const std::unique_ptr<NCycleState>& state)
{
    return dynamic_cast<const State*>(state.get()) != nullptr;
}

} // namespace

TEST_F(TracerStates, ANewStatusReadsItsDefaults)
{
    NTracerCycleStatus& status = *rig.mStatus;
    EXPECT_EQ(status.mCurrentEye.GetValue(), 82);
    EXPECT_TRUE(status.CanBePaused.GetValue());
    EXPECT_TRUE(status.CanBeStarted.GetValue());
    // A braced list in a range-for must deduce one element type, which is why two entries are cast
    // to NBoolParam pointers.
    for (const NBoolParam* flag : {&status.CanBeStopped, &status.ExitRequested, &status.StopRequested,
                                   &status.PauseRequested, &status.CycleRunning, &status.ClearLastJob,
                                   &status.LensFinished, static_cast<NBoolParam*>(&status.CurrentJobProtection),
                                   static_cast<NBoolParam*>(&status.ACTION_VERIFY_LENS_SIZE)}) {
        EXPECT_FALSE(flag->GetValue()) << flag->GetName();
    }
    EXPECT_FALSE(status.mResetDone || status.mResetRequired || status.mMenuEnabled);
    EXPECT_TRUE(std::filesystem::is_directory("savedJobs"));
    for (int key = 0; key < 6; ++key) {
        EXPECT_TRUE(rig.IsDone(key)) << "without verificationmap.xml every verification reads done: " << key;
    }

    // The vector comparison checks the order as well as the names, so adding, removing or moving a
    // parameter of the group fails here.
    std::vector<std::string> order;
    for (const NParam* param : status.mGroup.GetParams()) {
        order.push_back(param->GetName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"CycleState", "ExitRequested", "StopRequested", "PauseRequested",
                                               "CycleRunning", "StateInfo", "EstimatedCycleTime"}));
    status.CycleState.SetValue("TRACE");
    EXPECT_EQ(status.GetLogSource(), "TRACE");
}

TEST(TracerStatusDefaults, TraceDefaultsAreCopiedWhenOfferedAndUnlessThePreviousSettingsAreKept)
{
    ZandorTest::ScratchDir scratch;
    NListParam frameEye;
    NListParam frameType;
    NListParam patternEye;
    // The eye sources hold ids 0 to 3 and the frame types include 3, which is more than the
    // options accept. That lets the test select a source id the option has to refuse.
    for (int id : {0, 1, 2, 3}) {
        frameEye.AddItem("eye", "", id);
        patternEye.AddItem("eye", "", id);
    }
    for (int id : {1, 2, 3, 5, 6}) {
        frameType.AddItem("type", "", id);
    }
    NBoolParam frameKeeps;
    NBoolParam patternKeeps;
    frameKeeps.Init(false, "UsePreviousSettings");
    patternKeeps.Init(false, "UsePreviousSettings");
    // These selections are made before the status exists, so the first expectations cover the copy
    // made on construction. The moves further down cover following a source that changes later.
    frameEye.GoToID(1);
    frameType.GoToID(6);
    patternEye.GoToID(1);
    NTraceDefaults defaults;
    defaults.FrameUsePreviousSettings = &frameKeeps;
    defaults.FrameDefaultEye = &frameEye;
    defaults.FrameDefaultFrame = &frameType;
    defaults.PatternUsePreviousSettings = &patternKeeps;
    defaults.PatternDefaultEye = &patternEye;

    // The defaults hold pointers to the lists and flags above. The status is declared after them
    // and so is destroyed before them.
    NTracerCycleStatus status(defaults);
    NTraceCycleOptions& options = status.mTraceOptions;
    EXPECT_EQ(options.mFrameOptions.mEyeList.GetId(), 1);
    EXPECT_EQ(options.mFrameOptions.mFrameTypeList.GetId(), 6);
    EXPECT_EQ(options.mBlankOptions.mEyeList.GetId(), 1);

    frameEye.GoToID(3);
    EXPECT_EQ(options.mFrameOptions.mEyeList.GetId(), 1) << "an id the option does not offer changes nothing";
    frameType.GoToID(3);
    EXPECT_EQ(options.mFrameOptions.mFrameTypeList.GetId(), 6);

    // The two keep flags are separate objects. With the frame flag set, moving the frame source
    // from 3 to 2 leaves the option at 1, while the pattern source moving from 1 to 0 still
    // carries its option to 0.
    frameKeeps.SetValue(true);
    frameEye.GoToID(2);
    EXPECT_EQ(options.mFrameOptions.mEyeList.GetId(), 1) << "the frame side keeps its previous settings";
    patternEye.GoToID(0);
    EXPECT_EQ(options.mBlankOptions.mEyeList.GetId(), 0) << "the pattern side still follows";
}

// Screen numbers map to states: 2 gives CYCLE_READY, 4 gives the calibration menu, 1 and 8 give
// READY. The other numbers tried give null, which means no change of state.
TEST_F(TracerStates, ScreenCommandsLeadToTheirMenus)
{
    auto state = Ready();
    std::atomic<int> made{0};
    // The calibration menu is made through the catalog under its name, so registering a factory
    // here decides what screen 4 returns. The counter shows that the factory ran once, and not for
    // the screens posted before it.
    rig.mStatus->GetStateCatalog().Register(
        "CALIBRATION_READY", [&](NTracerCycleStatus* status, NCycleMachine* machine, const std::string&, bool) {
            made.fetch_add(1);
            return std::make_unique<ScriptedState>(status, machine);
        });

    for (int screen : {7, 9, 10, 5, 6}) {
        Post(NCycleCommand::SHOW_SCREEN, screen);
        EXPECT_EQ(state->GetNextScreen(&command), nullptr) << screen;
    }
    Post(NCycleCommand::SHOW_SCREEN, 2);
    EXPECT_TRUE(Is<CYCLE_READY>(state->GetNextScreen(&command)));
    Post(NCycleCommand::SHOW_SCREEN, 4);
    EXPECT_TRUE(Is<ScriptedState>(state->GetNextScreen(&command)));
    EXPECT_EQ(made.load(), 1);
    // Parameter 1 would lead to READY as a screen command, so the null result shows that the
    // command id is checked and not just the parameter.
    Post(NCycleCommand::START_PROCESS, 1);
    EXPECT_EQ(state->GetNextScreen(&command), nullptr) << "only command 0 is a screen command";
    for (int screen : {1, 8}) {
        Post(NCycleCommand::SHOW_SCREEN, screen);
        EXPECT_TRUE(Is<READY>(state->GetNextScreen(&command))) << screen;
    }
}

TEST_F(TracerStates, AForcedResetSendsTheNextJobOrHomeScreenThroughWaitForReset)
{
    CycleTest::TestPart part;
    rig.mMachine.mParts = {&part};
    auto state = Ready();
    rig.mStatus->mResetDone = true;

    EXPECT_TRUE(Is<READY>(state->HandleStop(false)));
    EXPECT_TRUE(rig.mStatus->mResetDone) << "a plain stop leaves the reset flags";
    EXPECT_FALSE(rig.mStatus->mResetRequired);

    // Unlike the plain stop, a forced one calls the part's reset hook, withdraws mResetDone and
    // raises mResetRequired.
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(state->HandleStop(true)));
    EXPECT_EQ(part.mResetHookCalls.load(), 1);
    EXPECT_FALSE(rig.mStatus->mResetDone);
    EXPECT_TRUE(rig.mStatus->mResetRequired);

    // Asking for the home screen uses up mResetRequired. mResetDone stays false because no reset
    // has run yet, and the next screen command goes straight to READY since GetNextScreen no
    // longer sees a required reset.
    Post(NCycleCommand::SHOW_SCREEN, 8);
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(state->GetNextScreen(&command)));
    EXPECT_FALSE(rig.mStatus->mResetRequired);
    EXPECT_FALSE(rig.mStatus->mResetDone);
    Post(NCycleCommand::SHOW_SCREEN, 1);
    EXPECT_TRUE(Is<READY>(state->GetNextScreen(&command)));
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(state->HandleError("any")));
}

// GetNextState checks mResetDone before it touches the command. Until a reset is done it returns
// WAIT_FOR_RESET and leaves the command waiting; afterwards it takes the command off and acts on
// it.
TEST_F(TracerStates, ReadyWaitsForTheFirstResetAndConsumesWhatItDoesNotKnow)
{
    auto state = Ready();
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(state->GetNextState(&command))) << "even with no command waiting";
    Post(NCycleCommand::START_PROCESS);
    EXPECT_TRUE(Is<WAIT_FOR_RESET>(state->GetNextState(&command)));
    EXPECT_TRUE(command.IsWaiting()) << "the command is left for after the reset";

    rig.mStatus->mResetDone = true;
    EXPECT_EQ(state->GetNextState(&command)->GetStateID(), "TRACE");
    EXPECT_FALSE(command.IsWaiting());
    EXPECT_FALSE(command.newCommand.GetValue());
    EXPECT_EQ(state->GetNextState(&command), nullptr) << "nothing waits";

    // These ids produce no state but are still consumed, so an ignored command cannot stay waiting
    // and hold up or trigger something later.
    for (int id : {4, 5, 6, 7, 8, 9, 10, 12, 13, 1, 2}) {
        Post(id);
        EXPECT_EQ(state->GetNextState(&command), nullptr) << id;
        EXPECT_FALSE(command.IsWaiting()) << id;
    }
    Post(NCycleCommand::MACHINE_SETUP);
    EXPECT_TRUE(Is<MACHINE_SETUP>(state->GetNextState(&command)));
    // Screen commands arriving through GetNextState reach the same menus as a direct call to
    // GetNextScreen.
    Post(NCycleCommand::SHOW_SCREEN, 2);
    EXPECT_TRUE(Is<CYCLE_READY>(state->GetNextState(&command)));
}

// mResetDone is still false here, yet the first call returns null and not WAIT_FOR_RESET, so this
// menu does not impose the reset that READY does. START_PROCESS is consumed without starting a
// trace.
TEST_F(TracerStates, CycleReadyFollowsScreenCommandsOnly)
{
    CYCLE_READY state(rig.mStatus, &rig.mMachine);
    EXPECT_EQ(state.GetNextState(&command), nullptr);
    Post(NCycleCommand::START_PROCESS);
    EXPECT_EQ(state.GetNextState(&command), nullptr);
    EXPECT_FALSE(command.IsWaiting()) << "consumed";
    Post(NCycleCommand::SHOW_SCREEN, 1);
    EXPECT_TRUE(Is<READY>(state.GetNextState(&command)));
}

// One machine condition and what the operator should see. Empty questions mean that no question is
// expected, and buttons is then not checked.
struct ResetCase {
    const char* name;
    bool setupLoaded;
    int partsInError;
    int answer;
    std::vector<std::string> questions;
    int buttons;
};

class WaitForResetCases : public TracerStates, public testing::WithParamInterface<ResetCase> {};

// In all three cases the history is the same, including the one where the operator cancels: the
// answer does not stop the reset. With no following state given, the chain ends in READY.
TEST_P(WaitForResetCases, TellsWhyTheMachineCannotGoOnAndResetsWhateverTheAnswer)
{
    const ResetCase c = GetParam();
    CycleTest::TestPart first;
    CycleTest::TestPart second;
    rig.mMachine.mParts = {&first, &second};
    // The count is applied cumulatively: 1 puts the first part in error, 2 puts both in error. Two
    // failed parts must still give a single question.
    if (c.partsInError > 0) {
        first.SetError(NUtils::NWException(std::string("axis")));
    }
    if (c.partsInError > 1) {
        second.SetError(NUtils::NWException(std::string("axis")));
    }
    rig.mMachine.mSetupLoaded = c.setupLoaded;
    rig.Build(std::make_unique<WAIT_FOR_RESET>(rig.mStatus, &rig.mMachine, nullptr));
    // Scripted before Start so that the answer is ready when the question comes. The healthy case
    // asks nothing and leaves it unused.
    rig.mOperator->Script({c.answer, "", false});
    rig.Start();

    ASSERT_TRUE(rig.WaitForHistory(3));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"WAIT_FOR_RESET", "RESET", "READY"}));
    EXPECT_EQ(rig.mOperator->Questions(), c.questions);
    if (!c.questions.empty()) {
        EXPECT_EQ(rig.mOperator->SeenMessages().front().buttons, c.buttons);
        EXPECT_EQ(rig.mOperator->SeenMessages().front().type, NCycleMessage::MSG_TYPE_ERROR);
    }
    EXPECT_TRUE(rig.mStatus->mResetDone);
    EXPECT_FALSE(first.mHasError.GetValue()) << "the reset cleared the parts' errors";
}

// SetupNotLoaded also has one part in error, yet expects just the setup message with an OK button.
// This pins down that an invalid setup takes precedence over part errors.
INSTANTIATE_TEST_SUITE_P(
    Machines, WaitForResetCases,
    testing::Values(ResetCase{"Healthy", true, 0, NCycleMessage::RES_OK, {}, 0},
                    ResetCase{"TwoPartsInError", true, 2, NCycleMessage::RES_CANCEL,
                              {"Machine had a critical error that requires a restart to continue. Press OK to restart"},
                              NCycleMessage::MSG_BUTTONS_OK_CANCEL},
                    ResetCase{"SetupNotLoaded", false, 1, NCycleMessage::RES_OK,
                              {"One or more of the machine setup files are invalid."}, NCycleMessage::MSG_BUTTONS_OK}),
    [](const testing::TestParamInfo<ResetCase>& c) { return std::string(c.param.name); });

// The state passed to WAIT_FOR_RESET is moved from there through RESET and runs in place of READY,
// so its ownership must survive both steps.
TEST_F(TracerStates, AResetCarriesTheStateThatWasToFollow)
{
    auto next = std::make_unique<ScriptedState>(rig.mStatus, &rig.mMachine);
    rig.Build(std::make_unique<WAIT_FOR_RESET>(rig.mStatus, &rig.mMachine, std::move(next)));
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(3));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"WAIT_FOR_RESET", "RESET", "ScriptedState"}));

    // The home page follows the cleared message page.
    const auto seen = rig.mOperator->SeenMessages();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].type, NCycleMessage::MSG_TYPE_SILENT);
    EXPECT_EQ(seen[0].text, "");
    EXPECT_EQ(seen[1].screen, 8);
}

TEST_F(TracerStates, ResetWaitsForTheStopToComplete)
{
    // Makes the stop remain pending after it is requested, so the reset cannot proceed until the
    // test completes it by hand.
    rig.mMachine.mStopStateAfterStop.store(NCycleMachine::STOP_REQUESTED);
    rig.Build(std::make_unique<WAIT_FOR_RESET>(rig.mStatus, &rig.mMachine, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(2));
    // RESET has already been entered, so this pause gives it time to clear the machine too early.
    // Without the pause, the zero below could pass merely because the state had not got that far.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.mMachine.mClearCalls.load(), 0) << "still waiting for the stop task";
    rig.mMachine.mStopState.store(NCycleMachine::STOP_COMPLETED);
    ASSERT_TRUE(rig.WaitForState("READY"));
    EXPECT_EQ(rig.mMachine.mClearCalls.load(), 1);
}

// The wait for the stop is bounded: when it runs out, the operator is told and the machine is not
// cleared. The long limits leave room for that wait to expire.
TEST_F(TracerStates, AResetThatNeverSeesTheStopCompleteFailsInsteadOfHanging)
{
    rig.mMachine.mStopStateAfterStop.store(NCycleMachine::STOP_REQUESTED);
    rig.Build(std::make_unique<WAIT_FOR_RESET>(rig.mStatus, &rig.mMachine, nullptr));
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return !rig.mOperator->Questions().empty(); }, 20000));
    EXPECT_EQ(rig.mOperator->Questions().front(), "The machine did not finish stopping.");
    EXPECT_EQ(rig.mMachine.mClearCalls.load(), 0);

    // Once the stop task works again, the next reset goes through.
    rig.mMachine.mStopStateAfterStop.store(NCycleMachine::STOP_COMPLETED);
    // The setting above covers stops still to be requested; this one completes the stop that is
    // already pending.
    rig.mMachine.mStopState.store(NCycleMachine::STOP_COMPLETED);
    EXPECT_TRUE(rig.WaitForState("READY", 20000));
}

// One reply to the access code prompt and the code the machine should hold afterwards.
struct SetupCase {
    const char* name;
    int codeResponse;
    std::string codeEntered;
    std::string expectedCode;
};

class MachineSetupCases : public TracerStates, public testing::WithParamInterface<SetupCase> {};

TEST_P(MachineSetupCases, AsksTheSerialNumberAndTheAccessCodeWithoutShowingOrLoggingIt)
{
    const SetupCase c = GetParam();
    // The log thread makes its folder only once per program.
    std::filesystem::create_directories("logs");
    // The history still passes through WAIT_FOR_RESET and RESET although a reset is already marked
    // as done, so leaving the machine setup forces a new one.
    rig.mStatus->mResetDone = true;
    rig.Build(std::make_unique<MACHINE_SETUP>(rig.mStatus, &rig.mMachine));
    // Answers are used in the order scripted: the first goes to the serial number prompt, the
    // second to the access code prompt.
    rig.mOperator->Script({NCycleMessage::RES_OK, "ZD-1042", false});
    rig.mOperator->Script({c.codeResponse, c.codeEntered, false});
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(4));
    EXPECT_EQ(rig.History(), (std::vector<std::string>{"MACHINE_SETUP", "WAIT_FOR_RESET", "RESET", "READY"}));

    const auto seen = rig.mOperator->SeenMessages();
    // An assertion, because the indexing below needs two messages. More may follow, since the
    // reset shows messages too.
    ASSERT_GE(seen.size(), 2U);
    EXPECT_EQ(seen[0].text, "Please Input the Machine Serial Number");
    EXPECT_EQ(seen[0].preset, "0000");
    EXPECT_EQ(seen[0].buttons, NCycleMessage::MSG_BUTTONS_OK);
    EXPECT_EQ(seen[1].text, "Set Tech User Management Password");
    EXPECT_EQ(seen[1].buttons, NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    EXPECT_EQ(seen[1].preset, "") << "the current code is never offered";
    EXPECT_EQ(rig.mMachine.GetSerialNumber(), "ZD-1042");
    EXPECT_EQ(rig.mMachine.TechCode(), c.expectedCode);

    // The log writes its queue once a second; the prompt's answer is logged without it.
    ASSERT_TRUE(WaitUntil([] {
        return CycleTest::LogText("logs/ui.log").find("Set Tech User Management Password") != std::string::npos &&
               CycleTest::LogText("logs/ui.log").find("With Value ZD-1042") != std::string::npos;
    }));
    // Read after both prompts' entries have reached the file. Checking earlier would find no code
    // simply because nothing had been written yet.
    const std::string log = CycleTest::LogText("logs/ui.log");
    // Searching for an empty string finds it at position 0, so without this guard the empty case
    // would fail whatever the log held.
    if (!c.codeEntered.empty()) {
        EXPECT_EQ(log.find(c.codeEntered), std::string::npos) << log;
    }
    // The code in force before the prompt must not leak either, whether it was replaced or kept.
    EXPECT_EQ(log.find("418273"), std::string::npos);
}

// The cancel case types a code as well, which shows that the button decides and not the text. The
// empty case confirms with OK, which shows that confirming alone does not wipe the code.
INSTANTIATE_TEST_SUITE_P(Answers, MachineSetupCases,
                         testing::Values(SetupCase{"NewCode", NCycleMessage::RES_OK, "246810", "246810"},
                                         SetupCase{"CancelKeepsTheOldCode", NCycleMessage::RES_CANCEL, "135799", "418273"},
                                         SetupCase{"EmptyKeepsTheOldCode", NCycleMessage::RES_OK, "", "418273"}),
                         [](const testing::TestParamInfo<SetupCase>& c) { return std::string(c.param.name); });

TEST_F(TracerStates, ConfirmingTheFactorySerialNumberKeepsIt)
{
    rig.mStatus->mResetDone = true;
    rig.Build(std::make_unique<MACHINE_SETUP>(rig.mStatus, &rig.mMachine));
    rig.mMachine.SetSerialNumber("");
    rig.Start();
    // The second state in the history means that MACHINE_SETUP has finished, so the serial number
    // it stored can be read.
    ASSERT_TRUE(rig.WaitForHistory(2));
    EXPECT_EQ(rig.mMachine.GetSerialNumber(), "0000");
}

TEST_F(TracerStates, AReadyMadeAfterAHostOrDownloadErrorShowsTheJobPage)
{
    rig.mStatus->mResetDone = true;
    rig.Build(std::make_unique<READY>(rig.mStatus, &rig.mMachine, true));
    rig.Start();
    ASSERT_TRUE(WaitUntil([&] { return !rig.mOperator->Screens().empty(); }));
    // Compares the whole list, so a further screen shown by then would fail too. A reset, in
    // contrast, ends on screen 8.
    EXPECT_EQ(rig.mOperator->Screens(), std::vector<int>{1});
}

TEST_F(TracerStates, AResetFetchesTheCounterOfTheCurrentSidesLensMaterial)
{
    // Only the left lens is given this material, and the current eye is set to left to match. A
    // lookup on the wrong side would not ask for this counter.
    rig.mTray.LeftLens.Material.AddItem("Polycarbonate", "", 7);
    rig.mTray.LeftLens.Material.GoToID(7);
    rig.mTray.JobDataReady.SetValue(true);
    rig.mStatus->mCurrentEye.SetValue(NTracerCycleStatus::EYE_LEFT);
    rig.Build(std::make_unique<WAIT_FOR_RESET>(rig.mStatus, &rig.mMachine, nullptr));
    rig.Start();
    ASSERT_TRUE(rig.WaitForHistory(3));
    EXPECT_EQ(rig.mMachine.Counter("material:Polycarbonate"), 0);
    EXPECT_TRUE(rig.mMachine.HasCounter("material:Polycarbonate"));
}

// RunsACycle has three outcomes: true sets the flag, false clears it and an empty optional leaves
// it as it was. States such as RESET or DOWNLOAD_JOB are in the last group.
TEST(CycleRunningFlag, RunningStatesSetItReadyAndTheMenusClearItTheRestKeepIt)
{
    const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
        {"TRACE", true},
        {"ADJUST", true},
        {"FINALIZE", true},
        {"STORE", true},
        {"CALIBRATION_RUN", true},
        {"CALIBRATION_LENS_SIZE", true},
        {"CALIBRATION_VERIFY_RUN", true},
        {"VERIFY_FRAME_SIZE", true},
        {"DIAGNOSTICS_RUN", true},
        {"DIAGNOSTICS_RUN_MOVEMENT_TEST", true},
        {"READY", false},
        {"CYCLE_READY", false},
        {"CALIBRATION_READY", false},
        {"CALIBRATION_VERIFY_READY", false},
        {"DIAGNOSTICS_READY", false},
        {"RESET", std::nullopt},
        {"WAIT_FOR_RESET", std::nullopt},
        {"CLEAR", std::nullopt},
        {"DOWNLOAD_JOB", std::nullopt},
        {"MACHINE_STARTUP", std::nullopt},
    };
    for (const auto& [state, expected] : cases) {
        // Comparing optionals keeps an empty result distinct from false, so a state that should
        // leave the flag alone cannot pass as one that clears it.
        EXPECT_EQ(NTracerCycleState::RunsACycle(state), expected) << state;
    }
}

TEST_F(TracerStates, EnteringReadyOrAMenuClearsCycleRunning)
{
    rig.mStatus->CycleRunning.SetValue(true);
    Ready()->SendCycleState("");
    EXPECT_FALSE(rig.mStatus->CycleRunning.GetValue());

    // Set again because READY has just cleared it; otherwise the second check would pass without
    // DIAGNOSTICS_READY doing anything.
    rig.mStatus->CycleRunning.SetValue(true);
    DIAGNOSTICS_READY(rig.mStatus, &rig.mMachine).SendCycleState("");
    EXPECT_FALSE(rig.mStatus->CycleRunning.GetValue());
}
