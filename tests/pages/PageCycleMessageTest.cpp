/*
 * Runs the page that shows the cycle's shared message against a built cycle and a recorded HMI. A
 * callback fills the message, the cycle posts it, the page sends the fields out, and Press plays
 * the operator, whose answer ends up in rig.outcome under its lock. The page is constructed on the
 * message of the built cycle, so rig.Build comes before the page, and rig.Start after it where the
 * cycle is to run. Results arrive from other threads, so most checks wait for a state or a send,
 * and a check that something did not happen needs a point at which the work is known to be over.
 */
#include "pages/PageCycleMessage.h"

#include "hmi/HmiToParamBroker.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Spelled out here instead of being taken from the page, so a changed URI in the page makes these
// tests fail.
const std::string P = "amqp://page_cyclemessage_";
// Used in both directions: a button press writes its value here, and the page sends an empty value
// on it once the press has been dealt with.
const std::string RESPONSE = P + "Response_Value";
const std::string TEXT = P + "text_Value";

class CycleMessagePageTest : public ::testing::Test {
protected:
    // The page is declared after the rig, so by member order alone it would be destroyed first,
    // with the cycle and the input still using it. Ending both before the reset prevents that.
    ~CycleMessagePageTest() override
    {
        rig.EndCycle();
        rig.EndInput();
        page.reset();
    }

    // The cycle's first state posts the message; the page shows it.
    void Post(std::function<void(NCycleMessage&)> fill)
    {
        // A null fill posts no question: the message then stays in STATE_NEW. The page is created
        // between Build and Start so that it already watches the message when the first state
        // posts it.
        rig.Build(std::move(fill));
        page = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
        rig.Start();
    }
    NCycleMessage& Shared() { return rig.cycle.mCycle->GetMessage(); }
    // Gives false on a timeout, so tests wrap it in ASSERT_TRUE: what follows makes no sense
    // without a posted message.
    bool WaitPosted()
    {
        return HmiTest::WaitUntil([&] { return Shared().GetState() == NCycleMessage::STATE_POSTED; });
    }
    // One answer of the UX server; answers on one URI come 250 ms apart at least.
    void Press(const std::string& uri, const std::string& value)
    {
        // The rig's clock is moved by hand, without real waiting. 300 ms is past the 250 ms limit,
        // so CANCEL right after MAYBE on the same URI still counts as a separate answer.
        rig.hmi.Input(uri, value);
        rig.hmi.mClock->AdvanceMs(300);
    }
    // The lock is held until the value has been copied out, because the waiting state writes the
    // outcome on the cycle's side.
    int Response()
    {
        const std::lock_guard<std::mutex> hold(rig.outcome->mLock);
        return rig.outcome->mResponse;
    }

    PageTest::PageRig rig;
    std::unique_ptr<PageCycleMessage> page;
};

// The base for the tests that need an answer: with these buttons the message accepts OK and
// CANCEL, while YES and NO are foreign to it. Tests call it first and then add their own fields.
void OkCancelQuestion(NCycleMessage& message)
{
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
    message.text.SetValue("Insert the frame");
}

TEST_F(CycleMessagePageTest, RecordHoldsTheAnswerButtonsTheEntriesAndTheCycleDisplay)
{
    Post(nullptr);
    const UxPage record = page->Record();
    EXPECT_EQ(record.id, "cyclemessage");
    const UxPageMessage& body = record.pageMessage;
    // The four buttons share one URI, so the value tells them apart. That value is not the label:
    // the button labelled "Ok" sends "OK". They start hidden because no question has been posted.
    const std::pair<const UxCommand*, std::string> buttons[] = {
        {&body.buttonYes, "Yes"}, {&body.buttonNo, "No"}, {&body.buttonOk, "Ok"}, {&body.buttonCancel, "Cancel"}};
    for (const auto& [button, label] : buttons) {
        EXPECT_EQ(button->label.value, label);
        EXPECT_EQ(button->commandType, UxCommandType::SET_VALUE);
        EXPECT_EQ(button->value_URI, RESPONSE);
        EXPECT_FALSE(button->visible.value);
    }
    EXPECT_EQ(body.buttonOk.valueData.value, "OK");
    EXPECT_EQ(body.buttonOk.visible.value_URI, P + "OkButton_Visible");
    EXPECT_EQ(body.text.value_URI, TEXT);
    EXPECT_EQ(body.intergerInput.currentValue.value_URI, P + "intValueA_Value");
    EXPECT_FALSE(body.intergerInput.visible.value);
    // The ten entries exist even while the message offers no selection.
    EXPECT_EQ(body.selectionInput.items.size(), 10u);
    EXPECT_EQ(body.image.image_data.value_URI, P + "Image_ImageString");
    EXPECT_EQ(body.cycleControl.commands.size(), 3u);
    EXPECT_EQ(page->GetScreenTable().at(1), "production");
    EXPECT_EQ(page->GetScreenTable().at(10), "cyclepreferences") << "the id of the page that exists";
}

