/*
 * Tries the semaphore as a lock between threads, as a signal from one thread to another, and at
 * the limits of its name and its count. P takes and V gives, both returning 0 on success.
 */
#include "utils/NSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NSemaphoreTest, LongNameIsKeptWholeAndCutInTheBuffer)
{
    const std::string name(100, 'n');
    const NSemaphore semaphore(name.c_str());
    EXPECT_EQ(semaphore.GetFullName(), name);
    EXPECT_EQ(std::string(semaphore.GetName()), name.substr(0, 63));
}

TEST(NSemaphoreTest, LockFormKeepsCountersConsistentAcrossThreads)
{
    const NSemaphore lock("TestLock");
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EXPECT_EQ(lock.P(), 0);
                // A plain long on purpose: only exclusion between P and V brings 4 threads of
                // 20000 steps to exactly 80000.
                ++counter;
                EXPECT_EQ(lock.V(), 0);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(counter, 80000);
}

TEST(NSemaphoreTest, SignalFormWaitsUntilGiven)
{
    const NSemaphore signal("TestSignal", NSemaphore::SIGNAL);
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        signal.P();
        released = true;
    });
    // Gives the waiter time to slip through P if it did not block. A slow start of the thread
    // cannot make the check below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released);
    signal.V();
    waiter.join();
    EXPECT_TRUE(released);
}

TEST(NSemaphoreTest, PostBeyondTheLargestCountStillReportsSuccess)
{
    const NSemaphore full("Full", INT_MAX);
    EXPECT_EQ(full.V(), 0);
}

} // namespace
