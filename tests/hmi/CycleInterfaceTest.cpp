// The cycle interface on a tracer cycle that is built but not running: what the
// current page and the command values turn into on the command record and status.
#include "cycle/NCycleCommand.h"
#include "hmi/HmiCycleInterface.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tracer/NCycleStopException.h"
#include "tracer/NPartCommand.h"
#include "utils/NWClassID.h"

#include <gtest/gtest.h>

#include <map>

using CycleTest::CycleRig;
using CycleTest::ScriptedState;
using HmiTest::HmiRig;

namespace {

// A part command that only has a name.
class NamedCommand : public NPartCommand {
public:
    // The id is built from the address of texts, so the texts must outlive the command; the
    // fixture below declares them ahead of the part for that.
    NamedCommand(const NUtils::NWClassID& texts, const char* key) : NPartCommand(NUtils::NWStringID(&texts, key), "T")
    {
    }
    // The tests look only at which command was put on the record and take it off again, so the
    // command's own steps can stay empty.
    void ExecuteCommand() override {}
    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckIsDone() override {}
    void CheckPrecondition() override {}
    int GetTimeoutValueMS() override { return 100; }
    void ExecuteStop() override {}
    NUtils::NWStringID GetDoError() override { return GetTextId(); }
    NUtils::NWStringID GetTimeoutError() override { return GetTextId(); }
};

// A part with a single command, enough to give the interface one part key to look up. The part
// owns the command through the unique_ptr it is handed; mMove is a plain pointer kept for
// comparing and is valid only as long as the part holds the command.
class NamedPart : public NPart {
public:
    NamedPart(const NUtils::NWClassID& texts) : NPart("T", NUtils::NWStringID(&texts, "TITLE"), "1")
    {
        mMove = AddCommand(std::make_unique<NamedCommand>(texts, "MOVE_UP"));
    }
    ~NamedPart() override { DeleteCommands(); }
    NamedCommand* mMove;
};

// Member order matters here: members are built from top to bottom and destroyed in reverse. The
// part uses texts, the cycle's machine holds a pointer to the part, and the interface holds a
// pointer to the cycle, so each is declared after what it points to.
class CycleInterfaceTest : public testing::Test {
protected:
    CycleInterfaceTest()
    {
        // The part joins the machine before the cycle is built and before the interface is made,
        // so both see it from the start.
        cycle.mMachine.mParts.push_back(&part);
        cycle.Build(std::make_unique<ScriptedState>(cycle.mStatus, &cycle.mMachine));
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
    }
    ~CycleInterfaceTest() override
    {
        // The input broker applies values to the interface's parameters from outside the test's
        // own calls, so the rig is quieted while those parameters still exist, and only then does
        // the interface go.
        rig.Quiet();
        hmi.reset();
    }

    NCycleCommand& Command() { return cycle.mCycle->GetCommand(); }
    // The command the cycle would take next, or -1; taking it empties the record.
    int Take()
    {
        // -1 stands for an empty record because 0 is a real id, that of ShowScreen.
        if (!Command().IsWaiting()) {
            return -1;
        }
        // The id is read before Take() empties the record. The tests read intParameterA after this
        // call, so they rely on the parameter surviving it.
        const int id = Command().commandId.GetValue();
        Command().Take();
        return id;
    }

