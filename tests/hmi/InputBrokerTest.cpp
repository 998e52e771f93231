// The input broker on the manual tick: hold-back per URI that never loses the
// latest input, arrival order, bounded bookkeeping, guards, failing and slow setters,
// and bindings that take their input back as they go.
#include "hmi/NUxGenerator.h"
#include "libhmi/UxRecordCodec.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using HmiTest::HmiRig;
using HmiTest::Recorder;

namespace {

const std::string kPrefix = "amqp://page_test";
const std::string kUri = "amqp://page_test_Text_Value";

// Two text parameters, named before anybody observes them.
struct Texts {
    Texts()
    {
        text.Init("", "Text");
        other.Init("", "Other");
    }
    NStringParam text;
    NStringParam other;
};

// The parameters sit in a base class so that they are built before the rig and the recorders and
// destroyed after them. The recorders follow the rig, so they observe before the constructor body
// binds any address, and they leave their parameters while the rig is still there.
class InputBrokerTest : public testing::Test, protected Texts {
protected:
    InputBrokerTest()
    {
        NUxGenerator::ConvertString(&text, kPrefix, NUxInput::Offered());
        NUxGenerator::ConvertString(&other, kPrefix, NUxInput::Offered());
    }
    // Runs before any member is destroyed, so no setter is left to call a recorder or a reaction
    // that is going away.
    ~InputBrokerTest() override { rig.Quiet(); }

    // Lets the broker thread pass a few times on the clock as it stands.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

