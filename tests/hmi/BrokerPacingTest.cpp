// The pace of both brokers on a pace clock moved by hand: one pair or one input per
// pass while work waits, and at once when it comes after a quiet pass.
#include "hmi/NUxGenerator.h"
#include "hmi/NUxString.h"
#include "libhmi/connector/UxConnector.h"
#include "params/NStringParam.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using HmiTest::HmiRig;
using HmiTest::Recorder;
using HmiTest::Sent;
using HmiTest::WaitUntil;

namespace {

const std::string kPrefix = "amqp://page_test";

// A rig whose brokers pace their passes on a clock of the test's own.
struct PacedRig {
    PacedRig()
    {
        ParamToHmiBroker::Settings out;
        out.mStartDelayMs = 0;
        out.mPaceClock = pace;
        ParamToHmiBroker::Configure(out);
        HmiToParamBroker::Settings in;
        in.mStallMs = 200;
        in.mPaceClock = pace;
        HmiToParamBroker::Configure(in);
    }
    ~PacedRig() { rig.Quiet(); }
    // Waits until the broker has ended its pass number `passes`: the next one is
    // timed from then.
    template <class Broker>
    void PassEnded(Broker& broker, uint64_t passes)
    {
        ASSERT_TRUE(WaitUntil([&] { return broker.CountPasses() == passes; }));
    }
    // Moves the pace clock and waits until the broker has looked at it since.
    template <class Broker>
    void Advance(Broker& broker, int64_t ms)
    {
        pace->AdvanceMs(ms);
        ASSERT_TRUE(WaitUntil([&] { return broker.LastLookNs() == pace->NowNs(); }));
    }

    HmiRig rig{false};
    std::shared_ptr<NManualTickClock> pace = std::make_shared<NManualTickClock>();
};

TEST(BrokerPacingTest, TheOutputBrokerSendsOnePairPerPassAndOneAfterAQuietPassAtOnce)
{
    PacedRig paced;
    ParamToHmiBroker& out = paced.rig.Out();
    paced.rig.RecordSends();
    out.PublishEvent("amqp://a_Value", "1");
    out.PublishEvent("amqp://b_Value", "2");
    out.Resume();
    ASSERT_TRUE(paced.rig.WaitForSend({"amqp://a_Value", "1"}));
    paced.PassEnded(out, 1);

    paced.Advance(out, 9);
    EXPECT_EQ(paced.rig.Sends().size(), 1u) << "the second pair waits for the next pass";
    out.PublishEvent("amqp://b_Value", "3");
    paced.Advance(out, 1);
    ASSERT_TRUE(WaitUntil([&] { return paced.rig.Sends().size() == 2; }));
    EXPECT_EQ(paced.rig.Sends().back(), (Sent{"amqp://b_Value", "3"})) << "the newer value replaced the queued one";
    paced.PassEnded(out, 2);

    // Nothing waits for a whole pass: the next pair goes without the clock moving.
    paced.Advance(out, 25);
    out.PublishEvent("amqp://c_Value", "4");
    ASSERT_TRUE(paced.rig.WaitForSend({"amqp://c_Value", "4"}));
    EXPECT_EQ(out.CountPending(), 0u);
}

TEST(BrokerPacingTest, TheInputBrokerAppliesOneInputPerPassAndOneAfterAQuietPassAtOnce)
{
    PacedRig paced;
    NStringParam text;
    text.Init("", "Text");
    NStringParam other;
    other.Init("", "Other");
    NUxGenerator::ConvertString(&text, kPrefix, NUxInput::Offered());
    NUxGenerator::ConvertString(&other, kPrefix, NUxInput::Offered());
    Recorder seenText{text, [&] { return text.GetValue(); }};
    Recorder seenOther{other, [&] { return other.GetValue(); }};
    HmiToParamBroker& in = paced.rig.In();
    paced.rig.Input("amqp://page_test_Text_Value", "first");
    paced.rig.Input("amqp://page_test_Other_Value", "second");
    in.Resume();
    ASSERT_TRUE(seenText.WaitForCount(1));
    paced.PassEnded(in, 1);

    paced.Advance(in, 9);
    EXPECT_TRUE(seenOther.Values().empty()) << "the second input waits for the next pass";
    paced.Advance(in, 1);
    ASSERT_TRUE(seenOther.WaitForCount(1));
    paced.PassEnded(in, 2);

    // Past the hold of repeats of the URI on the process's tick, and past a pass.
    paced.rig.mClock->AdvanceMs(300);
    paced.Advance(in, 25);
    paced.rig.Input("amqp://page_test_Other_Value", "third");
    ASSERT_TRUE(seenOther.WaitForCount(2));
    EXPECT_EQ(seenOther.Values().back(), "third");
    ASSERT_TRUE(HmiToParamBroker::WaitUntilIdle(10000));
}

} // namespace

