/*
 * Carries values arriving from the HMI to the setters of the widgets that watch their URIs.
 * ProcessTMessage only queues an input; the broker's thread, in Execute, waits in WaitForTurn for
 * the front input to be due, takes it in DispatchDue and starts its setter on a separate thread
 * through Apply and Run. A setter slower than the stall time is parked and joined later by
 * ReapParked. mLock guards the tables, the queue and the counts; where gInstanceLock is needed
 * too, it is taken first. Taking back a binding waits for dispatches of its URI that other threads
 * still run.
 */
#include "hmi/HmiToParamBroker.h"

#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"
#include "params/NParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIParam.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NSteadyTickClock.h"
#include "utils/NThread.h"

#include <algorithm>
#include <cstdio>
#include <exception>

std::unique_ptr<HmiToParamBroker> HmiToParamBroker::mInstance;

namespace {

std::mutex gInstanceLock;
// Read when GetInstance creates the broker, so a change reaches the next instance and not one that
// already exists.
HmiToParamBroker::Settings gSettings;

// The dispatch whose setter runs on this thread: an unbinding it makes does not wait
// for it.
thread_local const void* tOwnDispatch = nullptr;

// Before the user management, which its setters reach. With the output broker's:
// whichever reset comes first takes the link down in its order.
const NProcessState::Registrar gInputState(NProcessState::HMI, 10, "input broker", [] {
    ParamToHmiBroker::TearDownHmi();
    HmiToParamBroker::Configure(HmiToParamBroker::Settings());
});

Kervanta::Services::Connector::UxRecordCodec::Limits InputLimits()
{
    Kervanta::Services::Connector::UxRecordCodec::Limits limits;
    limits.mMaxBodyBytes = HmiToParamBroker::MAX_BODY_BYTES;
    return limits;
}

} // namespace

HmiToParamBroker* HmiToParamBroker::GetInstance()
{
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    if (!mInstance) {
        mInstance = std::make_unique<HmiToParamBroker>(Key(), gSettings);
    }
    return mInstance.get();
}

void HmiToParamBroker::ResetInstance()
{
    // The instance is moved out under the lock but destroyed after it is released. Its destructor
    // joins setter threads, and a setter that unbinds a widget needs gInstanceLock in TakeBack;
    // destroying under the lock would leave the two waiting for each other.
    std::unique_ptr<HmiToParamBroker> gone;
    {
        const std::lock_guard<std::mutex> hold(gInstanceLock);
        gone = std::move(mInstance);
    }
}

void HmiToParamBroker::Configure(const Settings& settings)
{
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    gSettings = settings;
}

// The pace clock times only the passes and falls back to the steady clock when the settings bring
// none. The throttle hold of a single URI is measured on the process tick instead.
HmiToParamBroker::HmiToParamBroker(Key, const Settings& settings)
    : NThreadNew("HmiToParamBroker"),
      Kervanta::Services::Connector::KervantaServiceTMessageConsumer<UxGetSetValue>("dataChanged", InputLimits()),
      mSettings(settings),
      mPace(settings.mPaceClock ? settings.mPaceClock : std::make_shared<NSteadyTickClock>())
{
}

// The first binding of a URI wins. A repeat by the same object only raises the holder count that
// Unwatch takes down; a binding by another object leaves the entry as it is.
void HmiToParamBroker::Watch(const std::string& uri, ObjectFunctionIndex entry)
{
    // Read before the entry is moved into the table.
    const void* object = entry.mObject;
    const std::lock_guard<std::mutex> hold(mLock);
    const auto [watched, first] = mWatchTable.try_emplace(uri, std::move(entry));
    if (!first && object != nullptr && watched->second.mObject == object) {
        ++watched->second.mHolders;
    }
}

// The entry has no setter, so Apply can start nothing for it. The shown function gives Refuse the
// value to send back when somebody writes to the URI.
void HmiToParamBroker::WatchOutput(const std::string& uri, std::function<std::string()> shown, const void* object)
{
    ObjectFunctionIndex entry;
    entry.mObject = const_cast<void*>(object);
    entry.mShown = std::move(shown);
    Watch(uri, std::move(entry));
}

