// The cycle message, home, exit and bird-view pages through the real connector on
// the test run's broker, with the UX server's stand-in on the other side.
#include "cycle/NCycleCommand.h"
#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxCycleControl.h"
#include "cycle/NTracerCycleStatus.h"
#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/UxConnector.h"
#include "machine/NCommPreferences.h"
#include "machine/NMachineParts.h"
#include "machine/NPreferences.h"
#include "machine/NScheduler.h"
#include "machine/NUserManagement.h"
#include "machine/NVerificationPreferences.h"
#include "pages/PageBirdView.h"
#include "pages/PageCycleMessage.h"
#include "pages/PageExit.h"
#include "pages/PageHome.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/BrokerStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

using Kervanta::Services::Connector::UxRecordCodec;
using Kervanta::Services::Ventrel::UxConnector;

namespace {

const std::string kSetValue = "kervanta.services.ux.setValue";
const std::string kDataChanged = "kervanta.services.ux.dataChanged";

// The rig first, the connector after it and gone before it: the input broker is
// the connector's consumer, which must outlive the connector's reader.
class OperatorDialogsBrokerTest : public testing::Test {
protected:
    OperatorDialogsBrokerTest() = default;
    ~OperatorDialogsBrokerTest() override
    {
        // The cycle ends first, then the connector and the HMI go, and the pages last: input from
        // the broker and changes of the cycle's state both end in the pages' values, so neither
        // source may still run when a page is destroyed.
        rig.EndCycle();
        ParamToHmiBroker::TearDownHmi(connector);
        setup.reset();
        message.reset();
        home.reset();
        exit.reset();
        birdView.reset();
    }

    // Builds the cycle (its first state posts what fill prepares), the pages (the
    // set-up pages too when asked), and the connector, in the start-up's order.
    void StartUp(std::function<void(NCycleMessage&)> fill, bool withSetupPages = false)
    {
        // Comes first because the pages below take pointers to the cycle, its message, its status
        // and the interface, which exist only after the build.
        rig.Build(std::move(fill));
        message = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
        home = std::make_unique<PageHome>(nullptr, rig.cycle.mCycle.get());
        home->CreatePage();
        exit = std::make_unique<PageExit>();
        birdView = std::make_unique<PageBirdView>(rig.cycle.mStatus);
        // Only the set-up pages need the machine parts, so the other tests are spared creating
        // them. The parts must exist before SetupPages is given them.
        if (withSetupPages) {
            parts.mSimulationMode.SetValue(false);
            parts.CreateParts();
            setup = std::make_unique<PageTest::SetupPages>(rig, parts);
        }
        // The connector is made after the pages, so their values are already bound when the first
        // input can arrive.
        connector = std::make_unique<UxConnector>(BrokerSettings());
        rig.hmi.Out().SetConnector(connector.get());
        connector->service.RegisterMessageConsumer(&rig.hmi.In());
        // The pages were built while there was no connector to send through, so the user level is
        // announced once more to reach the UX server.
        rig.hmi.Users().mUserLevel.AnnounceChange();
    }

    void Publish(const std::string& uri, const std::string& value)
    {
        // The __set_ functions also mark the field as present, which a plain assignment would not
        // do; an optional field that is not marked is left out when the record is encoded.
        UxGetSetValue record;
        record.__set_uri(uri);
        record.__set_valueString(value);
        ux.Publish("", kDataChanged, UxRecordCodec::Encode(record));
    }

    // Whether the UX server was sent the value on the URI.
    bool WaitForValue(const std::string& uri, const std::string& value)
    {
        // Each try searches everything received since the test began, so a value sent before the
        // call also counts. A match proves that the value was sent at some time, not that it is
        // the latest one.
        return HmiTest::WaitUntil([&] {
            for (const auto& delivery : ux.Deliveries(kSetValue)) {
                UxGetSetValue record;
                UxRecordCodec::Decode(delivery.mBody, record);
                if (record.uri == uri && record.valueString == value) {
                    return true;
                }
            }
            return false;
        });
    }

    // How often the UX server was sent a value on the URI.
    size_t Answers(const std::string& uri)
    {
        // Counts whatever the value was, so a caller can compare the number before and after its
        // input and recognise a new answer even when it repeats an old value.
        size_t count = 0;
        for (const auto& delivery : ux.Deliveries(kSetValue)) {
            UxGetSetValue record;
            UxRecordCodec::Decode(delivery.mBody, record);
            count += record.uri == uri ? 1 : 0;
        }
        return count;
    }