    HmiRig rig;
    Recorder seenText{text, [this] { return text.GetValue(); }};
    Recorder seenOther{other, [this] { return other.GetValue(); }};
};

TEST_F(InputBrokerTest, AnInputWithinTheWindowIsHeldAndAppliedWhenItOpens)
{
    rig.Input(kUri, "first");
    ASSERT_TRUE(seenText.WaitForCount(1));

    rig.mClock->AdvanceMs(100);
    rig.Input(kUri, "second");
    // Nothing signals that an input is being held, so the broker's thread gets 60 ms of real time
    // in which a wrong early setter would show. The manual clock stands still meanwhile.
    Settle();
    EXPECT_EQ(seenText.Values().size(), 1u) << "held within 250 ms of the last one applied";

    rig.mClock->AdvanceMs(150);
    Settle();
    EXPECT_EQ(seenText.Values().size(), 1u) << "exactly 250 ms is still within the window";

    // The clock now stands 100 + 150 + 1 = 251 ms after "first" was applied, the first tick beyond
    // the window.
    rig.mClock->AdvanceMs(1);
    ASSERT_TRUE(seenText.WaitForCount(2));
    EXPECT_EQ(seenText.Values(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(InputBrokerTest, ANewerInputReplacesTheHeldOneSoTheLatestIsApplied)
{
    rig.Input(kUri, "a");
    ASSERT_TRUE(seenText.WaitForCount(1));
    rig.mClock->AdvanceMs(100);
    rig.Input(kUri, "b");
    rig.mClock->AdvanceMs(100);
    rig.Input(kUri, "c");
    // "a" was applied at 0, "b" arrived at 100 and "c" at 200; this makes it 260. "c" is applied
    // although it is only 60 ms old, because the window runs from the last input applied and a
    // replacement does not start it again.
    rig.mClock->AdvanceMs(60);
    ASSERT_TRUE(seenText.WaitForCount(2));
    // Leaves time for "b" to turn up late, which the exact comparison below would then catch.
    Settle();
    EXPECT_EQ(seenText.Values(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(text.GetValue(), "c");
}

TEST_F(InputBrokerTest, InputsAreAppliedOneAfterAnotherInArrivalOrder)
{
    std::atomic<bool> textBusy{false};
    std::atomic<bool> overlapped{false};
    seenText.mReaction = [&](const std::string&) {
        textBusy.store(true);
        // Long enough for an overlapping setter to be noticed, yet well below the rig's stall of
        // 200 ms, after which the broker would rightly let the next input go ahead.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        textBusy.store(false);
    };
    // Keeps a true once seen, so a later notification cannot wipe out an overlap.
    seenOther.mReaction = [&](const std::string&) { overlapped.store(overlapped.load() || textBusy.load()); };

    rig.Input(kUri, "code");
    rig.Input("amqp://page_test_Other_Value", "VERIFY");
    ASSERT_TRUE(seenOther.WaitForCount(1));
    EXPECT_EQ(seenText.Values(), std::vector<std::string>{"code"}) << "the earlier input was applied first";
    EXPECT_FALSE(overlapped.load()) << "the second setter waited for the first";
}

TEST_F(InputBrokerTest, ASetterThatHangsLetsLaterInputGoAhead)
{
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    // The test holds the gate, so this setter blocks inside its notification. After the rig's
    // short stall of 200 ms the broker is to go on with the next input.
    seenText.mReaction = [&](const std::string&) { const std::lock_guard<std::mutex> wait(gate); };

    rig.Input(kUri, "question");
    rig.Input("amqp://page_test_Other_Value", "answer");
    ASSERT_TRUE(seenOther.WaitForCount(1)) << "the answer must not wait for the hanging setter";
    closed.unlock();
    // The value is recorded only after the reaction has let go of the gate, so this wait also
    // makes sure that the setter no longer uses the local mutex when the test returns.
    ASSERT_TRUE(seenText.WaitForCount(1));
}

TEST_F(InputBrokerTest, OnlyWatchedUrisTakeRoomAndAreApplied)
{
    // A thousand different addresses would show any bookkeeping kept per unknown URI; they may
    // only raise the counter.
    for (int n = 0; n < 1000; ++n) {
        rig.Input("amqp://nobody_" + std::to_string(n) + "_Value", "x");
    }
    EXPECT_EQ(rig.In().CountWaiting(), 0u);
    EXPECT_EQ(rig.In().CountIgnored(), 1000u);

    rig.Input(kUri, "x");
    rig.Input(kUri, "y");
    // "x" may have been applied already or may still be waiting. In the first case only "y" waits,
    // in the second "y" has replaced "x", so the count is 0 or 1 but not 2.
    EXPECT_LE(rig.In().CountWaiting(), 1u) << "one waiting input per URI";
}

TEST_F(InputBrokerTest, ABodyThatIsNoValueRecordQueuesNothing)
{
    // Only the value is set. This still encodes and decodes as a record, so it is expected to be
    // counted as ignored and not to throw like the bodies below.
    UxGetSetValue noUri;
    noUri.__set_valueString("x");
    const std::string encoded = Kervanta::Services::Connector::UxRecordCodec::Encode(noUri);
    // The length of 7 is given because the bytes contain a zero, at which a plain literal would
    // end.
    const std::vector<std::string> bodies = {"", std::string("\x0b\x00\x01\xff\xff\xff\xff", 7), "garbage"};
    for (const std::string& body : bodies) {
        EXPECT_ANY_THROW(rig.In().ProcessMessage(body)) << body.size();
    }
    rig.In().ProcessMessage(encoded);
    EXPECT_EQ(rig.In().CountIgnored(), 1u) << "an empty URI nobody watches";
    EXPECT_EQ(rig.In().CountWaiting(), 0u);

    UxGetSetValue good;
    good.__set_uri(kUri);
    good.__set_valueString("fine");
    // A good body after the bad ones shows that the exceptions left the broker working.
    rig.In().ProcessMessage(Kervanta::Services::Connector::UxRecordCodec::Encode(good));
    ASSERT_TRUE(seenText.WaitForCount(1));
    EXPECT_EQ(seenText.Values().front(), "fine");
}

TEST_F(InputBrokerTest, ABodyAbove64KiBIsRefusedUnread)
{
    using Kervanta::Services::Connector::UxRecordCodec;
    UxGetSetValue record;
    record.__set_uri(kUri);
    record.__set_valueString("");
    // The size of a record with an empty value is what the encoding adds. Filling the value with
    // MAX_BODY_BYTES less this overhead gives a body of exactly the limit, which the ASSERT_EQ
    // below confirms.
    const size_t overhead = UxRecordCodec::Encode(record).size();
    record.__set_valueString(std::string(HmiToParamBroker::MAX_BODY_BYTES - overhead, 'x'));
    const std::string largest = UxRecordCodec::Encode(record);
    ASSERT_EQ(largest.size(), HmiToParamBroker::MAX_BODY_BYTES);
    record.__set_valueString(std::string(15u * 1024u * 1024u, 'x'));
    // One body is a single byte over the limit, the other carries a value of 15 MiB; both must
    // throw before they are decoded.
    for (const std::string& body : {largest + "y", UxRecordCodec::Encode(record)}) {
        EXPECT_ANY_THROW(rig.In().ProcessMessage(body)) << body.size();
    }
    EXPECT_EQ(rig.In().CountWaiting(), 0u);
    EXPECT_EQ(rig.In().CountIgnored(), 0u) << "nothing was decoded";

    rig.In().ProcessMessage(largest);
    ASSERT_TRUE(seenText.WaitForCount(1));
    EXPECT_EQ(seenText.Values().front().size(), HmiToParamBroker::MAX_BODY_BYTES - overhead);
}

TEST_F(InputBrokerTest, TheFirstRegistrationOfAUriIsTheOneCalled)
{
    NStringParam twin;
    // The same name under the same prefix gives the twin the address kUri, which the fixture has
    // already registered for its own parameter.
    twin.Init("", "Text");
    NUxGenerator::ConvertString(&twin, kPrefix, NUxInput::Offered());
    rig.Input(kUri, "once");
    ASSERT_TRUE(seenText.WaitForCount(1));
    // The first parameter has its value by now; the pause gives a second call, to the twin, time
    // to show.
    Settle();
    EXPECT_EQ(twin.GetValue(), "");
}

TEST_F(InputBrokerTest, ASetterThatThrowsIsLoggedAndTheBrokerGoesOn)
{
    seenText.mReaction = [](const std::string& value) {
        if (value == "bad") {
            // Thrown inside the notification, so it passes through the parameter's setter up to
            // the broker. The recorder does not get to store "bad", which is why the test waits
            // for the other parameter instead.
            throw std::runtime_error("observer failed");
        }
    };
    rig.Input(kUri, "bad");
    rig.Input("amqp://page_test_Other_Value", "next");
    ASSERT_TRUE(seenOther.WaitForCount(1));
    EXPECT_TRUE(HmiTest::LogHas("Setter for amqp://page_test_Text_Value failed: observer failed"));
}

// The guards: a parameter's own setter takes any value at any level; the input
// path is where outside input is checked.
struct Level {
    // The value starts at 3, which is what the answers to refused inputs below carry.
    Level() { level.Init(3, 0, 9, "Level"); }
    NUIIntParam level;
};

class GuardTest : public testing::Test, protected Level {
protected:
    GuardTest()
    {
        NUxGenerator::ConvertInteger(&level, kPrefix, NUxInput::Offered());
        // Refused inputs are answered through the output broker, so its sends have to be recorded
        // before a test makes one.
        rig.RecordSends();
    }
    ~GuardTest() override { rig.Quiet(); }

    HmiRig rig;
    Recorder seen{level, [this] { return std::to_string(level.GetValue()); }};
};

TEST_F(GuardTest, InputNeedingAHigherLevelIsRefusedLoggedAndAnswered)
{
    // Nobody has logged in yet, so an input that needs TECH has to be refused.
    level.mAccessLevel = NUserManagement::TECH;
    rig.Input("amqp://page_test_Level_Value", "5");
    ASSERT_TRUE(rig.WaitForSend({"amqp://page_test_Level_Value", "3"})) << "the UX server is told the real value";
    EXPECT_TRUE(seen.Values().empty());
    EXPECT_TRUE(HmiTest::LogHas("Input for amqp://page_test_Level_Value refused: it needs user level 1"));

    rig.Login(NUserManagement::TECH);
    // Takes the second input past the 250 ms window of this URI, so that it cannot be held back on
    // account of the first.
    rig.mClock->AdvanceMs(300);
    rig.Input("amqp://page_test_Level_Value", "5");
    ASSERT_TRUE(seen.WaitForCount(1));
    EXPECT_EQ(seen.Values().front(), "5");
}

TEST_F(GuardTest, InputToADisabledWidgetIsRefused)
{
    level.SetEnabled(false);
    rig.Input("amqp://page_test_Level_Value", "5");
    ASSERT_TRUE(HmiTest::LogHas("Input for amqp://page_test_Level_Value refused: the widget is disabled"));
    EXPECT_TRUE(rig.WaitForSend({"amqp://page_test_Level_Value", "3"}));
    // The log and the answer have been waited for, so the refusal is complete and a second value
    // could only come from the input having been applied.
    EXPECT_EQ(seen.Values().size(), 1u) << "only SetEnabled notified";
}

TEST_F(GuardTest, AParametersOwnSetterIgnoresTheLevel)
{
    level.mAccessLevel = NUserManagement::ADMIN;
    // Goes straight to the parameter without the broker, with nobody logged in, and the 7 is still
    // taken.
    NParam::StaticSetValueAsString(&level, "7");
    EXPECT_EQ(level.GetValue(), 7);
}

TEST_F(GuardTest, ADisabledButtonCannotWriteIntoThePageCommandString)
{
    NStringParam command;
    command.Init("", "Command");
    NUxString page = NUxGenerator::ConvertString(&command, "amqp://page_exit", NUxInput::Offered());
    NUIButtonParam shutdown;
    shutdown.mName = "Shutdown";
    shutdown.SetActionValue("SHUTDOWN");
    shutdown.mAccessLevel = NUserManagement::TECH;
    // Ties the button to the page's command string. An input equal to the button's action value
    // then has to pass the button's own guard, although it arrives at the address of the string,
    // which has no guard set here.
    NUxGenerator::ConvertCommand(&shutdown, "amqp://page_exit", &page);
    Recorder commands(command, [&] { return command.GetValue(); });

    rig.Input("amqp://page_exit_Command_Value", "SHUTDOWN");
    ASSERT_TRUE(HmiTest::LogHas("the button Shutdown refuses"));
    rig.mClock->AdvanceMs(300);
    // "BACK" is the action value of no button on this page, so it goes through. The 300 ms before
    // it step over the hold-back window of the shared address.
    rig.Input("amqp://page_exit_Command_Value", "BACK");
    ASSERT_TRUE(commands.WaitForCount(1));
    EXPECT_EQ(commands.Values(), std::vector<std::string>{"BACK"});
}


// A binding that goes takes its input back: its address takes no input any more,
// and the unbinding waits for a setter of that address still running, not for others.
class UnbindTest : public testing::Test {
protected:
    ~UnbindTest() override { rig.Quiet(); }

    HmiRig rig;
};

TEST_F(UnbindTest, AWidgetBoundAnewTakesNoInputForTheParameterItShowedBefore)
{
    NStringParam before;
    before.Init("", "Before");
    NStringParam after;
    after.Init("", "After");
    NUxString widget(&before, kPrefix, NUxInput::Offered());
    // The new binding is made in a temporary, taken over by the widget, and the temporary is then
    // destroyed. Its end must not take back the address of "After", while the address of "Before"
    // has to be given up by the assignment.
    widget = NUxString(&after, kPrefix, NUxInput::Offered());
    Recorder seenAfter(after, [&] { return after.GetValue(); });

    rig.Input("amqp://page_test_Before_Value", "stale");
    rig.Input("amqp://page_test_After_Value", "fresh");
    ASSERT_TRUE(seenAfter.WaitForCount(1)) << "the binding it made holds, though the one that made it first has gone";
    EXPECT_EQ(seenAfter.Values().front(), "fresh");
    EXPECT_EQ(before.GetValue(), "");
    EXPECT_FALSE(rig.In().IsWatched("amqp://page_test_Before_Value"));
    // The one ignored input is "stale"; "fresh" was sent after it and has been applied, so both
    // have been dealt with.
    EXPECT_EQ(rig.In().CountIgnored(), 1u);
}

TEST_F(UnbindTest, InputForAWidgetThatWentWithItsParameterIsDropped)
{
    auto gone = std::make_unique<NUIIntParam>();
    gone->Init(3, 0, 9, "Gone");
    auto widget = std::make_unique<NUxInteger>(gone.get(), kPrefix, NUxInput::Offered());
    // The widget goes before the parameter it points to, and with it the address, so the input
    // below finds no setter that could reach the deleted parameter.
    widget.reset();
    gone.reset();

    rig.Input("amqp://page_test_Gone_Value", "5");
    EXPECT_FALSE(rig.In().IsWatched("amqp://page_test_Gone_Value"));
    EXPECT_EQ(rig.In().CountIgnored(), 1u);
    // The broker goes on with the next input.
    NStringParam next;
    next.Init("", "Next");
    const NUxString nextWidget(&next, kPrefix, NUxInput::Offered());
    Recorder seen(next, [&] { return next.GetValue(); });
    rig.Input("amqp://page_test_Next_Value", "on");
    ASSERT_TRUE(seen.WaitForCount(1));
}

// Holds the setter that notifies it until it is opened.
class Gate : public NObserver {
public:
    explicit Gate(NObservable& observed) : mObserved(observed) { mObserved.AddObserver(this); }
    ~Gate() override { mObserved.RemoveObserver(this); }

    void UpdateObserver(NObservable*, void*) override
    {
        std::unique_lock<std::mutex> hold(mLock);
        mEntered = true;
        mChanged.notify_all();
        // Waiting releases the lock, so WaitEntered and Open can take it while the setter is held
        // here. Once open, the gate stays open and later notifications pass straight through.
        mChanged.wait(hold, [this] { return mOpen; });
    }
    bool WaitEntered()
    {
        return HmiTest::WaitUntil([this] {
            const std::lock_guard<std::mutex> hold(mLock);
            return mEntered;
        });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    NObservable& mObserved;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

TEST_F(UnbindTest, AnUnbindingWaitsForASetterOfItsAddressStillRunningAndForNoOther)
{
    // The parameter, the widgets and the gate are on the heap so that the test can end each of
    // them at a chosen moment.
    auto slow = std::make_unique<NStringParam>();
    slow->Init("", "Slow");
    auto slowWidget = std::make_unique<NUxString>(slow.get(), kPrefix, NUxInput::Offered());
    NStringParam other;
    other.Init("", "Other");
    auto otherWidget = std::make_unique<NUxString>(&other, kPrefix, NUxInput::Offered());
    auto gate = std::make_unique<Gate>(*slow);
    rig.Input("amqp://page_test_Slow_Value", "x");
    ASSERT_TRUE(gate->WaitEntered());

    auto otherGone = std::async(std::launch::async, [&] { otherWidget.reset(); });
    // Asking with a wait of zero seconds polls the future without blocking. The result is only
    // kept and checked after the gate is open: leaving the test here would destroy the futures of
    // std::async, which wait for their threads, while the setter is still held.
    const bool otherAtOnce = HmiTest::WaitUntil(
        [&] { return otherGone.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    std::atomic<bool> unbound{false};
    auto slowGone = std::async(std::launch::async, [&] {
        slowWidget.reset();
        unbound.store(true);
    });
    // The counter shows that the unbinding has really begun to wait. Without it the false flag
    // below could just mean that its thread had not started yet.
    const bool waited = HmiTest::WaitUntil([&] { return rig.In().CountUnwatchWaits() == 1; });
    EXPECT_FALSE(unbound.load()) << "the unbinding returned while the setter of its address ran";
    gate->Open();
    // Returns once the unbinding is through, and with it the setter, so the gate can be destroyed
    // below without a thread still inside it.
    slowGone.get();
    otherGone.get();
    EXPECT_TRUE(otherAtOnce) << "the unbinding of another address waited for the setter";
    EXPECT_TRUE(waited);
    EXPECT_FALSE(rig.In().IsWatched("amqp://page_test_Slow_Value"));
    // Whatever the setter still did reached a parameter that was there.
    gate.reset();
    // Goes after the gate, whose destructor still takes itself off this parameter's observers.
    slow.reset();
}

} // namespace