void HmiToParamBroker::Unwatch(const std::string& uri, const void* object)
{
    if (object == nullptr) {
        return;
    }
    TakeBack(uri, [&uri, object](HmiToParamBroker& broker) {
        const auto watched = broker.mWatchTable.find(uri);
        // The order of the tests matters: the count falls only for the object that holds the
        // entry. From a count of 2, the first call leaves 1 and keeps the entry, the second
        // reaches 0 and erases it.
        if (watched == broker.mWatchTable.end() || watched->second.mObject != object ||
            --watched->second.mHolders > 0) {
            return false;
        }
        broker.mWatchTable.erase(watched);
        return true;
    });
}

// The change runs with both locks held, so it must not call anything that takes either. It returns
// true when something was removed that a running dispatch may have copied; false skips the wait.
void HmiToParamBroker::TakeBack(const std::string& uri, const std::function<bool(HmiToParamBroker&)>& change)
{
    std::vector<std::shared_ptr<Completion>> running;
    {
        const std::lock_guard<std::mutex> instance(gInstanceLock);
        if (!mInstance) {
            return;
        }
        HmiToParamBroker& broker = *mInstance;
        const std::lock_guard<std::mutex> hold(broker.mLock);
        if (!change(broker)) {
            return;
        }
        // A dispatch that took what went before may still reach it.
        running = broker.RunningOn(uri);
    }
    // Neither lock is held meanwhile: the setter may bind widgets of its own.
    AwaitEnd(running);
}

// The caller holds mLock. One URI can have several dispatches at once, such as a parked setter and
// the one started by a later input.
std::vector<std::shared_ptr<HmiToParamBroker::Completion>> HmiToParamBroker::RunningOn(const std::string& uri)
{
    std::vector<std::shared_ptr<Completion>> running;
    const auto [from, to] = mDispatches.equal_range(uri);
    for (auto at = from; at != to; ++at) {
        // A setter that unbinds its own widget would otherwise wait for its own end.
        if (at->second.get() != tOwnDispatch) {
            running.push_back(at->second);
        }
    }
    if (!running.empty()) {
        ++mUnwatchWaits;
    }
    return running;
}

// There is no time limit: a setter that waits for the operator holds the caller for as long. A
// dispatch that has already ended passes at once, because the flag is tested before waiting.
void HmiToParamBroker::AwaitEnd(const std::vector<std::shared_ptr<Completion>>& dispatches)
{
    for (const std::shared_ptr<Completion>& dispatch : dispatches) {
        std::unique_lock<std::mutex> wait(dispatch->mLock);
        dispatch->mDone.wait(wait, [&] { return dispatch->mFinished; });
    }
}

// Tells for each watched URI whether it takes input and from which user level. The stricter of the
// entry and its guard counts: an entry at level 1 with a guard at level 2 is reported as 2.
// Command guards are not included, since they depend on the value sent.
std::map<std::string, NUxInput> HmiToParamBroker::Bindings() const
{
    std::map<std::string, ObjectFunctionIndex> watched;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // Copied so that the guards are asked without holding mLock.
        watched = mWatchTable;
    }
    std::map<std::string, NUxInput> bindings;
    for (const auto& [uri, entry] : watched) {
        int level = entry.mInput.GetLevel();
        if (const NUIParam* ui = entry.mGuard != nullptr ? NUIParam::FromParam(entry.mGuard) : nullptr) {
            level = std::max(level, ui->GetAccessLevel());
        }
        bindings.emplace(uri, entry.mInput.IsOffered() ? NUxInput::Offered(level) : NUxInput::OutputOnly());
    }
    return bindings;
}

// The same button may be listed more than once; each call needs its own UnguardCommand.
void HmiToParamBroker::GuardCommand(const std::string& uri, NUIButtonParam* button)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mCommandGuards[uri].push_back(button);
}