TEST_F(CycleMessagePageTest, AQuestionIsShownAndItsAnswerReleasesTheWaitingState)
{
    Post(OkCancelQuestion);
    ASSERT_TRUE(WaitPosted());
    EXPECT_TRUE(rig.hmi.WaitForSend({TEXT, "Insert the frame"}));
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "OkButton_Visible", "true"}));
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "CancelButton_Visible", "true"}));
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return rig.interface->GetCurrentPage() == "cyclemessage"; }));
    // The page is up, yet the state still waits: showing the question must not count as answering
    // it.
    EXPECT_FALSE(rig.Returned());

    Press(RESPONSE, "OK");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    EXPECT_EQ(Response(), NCycleMessage::RES_OK);
    // After the answer the page withdraws the button and empties the response value.
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "OkButton_Visible", "false"}));
    EXPECT_TRUE(rig.hmi.WaitForSend({RESPONSE, ""}));
}

TEST_F(CycleMessagePageTest, AnAnswerTheQuestionDoesNotOfferIsIgnored)
{
    Post(OkCancelQuestion);
    ASSERT_TRUE(WaitPosted());
    // YES and NO are values the page has buttons for, but this question does not offer them; MAYBE
    // belongs to no button.
    for (const char* foreign : {"YES", "NO", "MAYBE"}) {
        Press(RESPONSE, foreign);
    }
    // Judged, not only taken off the queue: the last answer may still be in its setter.
    EXPECT_TRUE(
        HmiToParamBroker::WaitUntilIdle(static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(10)).count())));
    EXPECT_TRUE(rig.hmi.WaitForSend({RESPONSE, ""}));
    EXPECT_EQ(Shared().GetState(), NCycleMessage::STATE_POSTED);
    EXPECT_FALSE(rig.Returned());

    // The ignored answers must not have used the question up: a valid one still releases the
    // state.
    Press(RESPONSE, "CANCEL");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    EXPECT_EQ(Response(), NCycleMessage::RES_CANCEL);
}

TEST_F(CycleMessagePageTest, AnAnswerWithoutAWaitingQuestionIsIgnored)
{
    Post(nullptr);
    Press(RESPONSE, "OK");
    EXPECT_TRUE(rig.hmi.WaitForSend({RESPONSE, ""}));
    // The press was taken and cleared from the URI, but it must neither move the message out of
    // STATE_NEW nor leave a response behind for a later question.
    EXPECT_EQ(Shared().GetState(), NCycleMessage::STATE_NEW);
    EXPECT_EQ(Shared().responseId.GetValue(), NCycleMessage::RES_NONE);
}

TEST_F(CycleMessagePageTest, AnEnteredValueReachesTheStateWithTheAnswer)
{
    Post([](NCycleMessage& message) {
        OkCancelQuestion(message);
        // Starts at 5 and is changed to 42 below, so an outcome of 42 can come from nothing but
        // the operator's entry.
        message.intValueA.SetValue(5);
        message.intValueA.SetVisible(true);
    });
    ASSERT_TRUE(WaitPosted());
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "intValueA_Visible", "true"}));
    // The entry goes before OK, because OK releases the state, which takes the value along with
    // the answer.
    Press(P + "intValueA_Value", "42");
    Press(RESPONSE, "OK");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    const std::lock_guard<std::mutex> hold(rig.outcome->mLock);
    EXPECT_EQ(rig.outcome->mIntValue, 42);
    EXPECT_EQ(rig.outcome->mResponse, NCycleMessage::RES_OK);
}

TEST_F(CycleMessagePageTest, ACodeTypedAtASecretPromptReachesTheStateOnlyAndIsNeverSentBack)
{
    const std::string code = "418273";
    Post([](NCycleMessage& message) {
        OkCancelQuestion(message);
        message.stringValueA.SetValue("");
        message.stringValueA.SetVisible(true);
        message.SetSecret(true);
    });
    ASSERT_TRUE(WaitPosted());
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "stringValueA_Visible", "true"}));
    Press(P + "stringValueA_Value", code);
    Press(RESPONSE, "OK");
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    {
        const std::lock_guard<std::mutex> hold(rig.outcome->mLock);
        EXPECT_EQ(rig.outcome->mStringValue, code);
        EXPECT_EQ(rig.outcome->mResponse, NCycleMessage::RES_OK);
    }
    // A send still under way would escape the scan below, so the broker has to be idle first.
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(5000));
    // Searches for the code anywhere inside a sent value, so it is also found within a longer
    // text. On a failure the URI is added to the output.
    for (const HmiTest::Sent& sent : rig.hmi.Sends()) {
        EXPECT_EQ(sent.second.find(code), std::string::npos) << sent.first;
    }
    EXPECT_EQ(Shared().stringValueA.GetValue(), "") << "the shared message keeps no copy";
    EXPECT_EQ(page->GetWorkingCopy().stringValueA.GetValue(), "");
}

