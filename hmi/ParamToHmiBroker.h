#pragma once

#include "utils/NLogSource.h"
#include "utils/NThreadNew.h"
#include "utils/NTickCondition.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Kervanta {
namespace Services {
namespace Ventrel {
class UxConnector;
}
} // namespace Services
} // namespace Kervanta

// Shown values from the program to the UX server: any thread queues (URI, text);
// the thread "ParamToHmiBroker" sends one pair per pass with the connector's
// set-value operation. A pass starts the pass time after the last send ended, or
// at once when a pair arrives later than that; with nothing to send the thread
// sleeps until a pair is queued. A URI keeps at most one pending value, its latest, in the
// place it was first queued.
//
// The queue's lock is never held while a send is under way, so a stalled broker
// link never blocks a thread that changes a shown parameter. A send that fails
// while the link is down stays at the front and is sent once the connector has
// built the link again; one that fails on a working link is logged and dropped.
class ParamToHmiBroker final : public NThreadNew {
public:
    struct Settings {
        // Create waits this long on its caller's thread when it builds the instance.
        int mStartDelayMs = 1000;
        int mPassMs = 10;
        // The clock the passes are paced on; none: the steady clock.
        std::shared_ptr<NTickClock> mPaceClock;
    };
    using Sender = std::function<void(const std::string& uri, const std::string& value)>;
    using LinkCheck = std::function<bool()>;

    // Builds the instance for whoever starts the HMI and says so here: the system's
    // start-up, a test's rig, a benchmark. An instance already there is the one given.
    // Its thread starts with Resume.
    static std::shared_ptr<ParamToHmiBroker> Create();
    // The instance Create built, or null: there is none before the HMI's start-up and
    // none after a reset, and a caller that comes late (a page's thread that shows a
    // value while the HMI goes down) drops what it would have shown, rather than have
    // a broker built for it that nobody takes down again.
    // Shared with the caller: a thread that publishes while the instance is reset keeps
    // the one it holds until its call returns, instead of queueing into a freed one.
    static std::shared_ptr<ParamToHmiBroker> GetInstance();
    // Stops the instance's thread here; a caller that still holds it frees it.
    static void ResetInstance();
    static void Configure(const Settings& settings);

    // Takes the HMI's link down in the one order that leaves no thread reaching what
    // is gone: this broker first (its thread sends through the connector), then the
    // connector (its reader hands input to the input broker), then the input broker,
    // whose end joins every setter it started. The system's end, the HMI floor's reset
    // and whoever else owns a connector go through here. The connector may be null.
    static void TearDownHmi(std::unique_ptr<Kervanta::Services::Ventrel::UxConnector>& connector);
    // The same without a connector of the caller's.
    static void TearDownHmi();

    // Queues the pair, or replaces the pending value of the same URI.
    void PublishEvent(std::string uri, std::string value);
    // Queues the latest value of every URI ever published once more: a UX server
    // that came back with the broker knows only the pages as they were built.
    void PublishEveryValueAgain();
    // From then on the queue drains through the connector (not owned).
    void SetConnector(Kervanta::Services::Ventrel::UxConnector* connector);
    // The same with any sender; the link check tells a dead link from a refusal.
    void SetSender(Sender sender, LinkCheck linkUp);

    size_t CountPending() const;
    uint64_t CountSent() const;
    // The pace clock's reading when the thread last looked at the queue: whoever
    // moves that clock by hand waits for it and knows the thread has seen the move.
    int64_t LastLookNs() const;
    // Passes that found work, counted once the pass has ended and the next is timed.
    uint64_t CountPasses() const;

    void Execute() override;

    struct Key {
        explicit Key() = default;
    };
    ParamToHmiBroker(Key, const Settings& settings);

private:
    // One send; false when nothing was ready to be sent.
    bool SendFront();
    // Sleeps until a pair may be sent (true) or the thread is to end (false).
    bool WaitForTurn(int64_t nextPassNs);
    void WakeForStop() override;

    const Settings mSettings;
    NLogSource mLog{"ParamToHmiBroker"};
    // "ParamToHmiBrokerSema": the queue and the sender.
    mutable std::mutex mLock;
    std::deque<std::pair<std::string, std::string>> mQueue;
    // The latest value published on each URI.
    std::map<std::string, std::string> mLatest;
    Sender mSender;
    LinkCheck mLinkUp;
    uint64_t mSent = 0;
    int64_t mLastLookNs = INT64_MIN;
    uint64_t mPasses = 0;
    NTickCondition mWake{mLock};
    const std::shared_ptr<NTickClock> mPace;
    // The broker thread alone: whether the last send failed on a dead link.
    bool mFailing = false;
    NWorker mWorker{*this};

    static std::shared_ptr<ParamToHmiBroker> mInstance;
};
