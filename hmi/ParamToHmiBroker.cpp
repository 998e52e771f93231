/*
 * Sends shown values to the UX server from one worker thread, so that publishers only queue and
 * need not wait for a send. PublishEvent keeps one pending value for each URI; Execute waits for
 * its turn, sends the front pair and pauses for the configured pass time. A value that fails while
 * the link is down is queued again, and PublishEveryValueAgain requeues the latest value of each
 * known URI. One mutex guards the queue, the sender and the counters, another the single instance
 * and its settings.
 */
#include "hmi/ParamToHmiBroker.h"

#include "hmi/HmiToParamBroker.h"
#include "libhmi/connector/UxConnector.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NSteadyTickClock.h"
#include "utils/NThread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <set>
#include <thread>

std::shared_ptr<ParamToHmiBroker> ParamToHmiBroker::mInstance;

namespace {

std::mutex gInstanceLock;
ParamToHmiBroker::Settings gSettings;

// With the input broker's: whichever reset comes first takes the link down in its order.
const NProcessState::Registrar gOutputState(NProcessState::HMI, 0, "output broker", [] {
    ParamToHmiBroker::TearDownHmi();
    // The settings go back to their defaults too, so that nothing configured earlier reaches the
    // next instance.
    ParamToHmiBroker::Configure(ParamToHmiBroker::Settings());
});

const std::string kScheme = "amqp://";

} // namespace

std::shared_ptr<ParamToHmiBroker> ParamToHmiBroker::Create()
{
    std::shared_ptr<ParamToHmiBroker> made;
    int delayMs = 0;
    {
        const std::lock_guard<std::mutex> hold(gInstanceLock);
        // A later caller gets the existing instance at once; only the call that made it sleeps.
        if (mInstance) {
            return mInstance;
        }
        mInstance = std::make_shared<ParamToHmiBroker>(Key(), gSettings);
        made = mInstance;
        delayMs = gSettings.mStartDelayMs;
    }
    // Outside the lock: a thread that shows a value meanwhile queues it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return made;
}

std::shared_ptr<ParamToHmiBroker> ParamToHmiBroker::GetInstance()
{
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    return mInstance;
}

void ParamToHmiBroker::ResetInstance()
{
    std::shared_ptr<ParamToHmiBroker> gone;
    {
        const std::lock_guard<std::mutex> hold(gInstanceLock);
        // Moved out under the lock but stopped after it: GetInstance returns null from here on and
        // is not blocked while the worker ends.
        gone = std::move(mInstance);
    }
    // The thread ends on the resetting thread, whoever lets go of the instance last.
    if (gone) {
        gone->mWorker.Stop();
    }
}

void ParamToHmiBroker::Configure(const Settings& settings)
{
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    gSettings = settings;
}

void ParamToHmiBroker::TearDownHmi(std::unique_ptr<Kervanta::Services::Ventrel::UxConnector>& connector)
{
    // It sends outside its lock: only a stopped broker is sure to be out of the connector.
    ResetInstance();
    if (connector) {
        // The handler reaches whoever built the connector, which may go next.
        connector->SetReconnectHandler(nullptr);
        connector.reset();
    }
    // A setter still running that shows a value now finds no output broker and drops it.
    HmiToParamBroker::ResetInstance();
}

void ParamToHmiBroker::TearDownHmi()
{
    // An empty pointer skips the connector step and keeps the two broker resets in the same order.
    std::unique_ptr<Kervanta::Services::Ventrel::UxConnector> none;
    TearDownHmi(none);
}

ParamToHmiBroker::ParamToHmiBroker(Key, const Settings& settings)
    : NThreadNew("ParamToHmiBroker"),
      mSettings(settings),
      mPace(settings.mPaceClock ? settings.mPaceClock : std::make_shared<NSteadyTickClock>())
{
}

// With A=1 and B=2 waiting, publishing A=3 leaves A=3, B=2: the newest value takes the old one's
// place in the queue, and A=1 is not sent.
void ParamToHmiBroker::PublishEvent(std::string uri, std::string value)
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Kept after the value has been sent, for PublishEveryValueAgain.
    mLatest[uri] = value;
    for (auto& pending : mQueue) {
        if (pending.first == uri) {
            std::printf("%lld Override update for :%s\n", static_cast<long long>(NThread::GetTickMs()), uri.c_str());
            // No wake is needed: the queue was not empty, so the worker is not waiting for an
            // entry.
            pending.second = std::move(value);
            return;
        }
    }
    mQueue.emplace_back(std::move(uri), std::move(value));
    mWake.NotifyAll();
}

void ParamToHmiBroker::PublishEveryValueAgain()
{
    const std::lock_guard<std::mutex> hold(mLock);
    // A URI still waiting holds its latest value already.
    std::set<std::string> pending;
    for (const auto& queued : mQueue) {
        pending.insert(queued.first);
    }
    // With A waiting and A, B and C known, only B and C are appended, behind what already waits.
    for (const auto& latest : mLatest) {
        if (pending.count(latest.first) == 0) {
            mQueue.emplace_back(latest.first, latest.second);
        }
    }
    mWake.NotifyAll();
}