TEST_F(CycleMessagePageTest, ASilentMessageIsShownAndAnsweredAtOnce)
{
    // Sets a text but neither type nor buttons, so the state returns without any Press.
    Post([](NCycleMessage& message) { message.text.SetValue("Tracing"); });
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    EXPECT_TRUE(rig.hmi.WaitForSend({TEXT, "Tracing"}));
    EXPECT_EQ(Shared().GetState(), NCycleMessage::STATE_ANSWERED);
    EXPECT_EQ(rig.interface->GetCurrentPage(), "cyclemessage") << "the initial page, unchanged";
}

TEST_F(CycleMessagePageTest, AnErrorWithoutButtonsShowsNothing)
{
    Post([](NCycleMessage& message) {
        message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
        message.text.SetValue("Board error");
    });
    // Waiting for the return first gives the empty check below its meaning; before that, the text
    // might merely not have been sent yet.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    EXPECT_EQ(Shared().GetState(), NCycleMessage::STATE_ANSWERED);
    EXPECT_TRUE(rig.hmi.SentOn(TEXT).empty());
}

// Adds a parameter to the page fixture: the screen number a message carries and the page id
// expected for it.
class CycleMessageScreens : public CycleMessagePageTest,
                            public testing::WithParamInterface<std::pair<int, std::string>> {};

// Leaving a recalled job shows screen 10: the cycle preferences page, under the id it has.
TEST_P(CycleMessageScreens, AShowScreenMessageChangesToAPageThatExists)
{
    const auto [screen, pageId] = GetParam();
    Post([screen = screen](NCycleMessage& message) {
        message.type.SetValue(NCycleMessage::MSG_TYPE_SHOW_SCREEN);
        // In a show-screen message intValueA carries the screen number instead of an entry value.
        // With 10 the current page has to become "cyclepreferences".
        message.intValueA.SetValue(screen);
    });
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Returned(); }));
    EXPECT_EQ(Shared().GetState(), NCycleMessage::STATE_ANSWERED);
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return rig.interface->GetCurrentPage() == pageId; }));
}

// The same two numbers whose entries in the page's screen table are checked in the record test
// above.
INSTANTIATE_TEST_SUITE_P(Screens, CycleMessageScreens,
                         testing::Values(std::make_pair(1, std::string("production")),
                                         std::make_pair(10, std::string("cyclepreferences"))));

TEST_F(CycleMessagePageTest, WhileAQuestionWaitsTheOperatorIsBroughtBackToIt)
{
    // Written out instead of calling Post, because the recorder has to be attached after Build and
    // before Start to see each page change from the beginning.
    rig.Build(OkCancelQuestion);
    page = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
    HmiTest::Recorder pages(rig.interface->mCurrentPageParam, [&] { return rig.interface->mCurrentPageParam.GetValue(); });
    rig.Start();
    ASSERT_TRUE(WaitPosted());
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.interface->GetCurrentPage() == "cyclemessage"; }));
    Press("amqp://system_CurrentPage_Value", "home");
    // "cyclemessage" was already shown before the press, so the search for it begins at the first
    // "home". The sequence cyclemessage, home, cyclemessage passes; cyclemessage, home does not
    // yet.
    EXPECT_TRUE(HmiTest::WaitUntil([&] {
        const std::vector<std::string> seen = pages.Values();
        const auto home = std::find(seen.begin(), seen.end(), "home");
        return home != seen.end() && std::find(home, seen.end(), "cyclemessage") != seen.end();
    }));
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return rig.interface->GetCurrentPage() == "cyclemessage"; }));
    // Nothing may write the page while the recorder goes.
    rig.EndCycle();
    rig.EndInput();
}

TEST_F(CycleMessagePageTest, WhileAJobIsAdjustedTheOperatorIsBroughtToTheProductionPage)
{
    // The cycle does not run: the test alone sets its state.
    rig.Build(nullptr);
    page = std::make_unique<PageCycleMessage>(&rig.cycle.mCycle->GetMessage(), rig.interface.get());
    rig.cycle.mStatus->CycleState.SetValue("ADJUST");
    Press("amqp://system_CurrentPage_Value", "home");
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return rig.interface->GetCurrentPage() == "production"; }));
}

TEST_F(CycleMessagePageTest, APictureGoesOutAsPng64Text)
{
    // A 1x1 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    Post([](NCycleMessage& message) {
        OkCancelQuestion(message);
        // The array is static, so the lambda can use it without capturing it.
        std::vector<unsigned char> bytes(std::begin(png), std::end(png));
        message.mPicture.Set(bytes);
    });
    ASSERT_TRUE(WaitPosted());
    // Compares the start of the last value sent: the png64 marker followed by the base64 text of a
    // PNG's opening bytes. The rest of the picture is not compared.
    EXPECT_TRUE(HmiTest::WaitUntil([&] {
        const auto sent = rig.hmi.SentOn(P + "Image_ImageString");
        return !sent.empty() && sent.back().rfind("png64.iVBORw0KGgo", 0) == 0;
    }));
    EXPECT_TRUE(rig.hmi.WaitForSend({P + "Image_Visible", "true"}));
}

} // namespace