    HmiRig rig;
    NUtils::NWClassID texts{"ZDR", "Test Part"};
    NamedPart part{texts};
    CycleRig cycle;
    std::unique_ptr<HmiCycleInterface> hmi;
};

// Setting the parameter runs the interface's handler within the call, which is why the record can
// be checked at once without waiting. The screen number travels in intParameterA: 6 for
// "diagnostic", 1 for "job".
TEST_F(CycleInterfaceTest, APageNameBecomesAShowScreenCommandOnce)
{
    hmi->mCurrentPageParam.SetValue("diagnostic");
    EXPECT_EQ(Take(), NCycleCommand::SHOW_SCREEN);
    EXPECT_EQ(Command().intParameterA.GetValue(), 6);

    hmi->mCurrentPageParam.SetValue("diagnostic");
    EXPECT_EQ(Take(), -1) << "the page already shown";
    hmi->mCurrentPageParam.SetValue("");
    EXPECT_EQ(Take(), -1);
    // A page without a screen is still remembered as the current one; only the command is left
    // out.
    hmi->mCurrentPageParam.SetValue("logs");
    EXPECT_EQ(Take(), -1) << "no screen of the cycle";
    EXPECT_EQ(hmi->GetCurrentPage(), "logs");

    hmi->mCurrentPageParam.SetValue("job");
    EXPECT_EQ(Take(), NCycleCommand::SHOW_SCREEN);
    EXPECT_EQ(Command().intParameterA.GetValue(), 1);
}

TEST_F(CycleInterfaceTest, NoPageChangeWhileAQuestionWaits)
{
    NCycleMessage& shared = cycle.mCycle->GetMessage();
    // Buttons together with the posted state make the shared message a question that still waits
    // for its answer. The page is then recorded but sends no command.
    shared.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    shared.SetState(NCycleMessage::STATE_POSTED);
    hmi->mCurrentPageParam.SetValue("home");
    EXPECT_EQ(Take(), -1);
    EXPECT_EQ(hmi->GetCurrentPage(), "home");
}

TEST_F(CycleInterfaceTest, CommandTextsBecomeCycleCommandsAndTheValueIsReset)
{
    // A stop is left pending on purpose, so that the check below can tell that CYCLE_START clears
    // it.
    cycle.mStatus->SetStopRequested(true);
    hmi->mCommandParam.SetValue("CYCLE_START");
    EXPECT_EQ(Take(), NCycleCommand::START_PROCESS);
    EXPECT_FALSE(cycle.mStatus->IsStopRequested()) << "the stop is cleared first";
    // The emptied parameter shows that the text was consumed, while GetLastCommand() keeps it for
    // later readers.
    EXPECT_EQ(hmi->mCommandParam.GetValue(), "");
    EXPECT_EQ(hmi->GetLastCommand(), "CYCLE_START");

    // The ids are written as numbers, so renumbering the commands fails here instead of passing
    // unnoticed.
    const std::vector<std::pair<std::string, int>> named = {{"StartProcess", 3}, {"SaveProcess", 6},
                                                             {"StopProcess", 7},  {"MachineSetup", 11}};
    for (const auto& [text, id] : named) {
        hmi->mCommandParam.SetValue(text);
        EXPECT_EQ(Take(), id) << text;
        EXPECT_EQ(hmi->mCommandParam.GetValue(), "") << text;
    }

    // A pause acts on the status. The Take() after the unknown text returns -1, so the pause left
    // nothing on the record either.
    hmi->mCommandParam.SetValue("CYCLE_PAUSE");
    EXPECT_TRUE(cycle.mStatus->IsPauseRequested());

    hmi->mCommandParam.SetValue("NOTHING_KNOWN");
    EXPECT_EQ(Take(), -1);
    EXPECT_EQ(hmi->mCommandParam.GetValue(), "NOTHING_KNOWN") << "an unknown text stays";
}

TEST_F(CycleInterfaceTest, TwoStopsWithin100MsAreOne)
{
    hmi->mCommandParam.SetValue("CYCLE_STOP");
    EXPECT_TRUE(cycle.mStatus->IsStopRequested());
    EXPECT_EQ(hmi->mCommandParam.GetValue(), "");

    hmi->mCommandParam.SetValue("CYCLE_STOP");
    EXPECT_EQ(hmi->mCommandParam.GetValue(), "CYCLE_STOP") << "kept while the stop is pending";

    // With the pending stop cleared, only the time since the last accepted stop can hold back the
    // next one. At 50 ms it is ignored, at 50 + 51 = 101 ms it is accepted. The ignored stop does
    // not restart the window, or only 51 ms would have passed at the end.
    cycle.mCycle->ClearStop();
    rig.mClock->AdvanceMs(50);
    hmi->mCommandParam.SetValue("CYCLE_STOP");
    EXPECT_FALSE(cycle.mStatus->IsStopRequested()) << "50 ms after the last stop";
    rig.mClock->AdvanceMs(51);
    hmi->mCommandParam.SetValue("CYCLE_STOP");
    EXPECT_TRUE(cycle.mStatus->IsStopRequested());
}

// The key joins class, title and command names with underscores and turns blanks into underscores
// too: "ZDR", "Test Part", "TITLE" and "MOVE_UP" give ZDR_Test_Part_TITLE_MOVE_UP.
TEST_F(CycleInterfaceTest, APartCommandIsReachedByItsKeyWithUnderscores)
{
    const std::string key = "ZDR_Test_Part_TITLE_MOVE_UP";
    EXPECT_EQ(HmiCycleInterface::CommandKey(*part.mMove, part.GetTitle().ToString()), key);
    hmi->mCommandParam.SetValue(key);
    EXPECT_EQ(Take(), NCycleCommand::EXECUTE_PART_COMMAND);
    // The record says only that some part command is to run; which one is told by this pointer in
    // the tracer command.
    EXPECT_EQ(cycle.mCycle->GetTracerCommand().mPartCommandToRun, part.mMove);
}

// The command on the record is a general one, so the flag on the status carries which verification
// or calibration was asked for.
TEST_F(CycleInterfaceTest, ActionsRaiseTheirFlagBeforeTheCommand)
{
    hmi->mCommandParam.SetValue("ACTION_VERIFY_LENS_SIZE");
    EXPECT_TRUE(cycle.mStatus->ACTION_VERIFY_LENS_SIZE.GetValue());
    EXPECT_EQ(Take(), NCycleCommand::VERIFY_CALIBRATION);
    hmi->mCommandParam.SetValue("ACTION_FRAME_BEVEL_CALIBRATION");
    EXPECT_TRUE(cycle.mStatus->ACTION_FRAME_BEVEL_CALIBRATION.GetValue());
    EXPECT_EQ(Take(), NCycleCommand::START_CALIBRATION);
}

TEST_F(CycleInterfaceTest, TheRebootQuestionSyncsAndRebootsOnlyOnOk)
{
    int asked = 0;
    int answer = NCycleMessage::RES_CANCEL;
    // The poster stands in for the operator. It captures the answer by reference, so changing the
    // variable changes what the next question gets.
    hmi->SetMessagePoster([&](NCycleMessage& message) {
        ++asked;
        message.responseId.SetValue(answer);
    });
    rig.mRunner->SetOutput({"sudo", "/usr/bin/systemctl", "reboot"}, "");
    NCycleMessage question;
    hmi->SendRestartMessage(question);
    EXPECT_EQ(asked, 1);
    // A cancelled question runs nothing at all, not even the sync that would come before the
    // reboot.
    EXPECT_TRUE(rig.mRunner->GetCalls().empty());

    answer = NCycleMessage::RES_OK;
    hmi->SendRestartMessage(question);
    // The program's own user may reboot only through the package's sudo rule.
    EXPECT_EQ(rig.mRunner->GetCalls(),
              (std::vector<std::vector<std::string>>{{"/usr/bin/sync"}, {"sudo", "/usr/bin/systemctl", "reboot"}}));
    EXPECT_EQ(asked, 2) << "a reboot that started tells nothing more";

    // As root the same command line runs without sudo.
    rig.mRunner->SetRunsAsRoot(true);
    hmi->SendRestartMessage(question);
    EXPECT_EQ(rig.mRunner->GetCalls().back(), (std::vector<std::string>{"/usr/bin/systemctl", "reboot"}));
}

// A question a stop cut short is no answer, whatever response it was preset with.
TEST_F(CycleInterfaceTest, AnAbortedRebootQuestionRebootsNothing)
{
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        hmi->SetMessagePoster([throws](NCycleMessage& message) {
            message.SetState(NCycleMessage::STATE_ABORTED);
            if (throws) {
                throw NCycleStopException();
            }
        });
        NCycleMessage question;
        // The preset OK would pass for consent if only the response were read, so the aborted
        // state, or the exception, has to decide.
        question.responseId.SetValue(NCycleMessage::RES_OK);
        // The stop exception must end inside the call, both when the poster throws and when it
        // merely returns an aborted message.
        EXPECT_NO_THROW(hmi->SendRestartMessage(question));
        EXPECT_TRUE(rig.mRunner->GetCalls().empty());
    }
}

