/*
 * Checks in which order an observable calls its observers, and what happens when the list or the
 * changed flag is altered from inside such a call. The fixture's recorders append their names to
 * one shared journal, so comparing it with an expected list shows order, gaps and repeats at once.
 * A recorder can carry an action that runs within its own call, which is how a test gets into the
 * middle of a pass. The last test does without the fixture and lets two threads work on one
 * observable.
 */
#include "utils/NObservable.h"
#include "utils/NObserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every call into a shared journal and may run an action during its call.
class Recorder : public NObserver {
public:
    Recorder(std::string name, std::vector<std::string>& journal) : mName(std::move(name)), mJournal(journal) {}
    void UpdateObserver(NObservable* source, void* hint) override
    {
        mJournal.push_back(mName);
        mLastSource = source;
        mLastHint = hint;
        if (mAction) {
            auto action = mAction;
            // Cleared before the call, because the action may notify again and re-enter this
            // method; an action still set would then start itself over and over. The local copy is
            // what runs.
            mAction = nullptr; // once
            action();
        }
    }
    std::string mName;
    std::vector<std::string>& mJournal;
    std::function<void()> mAction;
    NObservable* mLastSource = nullptr;
    void* mLastHint = nullptr;
};

struct ObservableFixture : testing::Test {
    void Change()
    {
        subject.mChanged = true;
        subject.NotifyObservers();
    }
    NObservable subject;
    std::vector<std::string> journal;
    // The recorders keep a reference to the journal, which is declared above them and so is built
    // before them and outlives them.
    Recorder a{"a", journal};
    Recorder b{"b", journal};
    Recorder c{"c", journal};
};

TEST_F(ObservableFixture, NotifiesInRegistrationOrderOnlyWhenChanged)
{
    subject.AddObserver(&b);
    subject.AddObserver(&a);
    subject.AddObserver(&b); // a duplicate is ignored

    subject.NotifyObservers();
    EXPECT_TRUE(journal.empty());

    subject.mChanged = true;
    subject.mChanged = true; // two changes merge into one notification
    subject.NotifyObservers();
    EXPECT_EQ(journal, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(subject.mChanged);
    EXPECT_EQ(a.mLastSource, &subject);
    EXPECT_EQ(a.mLastHint, nullptr);
}

TEST_F(ObservableFixture, HintAndForeignSourceAreHandedOn)
{
    subject.AddObserver(&a);
    int hint = 0;
    NObservable other;
    subject.mChanged = true;
    subject.NotifyObservers(&hint);
    EXPECT_EQ(a.mLastHint, &hint);
    subject.mChanged = true;
    // The source handed on is the argument, but the flag that lets the pass happen is still that
    // of subject: other was never marked as changed.
    subject.NotifyObservers(&other, nullptr);
    EXPECT_EQ(a.mLastSource, &other);
}

TEST_F(ObservableFixture, ChangeDuringNotificationNotifiesAgainAtOnce)
{
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    a.mAction = [this] { Change(); };
    Change();
    // a's nested notification reaches a and b before the outer pass goes on to b.
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST_F(ObservableFixture, ObserverRemovingItselfMakesThePassSkipTheNextOne)
{
    subject.AddObserver(&a);
    subject.AddObserver(&b);
    subject.AddObserver(&c);
    a.mAction = [this] { subject.RemoveObserver(&a); };
    Change();
    // The pass behaves as one that goes by position: a at 0 removes itself, b moves from 1 to 0,
    // and the pass goes on at 1, where c now stands. The second change shows that b was only
    // skipped, not lost.
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "c"}));
    journal.clear();
    Change();
    EXPECT_EQ(journal, (std::vector<std::string>{"b", "c"}));
}

TEST_F(ObservableFixture, ObserverAddedDuringPassIsCalledInSamePass)
{
    subject.AddObserver(&a);
    a.mAction = [this] { subject.AddObserver(&b); };
    Change();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ObservableFixture, RemovingUnknownObserverChangesNothing)
{
    subject.AddObserver(&a);
    subject.RemoveObserver(&b);
    EXPECT_EQ(subject.CountObservers(), 1);
    Change();
    EXPECT_EQ(journal, (std::vector<std::string>{"a"}));
}

// One thread keeps notifying while another registers and removes observers: the
// list is never read while it changes, and every observer that stays is called.
TEST(ObservableAcrossThreads, ObserversMayComeAndGoWhileAnotherThreadNotifies)
{
    struct Counter : NObserver {
        void UpdateObserver(NObservable*, void*) override { ++mCalls; }
        std::atomic<int> mCalls{0};
    };
    NObservable subject;
    Counter stays;
    // Counter holds an atomic and can be neither copied nor moved, so the vector gets its full
    // size here and must not grow.
    std::vector<Counter> passing(8);
    subject.AddObserver(&stays);
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done.load()) {
            subject.mChanged = true;
            subject.NotifyObservers();
        }
    });
    for (int round = 0; round < 200; ++round) {
        for (Counter& counter : passing) {
            subject.AddObserver(&counter);
        }
        for (Counter& counter : passing) {
            subject.RemoveObserver(&counter);
        }
    }
    // Read after the last removal, so the loop below ends only on a further call. If the staying
    // observer had been lost from the list, the test would hang here.
    const int before = stays.mCalls.load();
    while (stays.mCalls.load() == before) {
        std::this_thread::yield();
    }
    done = true;
    notifier.join();
    EXPECT_EQ(subject.CountObservers(), 1);
}

} // namespace
