/*
 * Tests the two thread bases, NThread and NThreadNew, through small subclasses that count their
 * runs, wait for a stop or throw. A test constructs such an object, calls Resume() to let
 * Execute() run on its own thread, and polls atomics with WaitUntil, since the two sides share no
 * other signal. The subclasses that can run hold an NWorker as their last member: members are
 * destroyed in reverse order, so it stops and joins the thread while the others still exist. The
 * witness structs check exactly that order. The rest covers escaped exceptions, the thread list,
 * the tick count, and threads that wait for their own end.
 */
#include "utils/NManualTickClock.h"
#include "utils/NThread.h"
#include "utils/NThreadNew.h"
#include "utils/NWUtilsException.h"

#include "tests/support/SelfProgram.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using ZandorTest::WaitUntil;

// Runs a callable given by the test as its Execute(), so that one class serves the cases that
// return at once and those that throw.
class Worker final : public NThread {
public:
    explicit Worker(std::function<void()> work, const char* name = "Worker")
        : NThread(this, 2, name), mWork(std::move(work))
    {
    }
    void Execute() override
    {
        // Counted before the work runs, so a run that ends in an exception is counted too.
        ++mRuns;
        mWork();
    }

    std::function<void()> mWork;
    std::atomic<int> mRuns{0};
    // Must stay the last member: it goes first and joins the thread, which may still be using
    // mWork and mRuns.
    NWorker mWorker{*this};
};

struct EscapeCase {
    const char* label;
    std::function<void()> work;
    std::string id;
    std::string englishText;
    std::string console;
};