// DispatchDue works on a copy of the guard list, so removing the button from the table is not
// enough: the wait in TakeBack covers a dispatch that is still asking it.
void HmiToParamBroker::UnguardCommand(const std::string& uri, const NUIButtonParam* button)
{
    TakeBack(uri, [&uri, button](HmiToParamBroker& broker) {
        const auto guards = broker.mCommandGuards.find(uri);
        if (guards == broker.mCommandGuards.end()) {
            return false;
        }
        // One guard per call: another binding of the same button may still guard it.
        std::vector<NUIButtonParam*>& list = guards->second;
        const auto guard = std::find(list.begin(), list.end(), button);
        if (guard == list.end()) {
            return false;
        }
        list.erase(guard);
        return true;
    });
}

// No instance counts as idle. The instance lock is released before waiting, since a running setter
// may need it to unbind a widget, and the broker could then never become idle.
bool HmiToParamBroker::WaitUntilIdle(int timeoutMs)
{
    HmiToParamBroker* broker;
    {
        const std::lock_guard<std::mutex> hold(gInstanceLock);
        broker = mInstance.get();
    }
    return broker == nullptr || broker->WaitIdle(timeoutMs);
}

// False when the time ran out first. A parked setter keeps the broker busy until its thread is
// joined.
bool HmiToParamBroker::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mLock);
    // The queue only empties as a dispatch starts, which counts as running until it
    // has ended: a fall of mRunning is the one moment the broker can become idle.
    return mIdle.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                          [this] { return mQueue.empty() && mRunning == 0; });
}

bool HmiToParamBroker::IsWatched(const std::string& uri) const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mWatchTable.count(uri) != 0;
}

size_t HmiToParamBroker::CountWaiting() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mQueue.size();
}

uint64_t HmiToParamBroker::CountIgnored() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mIgnored;
}

// On the pace clock, so it compares only with times from that same clock.
int64_t HmiToParamBroker::LastLookNs() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mLastLookNs;
}

uint64_t HmiToParamBroker::CountPasses() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mPasses;
}

uint64_t HmiToParamBroker::CountUnwatchWaits() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mUnwatchWaits;
}

// Runs no setter on the caller's thread. The queue holds at most one input per URI, so a fast
// sender cannot make it grow.
void HmiToParamBroker::ProcessTMessage(UxGetSetValue* value)
{
    const int64_t now = NThread::GetTickMs();
    const std::lock_guard<std::mutex> hold(mLock);
    // Whatever the sender names, only URIs a widget watches take room here.
    if (mWatchTable.count(value->uri) == 0) {
        ++mIgnored;
        return;
    }
    // A newer input replaces the one of the same URI that still waits: it goes to
    // the back, behind everything that arrived before it.
    for (auto at = mQueue.begin(); at != mQueue.end(); ++at) {
        if (at->mUri == value->uri) {
            mQueue.erase(at);
            break;
        }
    }
    int64_t notBefore = now;
    const auto last = mLastAppliedMs.find(value->uri);
    // A stored time above now means the tick restarted: nothing is held then.
    if (last != mLastAppliedMs.end() && now >= last->second && now - last->second <= mSettings.mThrottleMs) {
        // With a throttle of 100 ms and the last dispatch at 1000, an input at 1050 or at 1100 is
        // held until 1101, while one at 1101 goes without a hold.
        notBefore = last->second + mSettings.mThrottleMs + 1;
    }
    mQueue.push_back(Event{value->uri, value->valueString, notBefore});
    mWake.NotifyAll();
}

// mStop has to be set before this call. Taking mLock closes the gap between the test of mStop in
// WaitForTurn and its wait, where a notification would be lost.
void HmiToParamBroker::WakeForStop()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mWake.NotifyAll();
}

