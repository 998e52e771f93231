// The output broker with a sender of the test's own: coalescing, the scheme, a dead
// link, a refused send, and a send that hangs.
#include "tests/hmi/HmiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using HmiTest::HmiRig;
using HmiTest::Sent;

namespace {

TEST(OutputBrokerTest, OnePendingValuePerUriInTheOrderFirstQueued)
{
    HmiRig rig;
    // No sender is set yet, so the values stay queued and can be counted without a race against
    // the sending.
    rig.Out().PublishEvent("amqp://a_Value", "1");
    rig.Out().PublishEvent("amqp://b_Value", "2");
    // Replaces the pending "1" but keeps its place, so "a" still goes out ahead of "b".
    rig.Out().PublishEvent("amqp://a_Value", "3");
    rig.Out().PublishEvent("c_Value", "4");
    rig.Out().PublishEvent("x_amqp://c_Value", "5");
    // Five calls, but two of them share a URI, which leaves four pending values.
    EXPECT_EQ(rig.Out().CountPending(), 4u);

    // Setting the sender lets the held queue drain.
    rig.RecordSends();
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Sends().size() == 4; }));
    EXPECT_EQ(rig.Sends(), (std::vector<Sent>{{"amqp://a_Value", "3"},
                                              {"amqp://b_Value", "2"},
                                              {"amqp://c_Value", "4"},
                                              {"x_amqp://c_Value", "5"}}));
}

TEST(OutputBrokerTest, EveryValueAgainSendsTheLatestOfEachUriOnce)
{
    HmiRig rig;
    rig.RecordSends();
    rig.Out().PublishEvent("amqp://a_Value", "1");
    rig.Out().PublishEvent("amqp://b_Value", "2");
    // Both first values must be out before "a" changes, so that the "3" is a send of its own and
    // not merged with the "1".
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Sends().size() == 2; }));
    rig.Out().PublishEvent("amqp://a_Value", "3");
    ASSERT_TRUE(rig.WaitForSend({"amqp://a_Value", "3"}));
    rig.ClearSends();

    // A UX server that came back knows none of them: each goes once, with its latest value.
    rig.Out().PublishEveryValueAgain();
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Sends().size() == 2; }));
    EXPECT_EQ(rig.Sends(), (std::vector<Sent>{{"amqp://a_Value", "3"}, {"amqp://b_Value", "2"}}));
    // Two sends have been seen and nothing is left waiting, so no URI is queued a second time.
    EXPECT_EQ(rig.Out().CountPending(), 0u);
}

TEST(OutputBrokerTest, ASendThatFailsOnADeadLinkIsSentOnceTheLinkIsBack)
{
    HmiRig rig;
    // Atomic because the sender runs on the broker's thread while the test polls.
    std::atomic<int> attempts{0};
    std::mutex lock;
    std::vector<Sent> sent;
    rig.Out().SetSender(
        [&](const std::string& uri, const std::string& value) {
            // fetch_add returns the count before the call: attempts 0, 1 and 2 throw, and the
            // fourth call delivers.
            if (attempts.fetch_add(1) < 3) {
                throw std::runtime_error("not connected");
            }
            const std::lock_guard<std::mutex> hold(lock);
            sent.emplace_back(uri, value);
        },
        [&] { return attempts.load() > 3; });
    rig.Out().PublishEvent("amqp://a_Value", "1");
    ASSERT_TRUE(HmiTest::WaitUntil([&] {
        const std::lock_guard<std::mutex> hold(lock);
        return !sent.empty();
    }));
    const std::lock_guard<std::mutex> hold(lock);
    // One entry exactly: the retries must not deliver the value twice.
    EXPECT_EQ(sent, (std::vector<Sent>{{"amqp://a_Value", "1"}}));
    EXPECT_TRUE(HmiTest::LogHas("Send of amqp://a_Value failed, kept until the link is back"));
}

TEST(OutputBrokerTest, ASendRefusedOnAWorkingLinkIsLoggedAndTheNextOneGoesOut)
{
    HmiRig rig;
    std::mutex lock;
    std::vector<Sent> sent;
    rig.Out().SetSender(
        [&](const std::string& uri, const std::string& value) {
            // The link check below answers true throughout, so this failure counts as a refusal of
            // the value and not as a lost link. The value is dropped instead of retried.
            if (uri == "amqp://bad_Value") {
                throw std::runtime_error("refused");
            }
            const std::lock_guard<std::mutex> hold(lock);
            sent.emplace_back(uri, value);
        },
        [] { return true; });
    rig.Out().PublishEvent("amqp://bad_Value", "1");
    rig.Out().PublishEvent("amqp://good_Value", "2");
    ASSERT_TRUE(HmiTest::WaitUntil([&] {
        const std::lock_guard<std::mutex> hold(lock);
        return !sent.empty();
    }));
    // The bad value was queued first, so its failure has been dealt with by the time the good one
    // has been sent.
    EXPECT_TRUE(HmiTest::LogHas("Send of amqp://bad_Value failed, the value is lost: refused"));
}

TEST(OutputBrokerTest, PublishingDoesNotWaitForASendInProgress)
{
    HmiRig rig;
    std::mutex gate;
    // Held by the test from the start, so the sender blocks on it for as long as the test wishes.
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<bool> sending{false};
    rig.Out().SetSender(
        [&](const std::string&, const std::string&) {
            sending.store(true);
            const std::lock_guard<std::mutex> wait(gate);
        },
        [] { return true; });
    rig.Out().PublishEvent("amqp://a_Value", "1");
    // The second publish proves something only while a send is really stuck, hence the wait until
    // the sender has been entered.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return sending.load(); }));

    std::atomic<bool> returned{false};
    // On its own thread, so that a publish that blocks shows up as a timeout below and does not
    // hang the test.
    std::thread publisher([&] {
        rig.Out().PublishEvent("amqp://b_Value", "2");
        returned.store(true);
    });
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return returned.load(); }, 2000)) << "the stalled send holds no lock";
    // Must come before the join: if the publisher did wait for the send, joining first would never
    // return.
    closed.unlock();
    publisher.join();
}

} // namespace