// The reboot that fails (sudo refuses, or it cannot start) is told through the same
// road as the question, with why.
TEST_F(CycleInterfaceTest, AFailedRebootIsToldToTheOperator)
{
    const std::vector<std::string> reboot = {"sudo", "/usr/bin/systemctl", "reboot"};
    const struct {
        NCommandResult result;
        std::string told;
    } cases[] = {
        {NCommandResult{true, 1, "", "sudo: a password is required\n"},
         "The instrument could not be restarted: sudo /usr/bin/systemctl reboot ended with status 1: sudo: a "
         "password is required. Restart it to finish."},
        {NCommandResult{true, 1, ""},
         "The instrument could not be restarted: sudo /usr/bin/systemctl reboot ended with status 1. Restart it to "
         "finish."},
        {NCommandResult{false, -1, ""},
         "The instrument could not be restarted: sudo /usr/bin/systemctl reboot could not be started. Restart it "
         "to finish."},
    };
    // One call posts twice: first the question, answered with OK, then the failure as an error
    // message. The error output is quoted without its line end, left out with its colon when
    // empty, and a command that never started is told without its status of -1.
    for (const auto& step : cases) {
        std::vector<std::pair<int, std::string>> shown;
        hmi->SetMessagePoster([&](NCycleMessage& message) {
            shown.emplace_back(message.type.GetValue(), message.text.GetValue());
            message.responseId.SetValue(NCycleMessage::RES_OK);
            message.SetState(NCycleMessage::STATE_ANSWERED);
        });
        rig.mRunner->SetResult(reboot, step.result);
        NCycleMessage question;
        question.text.SetValue("Press OK to reboot");
        hmi->SendRestartMessage(question);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown.back(), (std::pair<int, std::string>{NCycleMessage::MSG_TYPE_ERROR, step.told}));
        EXPECT_TRUE(rig.mRunner->GetCallOptions().back().mCollectErrors) << "sudo's refusal is read";
    }
}

