#pragma once

#include "UxServerCommand_types.h"
#include "hmi/NUxInput.h"
#include "libhmi/connector/KervantaServiceTMessageConsumer.h"
#include "utils/NLogSource.h"
#include "utils/NThreadNew.h"
#include "utils/NTickCondition.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NParam;
class NUIButtonParam;

// One watch entry: who is called for a value URI, and what guards the call.
struct ObjectFunctionIndex {
    // What the setter sets, or what an output-only entry shows; it names the entry
    // when its binding takes it back.
    void* mObject = nullptr;
    // The bindings of this object that registered the URI: the entry goes with the last.
    size_t mHolders = 1;
    // The static setter bound to the object.
    std::function<void(std::string)> mSetter;
    // Whether the page offers the value as an input, and from which level; an
    // output-only entry has no setter and answers every input with what is shown.
    NUxInput mInput = NUxInput::OutputOnly();
    // Input is applied only while this parameter is enabled and the user level in
    // force reaches its required level; null: nothing to check.
    NParam* mGuard = nullptr;
    // The text the widget shows of the guard; sent back to the UX server when an
    // input is refused, so that it does not keep showing the refused value.
    std::function<std::string()> mShown;
};

// Operator input from the UX server to the parameters: the consumer of the queue
// "dataChanged". The reader thread only queues; the thread "HmiToParamBroker"
// applies the queued inputs one after another in the order they arrived, each
// through the setter that a widget registered for its URI.
//
// Repeated input to one URI is held back until 250 ms after the last one applied
// there, and a newer input replaces the one still waiting: the latest value is
// always applied. Only watched URIs are kept; anything else is dropped on arrival.
// A setter that does not return within the stall time is left to finish on its own
// thread, so that an operator question it waits for can still be answered; later
// inputs go ahead of it.
//
// Input to a value that its binding keeps output only is refused, answered with the
// value shown and logged once per URI and minute: a client that keeps writing there
// fills no log.
//
// One input is applied per pass; a pass starts the pass time after the last one
// ended, or at once when an input arrives later than that. With nothing due the
// thread sleeps until an input arrives, a held one comes due or a setter that
// outlived the stall time ends.
class HmiToParamBroker final : public NThreadNew,
                               public Kervanta::Services::Connector::KervantaServiceTMessageConsumer<UxGetSetValue> {
public:
    struct Settings {
        int64_t mThrottleMs = 250;
        int mPassMs = 10;
        int mStallMs = 1000;
        // The clock the passes are paced on; none: the steady clock. The hold-back
        // counts on the process's tick.
        std::shared_ptr<NTickClock> mPaceClock;
    };
    // The longest body taken on "dataChanged": far above the largest real input (a
    // job number, an access code, a setting), far below what would cost memory.
    static constexpr uint32_t MAX_BODY_BYTES = 64u * 1024u;
    // Input to one output-only URI is logged at most once in this time.
    static constexpr int64_t OUTPUT_ONLY_LOG_MS = 60000;

    // Built on the first call; its thread is started by the HMI start-up (Resume).
    static HmiToParamBroker* GetInstance();
    // Stops and drops the instance; the next GetInstance builds a new one. Its reset
    // in NProcessState also configures the default settings again.
    static void ResetInstance();
    // Takes effect for the instance built next.
    static void Configure(const Settings& settings);

    // The first registration of a URI is the one that is called; later ones of the
    // same URI change nothing, but one of the same object holds the entry as well,
    // until it takes it back (Unwatch). input says whether the operator may set the
    // value at all and from which level; an output-only input registers no setter.
    template <class Object, class Target>
    void WatchForEvent(const std::string& uri, Object* object, void (*setter)(Target*, std::string),
                       NUxInput input, NParam* guard = nullptr, std::function<std::string()> shown = {})
    {
        if (!input.IsOffered()) {
            WatchOutput(uri, std::move(shown), object);
            return;
        }
        ObjectFunctionIndex entry;
        entry.mObject = object;
        Target* target = object;
        entry.mSetter = [target, setter](std::string text) { setter(target, std::move(text)); };
        entry.mInput = input;
        entry.mGuard = guard;
        entry.mShown = std::move(shown);
        Watch(uri, std::move(entry));
    }
    // A value that is only shown: input to it is refused and answered with shown.
    // object: what shown reads, which names the entry for Unwatch; null for one that
    // stays for the program's life.
    void WatchOutput(const std::string& uri, std::function<std::string()> shown, const void* object = nullptr);
    // A binding of the object at the URI lets go, before the object or the binding
    // goes: once the last has let go, input to the URI is dropped on arrival, and a
    // setter of that URI still running is waited for (not any other), since it may
    // still reach what the binding bound. From within a setter of that URI the wait
    // leaves out that setter itself. Nothing without an instance.
    static void Unwatch(const std::string& uri, const void* object);

    // Every watched URI with what it takes now: output only, or input from the
    // higher of the binding's level and its guard's required level.
    std::map<std::string, NUxInput> Bindings() const;

    // A button that writes its action value into a page's command string: that text
    // on that URI is applied only while the button itself would take a press.
    void GuardCommand(const std::string& uri, NUIButtonParam* button);
    // Takes one guard of the button back before the button goes, waiting, as Unwatch
    // does, for a setter of that URI still running; nothing without an instance.
    static void UnguardCommand(const std::string& uri, const NUIButtonParam* button);

    // Waits until nothing waits and no setter runs (a hanging one included), or the
    // time is up; true when idle. Whatever the setters did is visible afterwards.
    // Without an instance there is nothing to wait for.
    static bool WaitUntilIdle(int timeoutMs);

    bool IsWatched(const std::string& uri) const;
    // Inputs waiting, held ones included.
    size_t CountWaiting() const;
    // Inputs dropped on arrival because nobody watches their URI.
    uint64_t CountIgnored() const;
    // The pace clock's reading when the thread last looked at the queue: whoever
    // moves that clock by hand waits for it and knows the thread has seen the move.
    int64_t LastLookNs() const;
    // Passes that found work, counted once the pass has ended and the next is timed.
    uint64_t CountPasses() const;
    // Unwatch and UnguardCommand calls that found a setter of their URI running and
    // began to wait for it.
    uint64_t CountUnwatchWaits() const;

    void ProcessTMessage(UxGetSetValue* value) override;
    void Execute() override;

    struct Key {
        explicit Key() = default;
    };
    HmiToParamBroker(Key, const Settings& settings);

private:
    struct Event {
        std::string mUri;
        std::string mValue;
        int64_t mNotBeforeMs;
    };
    // One input's dispatch, from the moment the broker thread takes its entry until
    // its refusal is answered or its setter has returned. Shared with whoever waits
    // for it, who may outlive the broker.
    struct Completion {
        std::mutex mLock;
        std::condition_variable mDone;
        bool mFinished = false;
    };
    struct Running {
        std::thread mThread;
        std::shared_ptr<Completion> mCompletion;
        std::string mUri;
    };

    void Watch(const std::string& uri, ObjectFunctionIndex entry);
    bool WaitIdle(int timeoutMs);
    // Sleeps until an input may be dispatched (true), or until there is something
    // else to look at: a parked setter ended, or the thread is to end (false).
    bool WaitForTurn(int64_t nextPassNs);
    void WakeForStop() override;
    // Dispatches the input at the front if it is due.
    void DispatchDue();
    // True when the input went to a setter thread, which then ends the dispatch.
    bool Apply(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& value,
               const std::shared_ptr<Completion>& dispatch);
    // A refused input: logged, and the UX server is told what the widget really shows.
    void Refuse(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& refusal);
    // Why the guard refuses input now; empty when it may be applied.
    static std::string Refusal(const NParam& guard);
    // Why the entry refuses input now: output only, below the binding's level, or
    // refused by its guard; empty when it may be applied.
    static std::string Refusal(const ObjectFunctionIndex& entry);
    // Whether a refusal of input to an output-only value is logged now: once per URI
    // and minute.
    bool LogOutputOnlyNow(const std::string& uri);
    void Run(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& value,
             const std::shared_ptr<Completion>& dispatch);
    // Marks the dispatch ended and forgets it.
    void Finish(const std::string& uri, const std::shared_ptr<Completion>& dispatch);
    // The dispatches of the URI not yet ended, but for the calling setter's own; the
    // caller holds mLock. Counts a wait when there are any.
    std::vector<std::shared_ptr<Completion>> RunningOn(const std::string& uri);
    static void AwaitEnd(const std::vector<std::shared_ptr<Completion>>& dispatches);
    // Runs change on the instance under its lock, if there is one; once change says
    // that something of the URI went, waits for the URI's dispatches still under way.
    static void TakeBack(const std::string& uri, const std::function<bool(HmiToParamBroker&)>& change);
    void ReapParked(bool all);

    const Settings mSettings;
    NLogSource mLog{"HmiToParamBroker"};
    // "HmiToParamBrokerSema": the queue, the applied times and the watch table.
    mutable std::mutex mLock;
    std::deque<Event> mQueue;
    std::map<std::string, int64_t> mLastAppliedMs;
    std::map<std::string, ObjectFunctionIndex> mWatchTable;
    std::map<std::string, std::vector<NUIButtonParam*>> mCommandGuards;
    // The dispatches under way, by URI.
    std::multimap<std::string, std::shared_ptr<Completion>> mDispatches;
    uint64_t mUnwatchWaits = 0;
    uint64_t mIgnored = 0;
    // When input to each output-only URI was last logged as refused.
    std::map<std::string, int64_t> mOutputOnlyLoggedMs;
    // Setters started and not yet joined, hanging ones included.
    size_t mRunning = 0;
    // Rung when mRunning falls, for whoever waits until nothing runs.
    std::condition_variable mIdle;
    // Setters that outlived the stall time; the broker thread alone touches them.
    std::vector<Running> mParked;
    size_t mParkedNow = 0;
    // A setter has ended since the thread last looked: a parked one may be joined.
    bool mSetterEnded = false;
    int64_t mLastLookNs = INT64_MIN;
    uint64_t mPasses = 0;
    NTickCondition mWake{mLock};
    const std::shared_ptr<NTickClock> mPace;
    // A setter still running refers to parameters, to its own completion record, to
    // the broker's log source when it fails, and, as it ends, to the broker's lock and
    // wake-up, to tell the broker thread that a parked setter may be joined. So the
    // parked setters are joined here, once the broker thread that alone touches them
    // has ended and while all of that is still there.
    NWorker mWorker{*this, [this] { ReapParked(true); }};

    static std::unique_ptr<HmiToParamBroker> mInstance;
};