    // Selection and password go first, as VERIFY acts on what has been entered by then. The level
    // "1" awaited at the end is the one the login test reads as TECH. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void LogIn()
    {
        Publish("amqp://pagehome_usr_Management__UserSelection_Value", "1");
        Publish("amqp://pagehome_usr_Management__Password_Value", "418273");
        Publish("amqp://pagehome_usr_Management__Command_Value", "VERIFY");
        ASSERT_TRUE(WaitForValue("amqp://pagehome_usr_Management__UserLevel_Value", "1"));
    }

    PageTest::PageRig rig;
    BrokerStandIn ux{{kSetValue}};
    std::unique_ptr<PageCycleMessage> message;
    std::unique_ptr<PageHome> home;
    std::unique_ptr<PageExit> exit;
    std::unique_ptr<PageBirdView> birdView;
    NScheduler scheduler;
    // Takes the scheduler's address, so the scheduler has to stay declared before it.
    NMachineParts parts{&scheduler};
    std::unique_ptr<PageTest::SetupPages> setup;
    std::unique_ptr<UxConnector> connector;
};

TEST_F(OperatorDialogsBrokerTest, ACycleQuestionIsAnsweredThroughTheMessagePage)
{
    // The question is prepared by the fill function, so the cycle's first state posts it as soon
    // as the cycle is started.
    StartUp([](NCycleMessage& question) {
        question.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_YES_NO);
        question.text.SetValue("Store the job?");
    });
    rig.Start();
    // The answer may be sent only once the question is on the page; the text and the Yes button
    // arriving show that it is.
    ASSERT_TRUE(WaitForValue("amqp://page_cyclemessage_text_Value", "Store the job?"));
    ASSERT_TRUE(WaitForValue("amqp://page_cyclemessage_YesButton_Visible", "true"));
    // The cycle's call must still be waiting here, or the later return would not prove that the
    // answer caused it.
    EXPECT_FALSE(rig.Returned());

    Publish("amqp://page_cyclemessage_Response_Value", "NO");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    // The outcome is written on the cycle's side, so its fields are read under its lock.
    const std::lock_guard<std::mutex> hold(rig.outcome->mLock);
    EXPECT_EQ(rig.outcome->mResponse, NCycleMessage::RES_NO);
    EXPECT_EQ(rig.outcome->mState, NCycleMessage::STATE_ANSWERED);
}

TEST_F(OperatorDialogsBrokerTest, LoginRaisesTheUserLevelAndShowsTheSetupButton)
{
    StartUp(nullptr);
    LogIn();
    EXPECT_EQ(rig.hmi.Users().GetCurrentLevel(), NUserManagement::TECH);
    EXPECT_TRUE(WaitForValue("amqp://pagehome_usr_Management__ErrorMsg_Value", "Credentials Accepted"));
    EXPECT_TRUE(WaitForValue("amqp://pagehome_setup_ShowSetup_Value", "true"));
    EXPECT_TRUE(WaitForValue("amqp://page_exit_ExitSW_Disable", "false"));
    // The typed code never comes back.
    for (const auto& delivery : ux.Deliveries(kSetValue)) {
        // Searches the raw message body rather than a decoded field, so the code would be found in
        // a URI or any other text of the record as well.
        EXPECT_EQ(delivery.mBody.find("418273"), std::string::npos);
    }
}

TEST_F(OperatorDialogsBrokerTest, TheHomePagesSetupAndResetReachTheCycle)
{
    StartUp(nullptr);
    rig.cycle.mStatus->CycleState.SetValue("READY");
    NCycleCommand& command = rig.cycle.mCycle->GetCommand();

    Publish("amqp://pagehome_Command_Value", "SETUP_MACHINE");
    // The cleared command is the sign that the press was handled. Without this wait, the check
    // that no command is waiting could pass simply because the input had not arrived.
    ASSERT_TRUE(WaitForValue("amqp://pagehome_Command_Value", ""));
    EXPECT_FALSE(command.IsWaiting()) << "refused at Base level";

    LogIn();
    // Moves the clock past the input broker's hold of 250 ms, as this is the second input on the
    // same URI; otherwise the press could be held back.
    rig.hmi.mClock->AdvanceMs(300);
    Publish("amqp://pagehome_Command_Value", "SETUP_MACHINE");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::MACHINE_SETUP);
    // Takes the command as the cycle would. If it stayed, the next wait would succeed at once on
    // MACHINE_SETUP and not on the reset.
    command.Take();

    rig.hmi.mClock->AdvanceMs(300);
    Publish("amqp://pagehome_Command_Value", "RESET_MACHINE");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return command.IsWaiting(); }));
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::RESET_MACHINE);
}