void ParamToHmiBroker::SetConnector(Kervanta::Services::Ventrel::UxConnector* connector)
{
    using Kervanta::Services::Ventrel::UxConnector;
    // Both functions hold the bare pointer, so the connector must outlive the worker's use of it;
    // TearDownHmi stops the broker before it resets the connector.
    SetSender([connector](const std::string& uri,
                          const std::string& value) { UxConnector::StaticSetValue(connector, uri, value); },
              [connector] { return connector->service.IsLinkUp(); });
}

void ParamToHmiBroker::SetSender(Sender sender, LinkCheck linkUp)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mSender = std::move(sender);
    mLinkUp = std::move(linkUp);
    // Values may have been queued before there was a sender, and the worker waits until one is
    // set.
    mWake.NotifyAll();
}

size_t ParamToHmiBroker::CountPending() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mQueue.size();
}

uint64_t ParamToHmiBroker::CountSent() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mSent;
}

int64_t ParamToHmiBroker::LastLookNs() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mLastLookNs;
}

uint64_t ParamToHmiBroker::CountPasses() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mPasses;
}

void ParamToHmiBroker::WakeForStop()
{
    // The worker checks mStop and starts to wait under this lock, so the wake cannot fall between
    // the two and be lost.
    const std::lock_guard<std::mutex> hold(mLock);
    mWake.NotifyAll();
}

// Returns true once an entry, a sender and the pass time have all come, false on a stop. After a
// wake all conditions are looked at again, so a wake without cause does no harm.
bool ParamToHmiBroker::WaitForTurn(int64_t nextPassNs)
{
    std::unique_lock<std::mutex> hold(mLock);
    for (;;) {
        mLastLookNs = mPace->NowNs();
        // Checked before the queue, so a stop leaves waiting values unsent instead of delaying the
        // end of the thread.
        if (mStop.load()) {
            return false;
        }
        if (mQueue.empty() || !mSender) {
            mWake.Wait(hold);
        } else if (mPace->NowNs() < nextPassNs) {
            mWake.WaitUntil(hold, *mPace, nextPassNs);
        } else {
            return true;
        }
    }
}

void ParamToHmiBroker::Execute()
{
    // The first pair goes out at once; each later one a pass after the send before it.
    int64_t nextPassNs = INT64_MIN;
    while (WaitForTurn(nextPassNs)) {
        // SendFront deals with a failing sender itself; this keeps the thread alive when something
        // else throws, such as the link check.
        try {
            SendFront();
        } catch (const std::exception& caught) {
            std::printf("ParamToHmiBroker::Execute exception: %s\n", caught.what());
        }
        // Counted from the end of the send: with mPassMs at 50, a send that ends at 200 ms allows
        // the next at 250 ms. It applies to failed sends too, so a broken link is tried once a
        // pass. The cast makes the product 64 bits wide.
        nextPassNs = mPace->NowNs() + static_cast<int64_t>(mSettings.mPassMs) * 1000000;
        {
            const std::lock_guard<std::mutex> hold(mLock);
            ++mPasses;
        }
    }
}

// Takes the pair and the sender under the lock and sends without it, so that values can be queued
// during a slow send. True means an entry was taken, not that it arrived.
bool ParamToHmiBroker::SendFront()
{
    std::string uri;
    std::string value;
    Sender sender;
    LinkCheck linkUp;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // Looked at again, because the lock was free since WaitForTurn and the sender may have
        // been replaced by an empty one.
        if (mQueue.empty() || !mSender) {
            return false;
        }
        uri = mQueue.front().first;
        value = mQueue.front().second;
        mQueue.pop_front();
        sender = mSender;
        linkUp = mLinkUp;
    }
    const std::string address = uri.find(kScheme) == std::string::npos ? kScheme + uri : uri;
    try {
        sender(address, value);
    } catch (const std::exception& caught) {
        // Only a link reported down keeps the value. Otherwise it is dropped, so that a value the
        // sender refuses cannot hold up those behind it.
        if (linkUp && !linkUp()) {
            // Logs the first failure of an outage, not one for each pass.
            if (!mFailing) {
                NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Send of %s failed, kept until the link is back: %s",
                          address.c_str(), caught.what());
            }
            mFailing = true;
            const std::lock_guard<std::mutex> hold(mLock);
            // A newer value queued meanwhile is the one to send; else this one goes again first.
            for (const auto& pending : mQueue) {
                if (pending.first == uri) {
                    return true;
                }
            }
            mQueue.emplace_front(std::move(uri), std::move(value));
            return true;
        }
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Send of %s failed, the value is lost: %s", address.c_str(),
                  caught.what());
        return true;
    }
    if (mFailing) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_3, "Sending again after a failed link");
        mFailing = false;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    ++mSent;
    return true;
}