// True when the front input is due and the pass time has come; false on a stop or when a setter
// has ended, so that Execute gets to join parked threads. Every wake starts the tests over,
// because the front input may have been replaced meanwhile.
bool HmiToParamBroker::WaitForTurn(int64_t nextPassNs)
{
    std::unique_lock<std::mutex> hold(mLock);
    for (;;) {
        mLastLookNs = mPace->NowNs();
        if (mStop.load() || mSetterEnded) {
            mSetterEnded = false;
            return false;
        }
        if (mQueue.empty()) {
            // Without a time limit: a new input, the end of a setter or WakeForStop ends it.
            mWake.Wait(hold);
            continue;
        }
        const int64_t nowMs = NThread::GetTickMs();
        // Only the front is looked at, which keeps arrival order even when a later input is
        // already due.
        if (mQueue.front().mNotBeforeMs > nowMs) {
            // The tick counts whole milliseconds: after this long it has reached the time.
            const std::shared_ptr<NTickClock> tick = NTickClock::Get();
            mWake.WaitUntil(hold, *tick, tick->NowNs() + (mQueue.front().mNotBeforeMs - nowMs) * 1000000);
        } else if (mPace->NowNs() < nextPassNs) {
            mWake.WaitUntil(hold, *mPace, nextPassNs);
        } else {
            return true;
        }
    }
}

void HmiToParamBroker::Execute()
{
    // The first input goes at once; each later one a pass after the one before it.
    int64_t nextPassNs = INT64_MIN;
    while (!mStop.load()) {
        try {
            if (WaitForTurn(nextPassNs)) {
                DispatchDue();
                // Counted from the end of the dispatch, not its start: with a pass of 50 ms, a
                // setter that took 30 ms puts 80 ms between two starts. The cast keeps the
                // multiplication in 64 bits.
                nextPassNs = mPace->NowNs() + static_cast<int64_t>(mSettings.mPassMs) * 1000000;
                const std::lock_guard<std::mutex> hold(mLock);
                ++mPasses;
            }
            // Also reached after a false turn, which is how a parked thread is joined while no
            // input waits.
            ReapParked(false);
        } catch (const std::exception& caught) {
            std::printf("HmiToParamBroker::Execute exception: %s\n", caught.what());
        }
    }
}

// Takes at most one input that is still watched. One whose binding went away while it waited is
// dropped and the next is tried, so it costs no pass.
void HmiToParamBroker::DispatchDue()
{
    for (;;) {
        Event event;
        ObjectFunctionIndex entry;
        std::vector<NUIButtonParam*> buttons;
        std::shared_ptr<Completion> dispatch;
        {
            const std::lock_guard<std::mutex> hold(mLock);
            const int64_t now = NThread::GetTickMs();
            // Strictly in arrival order: a held input keeps the ones behind it waiting.
            if (mQueue.empty() || mQueue.front().mNotBeforeMs > now) {
                return;
            }
            event = std::move(mQueue.front());
            mQueue.pop_front();
            ++mRunning;
            const auto watched = mWatchTable.find(event.mUri);
            if (watched == mWatchTable.end()) {
                --mRunning;
                // Dropping the input may have emptied the queue, and no dispatch follows that
                // would wake WaitIdle.
                mIdle.notify_all();
                continue;
            }
            // Copied so that the guards and the setter run without mLock; a setter that binds or
            // unbinds widgets needs it.
            entry = watched->second;
            const auto guards = mCommandGuards.find(event.mUri);
            if (guards != mCommandGuards.end()) {
                buttons = guards->second;
            }
            // From here on an unbinding of this URI waits until the dispatch has ended.
            dispatch = std::make_shared<Completion>();
            mDispatches.emplace(event.mUri, dispatch);
            // Set before the checks, so a refused input starts the throttle time too.
            mLastAppliedMs[event.mUri] = now;
        }
        // A setter thread ends its dispatch itself; otherwise it ends here, whatever
        // the refusal or the start of the setter throws.
        struct Ending {
            HmiToParamBroker& mBroker;
            const Event& mEvent;
            const std::shared_ptr<Completion>& mDispatch;
            bool mHandedOver = false;
            ~Ending()
            {
                if (!mHandedOver) {
                    mBroker.Finish(mEvent.mUri, mDispatch);
                }
            }
        } ending{*this, event, dispatch};
        std::string refusal;
        for (NUIButtonParam* button : buttons) {
            // Only a button whose action value is the one sent has a say, so a disabled button
            // blocks its own command and not the others on the URI. The first refusal is kept.
            if (refusal.empty() && button->GetActionValue() == event.mValue) {
                refusal = Refusal(*button);
                if (!refusal.empty()) {
                    refusal = "the button " + button->GetName() + " refuses: " + refusal;
                }
            }
        }
        if (!refusal.empty()) {
            Refuse(entry, event.mUri, refusal);
        } else {
            ending.mHandedOver = Apply(entry, event.mUri, event.mValue, dispatch);
        }
        {
            // A setter still running counts until it is joined.
            const std::lock_guard<std::mutex> hold(mLock);
            --mRunning;
            // Run leaves mParkedNow at 1 for a parked setter. The running count then goes from 1
            // to 0 and back to 1 under one lock, so no waiter sees the broker idle; ReapParked
            // takes the 1 off later.
            mRunning += mParkedNow;
            mParkedNow = 0;
            mIdle.notify_all();
        }
        // One input per pass.
        return;
    }
}