TEST_F(OperatorDialogsBrokerTest, TheExitPageRunsItsCommandsAfterTheSync)
{
    // Scripts the reboot before the page can ask for it; the runner only records the call, so the
    // test can compare it.
    rig.hmi.mRunner->SetOutput({"sudo", "/usr/bin/systemctl", "reboot"}, "");
    StartUp(nullptr);
    LogIn();
    Publish("amqp://page_exit_Command_Value", "RESTART");
    // Waits for both calls, since the list is compared whole: the sync has to stand before the
    // reboot, and nothing may stand beside them.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.hmi.mRunner->GetCalls().size() == 2; }));
    EXPECT_EQ(rig.hmi.mRunner->GetCalls(),
              (std::vector<std::vector<std::string>>{{"/usr/bin/sync"}, {"sudo", "/usr/bin/systemctl", "reboot"}}));
}

TEST_F(OperatorDialogsBrokerTest, TheBirdViewFollowsTheCycle)
{
    // A 1x1 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The directory comes first because an ofstream creates none. The path is relative, so the
    // picture lands in the working directory of the test run.
    std::filesystem::create_directories("calImages");
    // The stream is a temporary that closes at the end of the statement, so the whole picture is
    // on disk before StartUp builds the page.
    std::ofstream(PageBirdView::IDLE_PICTURE, std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof(png));
    StartUp(nullptr);
    rig.cycle.mStatus->CycleState.SetValue("READY");
    EXPECT_TRUE(WaitForValue("amqp://page_bird_view_CycleState_Value", "READY"));
    EXPECT_TRUE(WaitForValue("amqp://page_bird_view_ImageString_Visible", "true"));
    rig.cycle.mStatus->CycleState.SetValue("TRACE");
    EXPECT_TRUE(WaitForValue("amqp://page_bird_view_CycleState_Value", "TRACE"));
    // Reached even after a failed check, because the checks above are EXPECT and not ASSERT; the
    // picture is not left behind for other tests.
    std::filesystem::remove_all("calImages");
}