TEST_F(CycleInterfaceTest, CommandNamesHaveTheirIds)
{
    EXPECT_EQ(hmi->GetCommandID("ShowScreen"), 0);
    EXPECT_EQ(hmi->GetCommandID("ExecutePartCommand"), 12);
    // CYCLE_START starts the process as a button text, but it is not the name of a cycle command
    // and so has no id.
    EXPECT_EQ(hmi->GetCommandID("CYCLE_START"), HmiCycleInterface::UNKNOWN_COMMAND);
}

TEST_F(CycleInterfaceTest, TheTwoGlobalValuesAreBoundUnderTheSystemPrefix)
{
    EXPECT_TRUE(rig.In().IsWatched("amqp://system_CurrentPage_Value"));
    EXPECT_TRUE(rig.In().IsWatched("amqp://system_Command_Value"));
    rig.Input("amqp://system_Command_Value", "StartProcess");
    // This value comes through the input broker, not from a direct SetValue, so the test has to
    // wait for it to arrive.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Command().IsWaiting(); }));
    EXPECT_EQ(Take(), NCycleCommand::START_PROCESS);
}

} // namespace

namespace {

// The level follows what a key leads to: machine setup and part commands need TECH, the rest BASE.
// A text that matches nothing also gets BASE, as it starts nothing.
TEST_F(CycleInterfaceTest, EveryCommandKeyNeedsTheLevelOfWhatItStarts)
{
    const int BASE = NUserManagement::BASE;
    const int TECH = NUserManagement::TECH;
    const std::map<std::string, int> levels = {
        {"CYCLE_START", BASE},
        {"CYCLE_STOP", BASE},
        {"CYCLE_PAUSE", BASE},
        {"STOP", BASE},
        {"EXIT", BASE},
        {"ShowScreen", BASE},
        {"DownloadJob", BASE},
        {"StartProcess", BASE},
        {"SaveProcess", BASE},
        {"StopProcess", BASE},
        {"RunDiagnostics", BASE},
        {"VerifyCalibration", BASE},
        {"ACTION_VERIFY_FRAME_SIZE", BASE},
        {"ACTION_VERIFY_FRAME_AXIS_RIGHT", BASE},
        {"ACTION_VERIFY_FRAME_AXIS_LEFT", BASE},
        {"ACTION_VERIFY_PATTERN_SIZE", BASE},
        {"ACTION_VERIFY_PATTERN_AXIS", BASE},
        {"ACTION_VERIFY_LENS_SIZE", BASE},
        {"StartCalibration", BASE},
        {"ACTION_BANDAID_CALIBRATION", BASE},
        {"ACTION_LENS_SIZE_CALIBRATION", BASE},
        {"ACTION_FRAME_SIZE_AXIS_CALIBRATION", BASE},
        {"ACTION_PATTERN_SIZE_AXIS_CALIBRATION", BASE},
        {"ACTION_FRAME_BEVEL_CALIBRATION", BASE},
        {"MachineSetup", TECH},
        {"ExecutePartCommand", TECH},
        {"ZDR_Test_Part_TITLE_MOVE_UP", TECH},
        {"anything else", BASE},
    };
    for (const auto& [key, level] : levels) {
        EXPECT_EQ(hmi->CommandLevel(key), level) << key;
    }

    // From the UX server, below its level a key is refused before it reaches the cycle.
    HmiTest::Recorder commands(hmi->mCommandParam, [this] { return hmi->mCommandParam.GetValue(); });
    for (const auto& [key, level] : levels) {
        if (level == BASE) {
            continue;
        }
        rig.Input("amqp://system_Command_Value", key);
        // The refusal in the log marks that the broker has dealt with the input. Without this
        // wait, an empty record could just mean that the key had not arrived yet.
        ASSERT_TRUE(HmiTest::LogHas("the button " + key + " refuses")) << key;
        EXPECT_EQ(Take(), -1) << key;
        // Every key goes to the same URI, so the clock is moved past the hold on repeats before
        // the next one.
        rig.mClock->AdvanceMs(300);
    }
    // The recorder saw no change, so the refused keys were stopped before the parameter and not
    // merely ignored by its handler.
    EXPECT_TRUE(commands.Values().empty());
    EXPECT_FALSE(cycle.mStatus->ACTION_BANDAID_CALIBRATION.GetValue());

    // The part key refused in the loop now passes, which shows that the level alone held it back.
    rig.Login(TECH);
    rig.mClock->AdvanceMs(300);
    rig.Input("amqp://system_Command_Value", "ZDR_Test_Part_TITLE_MOVE_UP");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return Command().IsWaiting(); }));
    EXPECT_EQ(Take(), NCycleCommand::EXECUTE_PART_COMMAND);
}

} // namespace