// An empty text means allowed. A parameter without a UI side restricts nothing, and the user
// management is asked only for levels above BASE.
std::string HmiToParamBroker::Refusal(const NParam& guard)
{
    const NUIParam* ui = NUIParam::FromParam(&guard);
    if (ui == nullptr) {
        return {};
    }
    if (!ui->IsEnabled()) {
        return "the widget is disabled";
    }
    const int level = ui->GetAccessLevel();
    if (level > NUserManagement::BASE && !NUserManagement::GetInstance()->IsLevelAllowed(level)) {
        return "it needs user level " + std::to_string(level) + ", the current level is " +
               std::to_string(NUserManagement::GetInstance()->GetCurrentLevel());
    }
    return {};
}

// The entry's own rules come first and the guard last, so a guard can add a restriction but not
// lift one.
std::string HmiToParamBroker::Refusal(const ObjectFunctionIndex& entry)
{
    if (!entry.mInput.IsOffered()) {
        return "it is output only";
    }
    const int level = entry.mInput.GetLevel();
    if (level > NUserManagement::BASE && !NUserManagement::GetInstance()->IsLevelAllowed(level)) {
        return "it needs user level " + std::to_string(level) + ", the current level is " +
               std::to_string(NUserManagement::GetInstance()->GetCurrentLevel());
    }
    return entry.mGuard != nullptr ? Refusal(*entry.mGuard) : std::string();
}

// Limits the log to one line per URI and interval. The stored time moves only when a line is
// logged, so a steady stream of writes still shows up once per interval.
bool HmiToParamBroker::LogOutputOnlyNow(const std::string& uri)
{
    const int64_t now = NThread::GetTickMs();
    const std::lock_guard<std::mutex> hold(mLock);
    const auto [last, first] = mOutputOnlyLoggedMs.emplace(uri, now);
    // A stored time above now means the tick restarted: logged again then.
    if (first || now < last->second || now - last->second >= OUTPUT_ONLY_LOG_MS) {
        last->second = now;
        return true;
    }
    return false;
}

// True when a setter thread has taken over the dispatch and will finish it; on false the caller's
// Ending does. An entry without object or setter does nothing and is not reported as refused.
bool HmiToParamBroker::Apply(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& value,
                             const std::shared_ptr<Completion>& dispatch)
{
    const std::string refusal = Refusal(entry);
    if (!refusal.empty()) {
        Refuse(entry, uri, refusal);
        return false;
    }
    if (entry.mObject == nullptr || !entry.mSetter) {
        return false;
    }
    std::printf("Calling function for %s at %lld\n", uri.c_str(), static_cast<long long>(NThread::GetTickMs()));
    // Flushed at once: a setter that waits for the operator may be the last thing
    // this program prints before it is stopped.
    std::fflush(stdout);
    Run(entry, uri, value, dispatch);
    return true;
}