// A hostile client on the broker writes every value the pages only show, the set-up
// pages' included: each is answered with what the page shows, and nothing of the
// pages, the preferences or the cycle moves.
TEST_F(OperatorDialogsBrokerTest, InputToEveryOutputOnlyValueIsRefusedAndAnsweredWithTheRealValue)
{
    // The set-up pages are built too, so that their values are among the bindings gathered below.
    StartUp(nullptr, true);
    NTracerCycleStatus& status = *rig.cycle.mStatus;
    // Paused with an estimate: the cycle control's one-second count leaves the times
    // as they are, however long the rounds take.
    status.CycleState.SetValue(NUxCycleControl::PAUSE_PHASE);
    NPreferences& preferences = *setup->mPreferences;
    NDcsOptions& serial = preferences.mCommPreferences->mSerial;
    // Kept from before the input, as the device name has no fixed expected value; the same goes
    // for the current page and the waiting command.
    const std::string serialDevice = serial.mSimulationSerialPort.GetValue();
    // The values 7 and 100 differ from both inputs, "ADJUST" and "2", so an input that was written
    // through would show in the checks at the end.
    status.ElapsedTime.SetValue(7);
    status.EstimatedCycleTime.SetValue(100);
    const int commandsBefore = rig.cycle.mCycle->GetCommand().IsWaiting() ? 1 : 0;
    const std::string page = rig.interface->GetCurrentPage();

    std::vector<std::string> outputOnly;
    // The list comes from the input broker's own bindings, so an output-only value added to a page
    // later is tested without a change here.
    for (const auto& [uri, input] : rig.hmi.In().Bindings()) {
        if (!input.IsOffered()) {
            outputOnly.push_back(uri);
        }
    }
    // Guards the loops against passing on a nearly empty list, and makes the call to back() below
    // valid.
    ASSERT_GE(outputOnly.size(), 20u);
    // A sample from different pages: if one of these were offered for input, it would drop out of
    // the list and go untested, so each is looked for by name.
    for (const char* shown : {
             "amqp://page_bird_view_CycleState_Value", "amqp://pagehome_resetbtn_CycleRunning_Value",
             "amqp://page_cyclemessage_cyclecontrol_CYCLE_ELAPSED_TIME_ElapsedTime_Value",
             "amqp://pagehome_usr_Management__UserLevel_Value",
             "amqp://page_cycle_preferences_Verification_Verification_Verification__TraceCounter_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Serial_root__ConnectedToHost_Value",
             "amqp://page_cycle_preferences_Comm Preferences_Serial_root__SimulationSerialPort_Value",
             "amqp://page_support_StatusText_Value", "amqp://pageSoftwareUpdate_Status_Value",
             "amqp://page_backuprestore__ProgressBarValue_Value"}) {
        EXPECT_NE(std::find(outputOnly.begin(), outputOnly.end(), shown), outputOnly.end()) << shown;
    }
    // Twice: the second round is refused as well, and logged no more. The inputs are
    // taken in arrival order, so a round is through once its last input is answered;
    // the second round comes after the hold of a second input to the same URI.
    const std::string& last = outputOnly.back();
    // The text suits string values, while "2" can also be read as a number, so numeric values face
    // an input that would parse.
    for (const char* value : {"ADJUST", "2"}) {
        // Counted before the round is sent: if the last URI has had 3 answers, the wait ends at
        // the 4th, and answers from an earlier round cannot end it.
        const size_t answered = Answers(last);
        for (const std::string& uri : outputOnly) {
            Publish(uri, value);
        }
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return Answers(last) > answered; })) << value;
        rig.hmi.mClock->AdvanceMs(300);
    }
    EXPECT_TRUE(WaitForValue("amqp://page_bird_view_CycleState_Value", NUxCycleControl::PAUSE_PHASE));
    EXPECT_TRUE(WaitForValue("amqp://pagehome_usr_Management__UserLevel_Value", "0"));
    // Both waits come before the values are read: no input may be left in the queue and no setter
    // at work, or a late write could slip past the checks.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.hmi.In().CountWaiting() == 0; }));
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(5000));
    for (const auto& delivery : ux.Deliveries(kSetValue)) {
        UxGetSetValue record;
        UxRecordCodec::Decode(delivery.mBody, record);
        // Covers every URI at once: an answer must hold the page's own value, so the text sent in
        // must never come back on any of them.
        EXPECT_NE(record.valueString, "ADJUST") << record.uri;
    }
    EXPECT_EQ(status.CycleState.GetValue(), NUxCycleControl::PAUSE_PHASE);
    EXPECT_EQ(status.ElapsedTime.GetValue(), 7);
    EXPECT_EQ(status.EstimatedCycleTime.GetValue(), 100);
    EXPECT_FALSE(status.CycleRunning.GetValue());
    EXPECT_EQ(rig.hmi.Users().GetCurrentLevel(), NUserManagement::BASE);
    EXPECT_EQ(rig.cycle.mCycle->GetCommand().IsWaiting() ? 1 : 0, commandsBefore);
    EXPECT_EQ(rig.interface->GetCurrentPage(), page);
    // The counter and the two flags are compared with fixed values, since nothing in this test
    // sets them; a "2" taken as a number would change the counter.
    EXPECT_EQ(preferences.mVerificationPreferences->mTraceCounter.GetValue(), 0);
    EXPECT_FALSE(serial.mConnectedToHost.GetValue());
    EXPECT_FALSE(serial.mStripLeadingZeros.GetValue());
    EXPECT_EQ(serial.mSimulationSerialPort.GetValue(), serialDevice);
    // The log must name the refused URI and the reason; one entry is checked for an operator page
    // and one for a set-up page.
    EXPECT_TRUE(HmiTest::LogHas("Input for amqp://page_bird_view_CycleState_Value refused: it is output only"));
    EXPECT_TRUE(HmiTest::LogHas("Input for amqp://page_cycle_preferences_Comm Preferences_Serial_root__"
                                "SimulationSerialPort_Value refused: it is output only"));
}

} // namespace