namespace {

// A page's thread may be publishing while the process state resets the brokers (a
// test's end, the program's): the instance it holds stays whole until it lets go, and
// the next one the start-up builds is new.
TEST(OutputBrokerLifetime, AnInstanceHeldAcrossAResetStaysWholeAndTheNextIsNew)
{
    PacedRig paced;
    const std::shared_ptr<ParamToHmiBroker> held = ParamToHmiBroker::Create();
    held->Resume();
    ParamToHmiBroker::ResetInstance();
    held->PublishEvent("amqp://a_Value", "1");
    EXPECT_EQ(held->CountPending(), 1u) << "the reset broker's thread has ended";
    EXPECT_NE(ParamToHmiBroker::GetInstance(), held);
    EXPECT_NE(ParamToHmiBroker::Create(), held);

    std::atomic<bool> done{false};
    std::thread page([&done] {
        for (int i = 0; !done.load(); ++i) {
            if (const auto out = ParamToHmiBroker::GetInstance()) {
                out->PublishEvent("amqp://b_Value", std::to_string(i));
            }
        }
    });
    for (int reset = 0; reset < 50; ++reset) {
        ParamToHmiBroker::Create()->Resume();
        ParamToHmiBroker::ResetInstance();
    }
    done.store(true);
    page.join();
}

// A caller that comes after the reset, as a widget that shows its value while the HMI
// goes down, is told that there is no broker, and none is built for it: nobody would
// take that one down again.
TEST(OutputBrokerLifetime, ACallAfterAResetIsToldAndBuildsNothing)
{
    PacedRig paced;
    paced.rig.Out().Resume();
    NStringParam shown;
    shown.Init("", "Shown");
    NUxString widget(&shown, "late", NUxInput::OutputOnly());
    ParamToHmiBroker::ResetInstance();

    shown.SetValue("after the reset");
    EXPECT_EQ(ParamToHmiBroker::GetInstance(), nullptr) << "a broker was built after the reset";
}

// Whoever takes the HMI down, the link goes in its one order and leaves nothing of
// it: the output broker's thread has ended, the connector is gone, and the input
// broker that watched the pages' values is gone with them.
TEST(OutputBrokerLifetime, TheHmiTakenDownLeavesNeitherBrokerNorConnector)
{
    HmiRig rig;
    NStringParam text;
    text.Init("", "Text");
    NUxGenerator::ConvertString(&text, kPrefix, NUxInput::Offered());
    const std::string uri = "amqp://page_test_Text_Value";
    ASSERT_TRUE(rig.In().IsWatched(uri));
    Kervanta::Services::Connector::KervantaServiceSettings settings;
    settings.mHost = "127.0.0.1";
    settings.mPort = 1;
    using Kervanta::Services::Ventrel::UxConnector;
    auto connector = std::make_unique<UxConnector>(settings, UxConnector::ConnectLater());
    const std::shared_ptr<ParamToHmiBroker> out = ParamToHmiBroker::GetInstance();
    out->SetConnector(connector.get());

    ParamToHmiBroker::TearDownHmi(connector);

    EXPECT_EQ(connector, nullptr);
    EXPECT_EQ(ParamToHmiBroker::GetInstance(), nullptr);
    out->PublishEvent("amqp://a_Value", "1");
    EXPECT_EQ(out->CountPending(), 1u) << "the output broker's thread has ended";
    EXPECT_FALSE(rig.In().IsWatched(uri)) << "the input broker is the one from before";
}

} // namespace