void HmiToParamBroker::Refuse(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& refusal)
{
    // The value itself stays out of the log: it may be an access code.
    if (entry.mInput.IsOffered() || LogOutputOnlyNow(uri)) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Input for %s refused: %s", uri.c_str(), refusal.c_str());
    }
    const auto out = ParamToHmiBroker::GetInstance();
    if (entry.mShown && out) {
        // The HMI may already display the value it sent; this publishes what the widget shows
        // instead.
        out->PublishEvent(uri, entry.mShown());
    }
}

// Wakes the waiters first and removes the dispatch afterwards, never holding both locks at once.
// An unbinding that comes in between finds a finished dispatch and does not wait.
void HmiToParamBroker::Finish(const std::string& uri, const std::shared_ptr<Completion>& dispatch)
{
    {
        const std::lock_guard<std::mutex> hold(dispatch->mLock);
        dispatch->mFinished = true;
        dispatch->mDone.notify_all();
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const auto [from, to] = mDispatches.equal_range(uri);
    for (auto at = from; at != to; ++at) {
        // Compared by pointer, because another dispatch of the same URI may still run.
        if (at->second == dispatch) {
            mDispatches.erase(at);
            break;
        }
    }
}

// Waits up to the stall time for the setter, so quick setters take effect strictly one after
// another while a slow one cannot block later input.
void HmiToParamBroker::Run(const ObjectFunctionIndex& entry, const std::string& uri, const std::string& value,
                           const std::shared_ptr<Completion>& dispatch)
{
    NLogSource* log = &mLog;
    // The broker outlives every setter thread: its destructor joins the parked ones.
    std::thread setter([this, setter = entry.mSetter, dispatch, uri, value, log]() mutable {
        tOwnDispatch = dispatch.get();
        try {
            setter(std::move(value));
        } catch (const std::exception& caught) {
            NLog::Log(log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Setter for %s failed: %s", uri.c_str(), caught.what());
        } catch (...) {
            NLog::Log(log, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Setter for %s failed", uri.c_str());
        }
        tOwnDispatch = nullptr;
        Finish(uri, dispatch);
        const std::lock_guard<std::mutex> hold(mLock);
        // Lets WaitForTurn return even with an empty queue, so that the thread gets joined if it
        // was parked.
        mSetterEnded = true;
        mWake.NotifyAll();
    });
    bool finished;
    {
        std::unique_lock<std::mutex> wait(dispatch->mLock);
        finished = dispatch->mDone.wait_for(wait, std::chrono::milliseconds(mSettings.mStallMs),
                                            [&] { return dispatch->mFinished; });
    }
    if (finished) {
        // Short, as the setter itself has returned. The thread may still need mLock for its last
        // steps, so the join must not happen with that lock held.
        setter.join();
        return;
    }
    NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Setter for %s still runs after %d ms; later input goes ahead",
              uri.c_str(), mSettings.mStallMs);
    mParked.push_back(Running{std::move(setter), dispatch, uri});
    ++mParkedNow;
}

// With all set, it joins setters that still run as well and waits for them without limit.
void HmiToParamBroker::ReapParked(bool all)
{
    for (auto at = mParked.begin(); at != mParked.end();) {
        bool finished;
        {
            const std::lock_guard<std::mutex> hold(at->mCompletion->mLock);
            finished = at->mCompletion->mFinished;
        }
        if (finished || all) {
            // Joined before mLock is taken: the ending thread takes that lock after it has set its
            // finished flag, and holding it here would block both.
            at->mThread.join();
            at = mParked.erase(at);
            const std::lock_guard<std::mutex> hold(mLock);
            // Takes off the count that DispatchDue carried over when the setter was parked.
            --mRunning;
            mIdle.notify_all();
        } else {
            ++at;
        }
    }
}
