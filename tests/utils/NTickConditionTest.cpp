// Waits for a tick deadline on a clock moved by hand: a move wakes the waiter to look
// again, and nothing but a move or a notice does.
#include "utils/NManualTickClock.h"
#include "utils/NMountWatch.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NTickCondition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

TEST(NTickConditionTest, AWaiterForAManualDeadlineSeesEveryMoveAndEndsOnceItIsReached)
{
    NManualTickClock clock(0);
    std::mutex lock;
    NTickCondition wake(lock);
    int looks = 0;
    bool done = false;
    std::condition_variable looked;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (clock.NowNs() < 10000000) {
            ++looks;
            looked.notify_all();
            wake.WaitUntil(hold, clock, 10000000);
        }
        done = true;
        looked.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(looked.wait_for(hold, std::chrono::seconds(10), [&] { return looks == 1; }));
    hold.unlock();

    clock.AdvanceMs(9);
    hold.lock();
    ASSERT_TRUE(looked.wait_for(hold, std::chrono::seconds(10), [&] { return looks >= 2; }));
    EXPECT_FALSE(done) << "1 ms short of the deadline";
    hold.unlock();

    clock.AdvanceMs(1);
    hold.lock();
    EXPECT_TRUE(looked.wait_for(hold, std::chrono::seconds(10), [&] { return done; }));
    hold.unlock();
    waiter.join();
}

TEST(NTickConditionTest, ANoticeEndsAWaitWithoutDeadline)
{
    NManualTickClock clock(0);
    std::mutex lock;
    NTickCondition wake(lock);
    bool posted = false;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> hold(lock);
        while (!posted) {
            wake.WaitUntil(hold, clock, NTickCondition::NO_DEADLINE);
        }
    });
    {
        const std::lock_guard<std::mutex> hold(lock);
        posted = true;
        wake.NotifyAll();
    }
    waiter.join();
}

TEST(NTickConditionTest, AMoveByHandCallsTheHookOfAThreadThatSleepsOnDescriptors)
{
    NManualTickClock clock(0);
    std::mutex lock;
    int moves = 0;
    const NTickCondition wake(lock, [&] { ++moves; });
    clock.AdvanceMs(1);
    clock.SetNs(5000000);
    const std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(moves, 2);
}

// A scripted disk listing can change at any time: the mount watch then says so on
// every look, so that a watcher never misses a simulated stick.
TEST(NMountWatchTest, WithAScriptedRunnerEveryLookMayHaveChanged)
{
    NCommandRunner::Install(std::make_shared<NScriptedCommandRunner>());
    NMountWatch mounts;
    EXPECT_TRUE(mounts.Changed());
    EXPECT_TRUE(mounts.Changed());
    NCommandRunner::Install(nullptr);
    NMountWatch real;
    EXPECT_TRUE(real.Changed()) << "the first look always lists";
}

} // namespace