TEST(NThreadTest, EscapingExceptionBecomesLastErrorWithFlagAndConsoleLine)
{
    // An NWException keeps its own id and text and prints nothing. A std::exception gets the
    // system error id and the prefix "System error: ", and a value of another type gets a text
    // naming the thread; both of these also print a console line.
    const EscapeCase cases[] = {
        {"own exception", [] { throw NUtils::NWException(std::string("disk full")); },
         "NUtils_NWException_NON_TRANSLATED_ERROR", "disk full", ""},
        {"std exception", [] { throw std::runtime_error("bad cast"); }, "NUtils_NWException_SYSTEM_ERROR",
         "System error: bad cast", "Thread Worker caught std exception: bad cast\n"},
        {"anything else", [] { throw 42; }, "NUtils_NWException_NON_TRANSLATED_ERROR",
         "Unknown exception in thread Worker.", "Thread Worker caught unknown exception!\n"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The capture spans the whole life of the worker and is read after its destruction, so the
        // comparison covers what is printed up to the join.
        testing::internal::CaptureStdout();
        {
            Worker worker(c.work);
            EXPECT_FALSE(worker.mErrorFlag.load());
            worker.Resume();
            ASSERT_TRUE(WaitUntil([&] { return worker.HasEnded(); }));
            EXPECT_TRUE(worker.mErrorFlag.load());
            EXPECT_EQ(worker.GetLastError().ToString(), c.id + " : " + c.englishText);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console);
    }
}

TEST(NThreadTest, CycleTakesTheFirstRaisedErrorOnceAndLowersTheFlag)
{
    // Raises nothing, so TakeFirstError must pass over it although it was made first.
    Worker quiet([] {});
    Worker failing([] { throw NUtils::NWException(std::string("first")); });
    Worker later([] { throw NUtils::NWException(std::string("second")); });
    quiet.Resume();
    failing.Resume();
    later.Resume();
    // Waiting for all three puts both errors in place before the first take. The threads run side
    // by side, so the expected order, "first" then "second", is that in which the workers were
    // made and resumed.
    ASSERT_TRUE(WaitUntil([&] { return quiet.HasEnded() && failing.HasEnded() && later.HasEnded(); }));

    NUtils::NWException error;
    ASSERT_TRUE(NThread::TakeFirstError(error));
    EXPECT_EQ(error.ToString(), "NUtils_NWException_NON_TRANSLATED_ERROR : first");
    // Taking an error lowers the flag of its thread. That is why the next call reaches the second
    // error and the third finds none and returns false.
    EXPECT_FALSE(failing.mErrorFlag.load());
    ASSERT_TRUE(NThread::TakeFirstError(error));
    EXPECT_EQ(error.ToString(), "NUtils_NWException_NON_TRANSLATED_ERROR : second");
    EXPECT_FALSE(NThread::TakeFirstError(error));
}

TEST(NThreadTest, ListHoldsLiveThreadsInOrderAndNamesAreCut)
{
    // Threads of the process that live on between tests (the log's) come first.
    const std::vector<NThread*> before = NThread::GetThreadList();
    const std::string longName(70, 'x');
    // On the heap, so that it can be destroyed before the worker made after it, which takes an
    // entry out of the list ahead of another.
    auto first = std::make_unique<Worker>([] {}, longName.c_str());
    Worker second([] {});
    // Of the 70 characters given, the first 64 are kept.
    EXPECT_EQ(first->GetName(), std::string(64, 'x'));
    EXPECT_EQ(first->GetArgument(), 2);
    std::vector<NThread*> expected = before;
    // Neither worker has been resumed: construction alone enters a thread in the list, at its end.
    expected.insert(expected.end(), {first.get(), &second});
    EXPECT_EQ(NThread::GetThreadList(), expected);
    first.reset();
    expected = before;
    expected.push_back(&second);
    EXPECT_EQ(NThread::GetThreadList(), expected);
}

TEST(NThreadTest, ExecuteRunsOnceAfterResumeAndNeverWithoutIt)
{
    Worker resumed([] {});
    EXPECT_TRUE(resumed.mSuspended.load());
    resumed.Resume();
    // A second Resume() of an NThread does not run Execute() again, so the count below stays at 1.
    // NThreadNew differs: there it starts a new run.
    resumed.Resume();
    EXPECT_FALSE(resumed.mSuspended.load());
    ASSERT_TRUE(WaitUntil([&] { return resumed.HasEnded(); }));
    EXPECT_EQ(resumed.mRuns.load(), 1);

    // Destroying a thread that was never resumed must not wait for an Execute() that will not
    // come; the limit of one second tells a prompt end from a wait.
    const auto start = std::chrono::steady_clock::now();
    {
        Worker neverResumed([] {});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// Declared after what it looks at and before the worker: its destructor tells
// whether the thread had ended when the members began to go.
struct EndWitness {
    const std::atomic<bool>& mEnded;
    // Refers to a variable of the test, which outlives the watched object and can be read after it
    // has gone.
    bool& mEndedBeforeMembers;
    ~EndWitness() { mEndedBeforeMembers = mEnded.load(); }
};

// Waits until it is told to stop, as the log and the setup savers do.
class Looper final : public NThread {
public:
    Looper(bool& endedBeforeMembers, int& stopCalls)
        : NThread(this, 1, "Looper"), mStopCalls(stopCalls), mWitness{mReturned, endedBeforeMembers}
    {
    }
    void Execute() override
    {
        std::unique_lock<std::mutex> hold(mLock);
        mRunning = true;
        // The predicate covers a stop that came before the wait began as well as wakeups without a
        // cause.
        mWake.wait(hold, [this] { return mStop; });
        // The last thing the thread does, so the witness reads true only if the thread was joined
        // before the members went.
        mReturned = true;
    }

    std::atomic<bool> mRunning{false};

private:
    // Reached through the worker member while the object is still a Looper. From the destructor of
    // NThread the call would no longer arrive here, because the derived part is gone by then.
    void StopExecute() override
    {
        ++mStopCalls;
        {
            // The flag is set under the mutex: otherwise the notice could fall between the
            // waiter's check of mStop and its sleep, and be lost.
            const std::lock_guard<std::mutex> hold(mLock);
            mStop = true;
        }
        mWake.notify_all();
    }

    int& mStopCalls;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mStop = false;
    std::atomic<bool> mReturned{false};
    // Its place matters: after mReturned, which it reads when it goes, and before mWorker, whose
    // join must come first.
    EndWitness mWitness;
    NWorker mWorker{*this};
};

TEST(NThreadTest, TheWorkerStopsAResumedThreadAndJoinsItBeforeAnyMemberGoes)
{
    bool endedBeforeMembers = false;
    int stopCalls = 0;
    {
        Looper looper(endedBeforeMembers, stopCalls);
        looper.Resume();
        // Makes sure Execute() is under way, so that leaving the block has a running thread to
        // stop.
        ASSERT_TRUE(WaitUntil([&] { return looper.mRunning.load(); }));
    }
    EXPECT_TRUE(endedBeforeMembers);
    EXPECT_EQ(stopCalls, 1);

    // A thread never resumed is let go without running Execute().
    {
        // The witness overwrites the earlier true with false, because mReturned is set only by
        // Execute().
        Looper idle(endedBeforeMembers, stopCalls);
    }
    EXPECT_FALSE(endedBeforeMembers);
}

class Unworked final : public NThread {
public:
    Unworked() : NThread(this, 0, "Unworked") {}
    void Execute() override {}
};

class UnworkedNew final : public NThreadNew {
public:
    UnworkedNew() : NThreadNew("UnworkedNew") {}
    void Execute() override {}
};

// A class that forgot its worker has no thread to join: it must fail at once, not
// run on members that go before the thread ends.
TEST(NThreadDeathTest, ResumeWithoutAWorkerEndsTheProcess)
{
    const bool emulated = ZandorTest::SelfProgram().size() > 1;
    // The threadsafe style starts the test program anew for the dying child, while the fast style
    // only forks. Fast is chosen when SelfProgram() has more than one element.
    GTEST_FLAG_SET(death_test_style, emulated ? "fast" : "threadsafe");
    // The statement runs in a child process, and the pattern is matched against what the child
    // writes to standard error.
    EXPECT_DEATH(
        {
            Unworked thread;
            thread.Resume();
        },
        "Thread Unworked has no worker");
    EXPECT_DEATH(
        {
            UnworkedNew thread;
            thread.Resume();
        },
        "Thread UnworkedNew has no worker");
}

TEST(NThreadTest, TickFollowsTheInstalledClockAndRestartsWhenItStepsBack)
{
    auto clock = std::make_shared<NManualTickClock>(5'000'000'000);
    NTickClock::Install(clock);
    // Ticks count from a time base and not from the zero of the clock: it stands at 5 seconds, yet
    // the tick is 0.
    EXPECT_EQ(NThread::GetTickMs(), 0);
    clock->AdvanceMs(1500);
    EXPECT_EQ(NThread::GetTickMs(), 1500);

    // Less than 1 ms behind the time base: 0, and the base stays.
    clock->SetNs(g_TimePoint.load() - 999'999);
    EXPECT_EQ(NThread::GetTickMs(), 0);
    clock->SetNs(g_TimePoint.load() + 250'000'000);
    EXPECT_EQ(NThread::GetTickMs(), 250);

    // Two seconds back: the count restarts from there.
    clock->SetNs(g_TimePoint.load() - 2'000'000'000);
    EXPECT_EQ(NThread::GetTickMs(), 0);
    clock->AdvanceMs(30);
    // Counted from the new base. Against the old one the clock would still be 1970 ms behind.
    EXPECT_EQ(NThread::GetTickMs(), 30);

    NThread::ResetTimePoint();
    EXPECT_EQ(NThread::GetTickMs(), 0);
}

TEST(NThreadTest, RealTickIsSteadyMilliseconds)
{
    const int64_t before = NThread::GetTickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t elapsed = NThread::GetTickMs() - before;
    // Whole milliseconds cannot make the difference too small: from 0.9 to 30.9 ms the ticks read
    // 0 and 30. The upper limit leaves room for a busy machine.
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 1000);
}

// Counts starts, passes of its loop and orderly returns apart, so a test can tell a restart from a
// run that goes on. With mThrow set it leaves by an exception after counting the start.
class Poller final : public NThreadNew {
public:
    explicit Poller(bool throwOnStart = false) : NThreadNew("Poller"), mThrow(throwOnStart) {}
    void Execute() override
    {
        ++mStarts;
        if (mThrow) {
            throw std::runtime_error("no device");
        }
        // SleepUnlessStopped() returns false once a stop is asked for, which ends the loop and
        // lets the return be counted.
        while (SleepUnlessStopped(10)) {
            ++mPasses;
        }
        ++mReturns;
    }

    bool mThrow;
    std::atomic<int> mStarts{0};
    std::atomic<int> mPasses{0};
    std::atomic<int> mReturns{0};
    NWorker mWorker{*this};
};

TEST(NThreadNewTest, ResumeStopsJoinsAndStartsExecuteAgain)
{
    const std::vector<NThread*> before = NThread::GetThreadList();
    Poller poller;
    poller.Resume();
    ASSERT_TRUE(WaitUntil([&] { return poller.mPasses.load() > 2; }));
    poller.Resume();
    // Read without waiting: Resume() itself has joined the first run by the time it returns.
    EXPECT_EQ(poller.mReturns.load(), 1);
    // The stop raised for the first run must be lowered again, or the second would leave its loop
    // at once.
    EXPECT_FALSE(poller.mStop.load());
    ASSERT_TRUE(WaitUntil([&] { return poller.mStarts.load() == 2; }));
    // The poller is not in the list.
    EXPECT_EQ(NThread::GetThreadList(), before);
}

// Declared after what it counts and before the worker, as EndWitness.
struct ReturnWitness {
    const std::atomic<int>& mReturns;
    int& mReturnsBeforeMembers;
    ~ReturnWitness() { mReturnsBeforeMembers = mReturns.load(); }
};

class WitnessedPoller final : public NThreadNew {
public:
    explicit WitnessedPoller(int& returnsBeforeMembers)
        : NThreadNew("WitnessedPoller"), mWitness{mReturns, returnsBeforeMembers}
    {
    }
    void Execute() override
    {
        ++mStarts;
        while (SleepUnlessStopped(1000)) {
        }
        ++mReturns;
    }

    std::atomic<int> mStarts{0};

private:
    std::atomic<int> mReturns{0};
    // Sits between the counter it reads and the worker, so it records the count after the join and
    // before mReturns goes.
    ReturnWitness mWitness;
    NWorker mWorker{*this};
};

TEST(NThreadNewTest, TheWorkerRaisesStopAndJoinsBeforeAnyMemberGoes)
{
    // Neither result the test expects, so a witness that did not write would show.
    int returnsBeforeMembers = -1;
    {
        WitnessedPoller poller(returnsBeforeMembers);
        poller.Resume();
        ASSERT_TRUE(WaitUntil([&] { return poller.mStarts.load() == 1; }));
    }
    EXPECT_EQ(returnsBeforeMembers, 1);

    {
        WitnessedPoller neverStarted(returnsBeforeMembers);
    }
    EXPECT_EQ(returnsBeforeMembers, 0);
}

// Ends its own thread from inside Execute, as a cycle state that ends the cycle does:
// at once, or once the going of its owner has asked it to stop, while the worker holds
// the join.
class SelfEndingThread final : public NThread {
public:
    SelfEndingThread(bool waitForStop, std::atomic<bool>& returned)
        : NThread(this, 0, "SelfEndingThread"), mWaitForStop(waitForStop), mReturned(returned)
    {
    }
    void Execute() override
    {
        mRunning = true;
        if (mWaitForStop) {
            std::unique_lock<std::mutex> hold(mLock);
            mWake.wait(hold, [this] { return mStop; });
        }
        // Called on the very thread whose end it waits for, so it must return instead of joining
        // itself. The lock has been released by then, which leaves StopExecute() free to take it.
        WaitForEnd();
        mReturned = true;
    }

    std::atomic<bool> mRunning{false};

private:
    void StopExecute() override
    {
        {
            const std::lock_guard<std::mutex> hold(mLock);
            mStop = true;
        }
        mWake.notify_all();
    }

    const bool mWaitForStop;
    // Lives outside the object, since the test reads it after the object has been destroyed.
    std::atomic<bool>& mReturned;
    std::mutex mLock;
    std::condition_variable mWake;
    bool mStop = false;
    NWorker mWorker{*this};
};

class SelfEndingPoller final : public NThreadNew {
public:
    SelfEndingPoller(bool waitForStop, std::atomic<bool>& returned)
        : NThreadNew("SelfEndingPoller"), mWaitForStop(waitForStop), mReturned(returned)
    {
    }
    void Execute() override
    {
        mRunning = true;
        // Without mWaitForStop the condition is false before any sleep. With it, the thread sleeps
        // in spans of a minute until a stop is asked for.
        while (mWaitForStop && SleepUnlessStopped(60000)) {
        }
        Stop();
        mReturned = true;
    }

    std::atomic<bool> mRunning{false};

private:
    const bool mWaitForStop;
    std::atomic<bool>& mReturned;
    NWorker mWorker{*this};
};

struct SelfEndCase {
    const char* label;
    // Once its owner goes rather than at once.
    bool whileOwnerGoes;
};

// A thread that stops or waits for itself only asks to end: it returns from that call
// and ends, whoever joins it, and its owner goes.
template <class Thread>
void EndsItself(const SelfEndCase& selfEnd)
{
    SCOPED_TRACE(selfEnd.label);
    std::atomic<bool> returned{false};
    auto thread = std::make_unique<Thread>(selfEnd.whileOwnerGoes, returned);
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->mRunning.load(); }));
    // In this case the thread has to finish while its owner still exists. An exception out of the
    // call on itself would raise the error flag, and its text is then shown.
    if (!selfEnd.whileOwnerGoes) {
        EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
        EXPECT_FALSE(thread->mErrorFlag.load()) << thread->GetLastError().ToString();
    }
    // Shared with the lambda, so that an owner thread left detached can still store into it after
    // this function has returned.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    // The object is destroyed on a thread of its own: should the join never end, the test reports
    // a failure instead of hanging. The lambda is mutable because it resets the pointer it holds.
    std::thread owner([gone, doomed = std::move(thread)]() mutable {
        doomed.reset();
        gone->store(true);
    });
    const bool ended = WaitUntil([&] { return gone->load(); });
    EXPECT_TRUE(ended) << "the owner's going waits for a thread that waits for it";
    EXPECT_TRUE(returned.load());
    // Left stuck only when the test has failed already.
    ended ? owner.join() : owner.detach();
}

const SelfEndCase SELF_END_CASES[] = {
    {"at once, on its own", false},
    {"once its owner goes", true},
};

TEST(NThreadTest, AThreadThatWaitsForItsOwnEndReturnsAndItsOwnerGoes)
{
    for (const SelfEndCase& selfEnd : SELF_END_CASES) {
        EndsItself<SelfEndingThread>(selfEnd);
    }
}

TEST(NThreadNewTest, AThreadThatStopsItselfReturnsAndItsOwnerGoes)
{
    for (const SelfEndCase& selfEnd : SELF_END_CASES) {
        EndsItself<SelfEndingPoller>(selfEnd);
    }
}

TEST(NThreadNewTest, EscapingExceptionIsKeptInsteadOfEndingTheProcess)
{
    testing::internal::CaptureStdout();
    Poller poller(true);
    poller.Resume();
    ASSERT_TRUE(WaitUntil([&] { return poller.mErrorFlag.load(); }));
    EXPECT_EQ(poller.GetLastError().ToString(), "NUtils_NWException_SYSTEM_ERROR : System error: no device");
    // Read as soon as the flag is seen, with the poller still alive, so the console line has to be
    // out before the flag rises.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Thread Poller caught std exception: no device\n");
}

} // namespace
