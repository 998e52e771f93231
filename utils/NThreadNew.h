#pragma once

#include "utils/NWException.h"
#include "utils/NWorker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

// Restartable worker base on a standard thread, which the subclass's worker
// (NWorker, its last member) holds. Execute() polls mStop and returns soon after it
// rises. An exception escaping Execute() is kept as the last error with the error
// flag raised, as NThread does, instead of ending the process.
//
// The worker raises mStop and joins the thread before any other member of the
// subclass goes.
class NThreadNew : public NWorker::Owner {
public:
    explicit NThreadNew(std::string name);
    NThreadNew(const NThreadNew&) = delete;
    NThreadNew& operator=(const NThreadNew&) = delete;
    virtual ~NThreadNew();

    // Stops and joins a running thread, then starts Execute() anew with mStop false.
    // Ends the process when the subclass holds no worker.
    void Resume();

    virtual void Execute() = 0;

    const std::string& GetName() const { return mName; }
    NUtils::NWException GetLastError() const;

    std::atomic<bool> mStop{false};
    std::atomic<bool> mErrorFlag{false};

protected:
    // Raises mStop and waits until Execute() has returned; mStop stays raised.
    void Stop();
    // Sleeps ms milliseconds, or less when a stop is requested; false when stopped.
    bool SleepUnlessStopped(int ms);
    void SetLastError(const NUtils::NWException& error);
    // Called once mStop is raised: a subclass whose thread waits on a condition of
    // its own wakes it here (taking that condition's mutex, so the wake-up is not
    // lost between the thread's look at mStop and its wait).
    virtual void WakeForStop() {}

private:
    void AttachWorker(NWorker* worker) override;
    void RequestStopForJoin() override;

    NWorker* mWorker = nullptr;
    std::string mName;
    mutable std::mutex mErrorLock;
    NUtils::NWException mLastError;
    std::mutex mSleepLock;
    std::condition_variable mWake;
};
