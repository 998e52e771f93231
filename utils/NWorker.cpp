#include "utils/NWorker.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The worker whose thread this is; null on every other thread.
thread_local const NWorker* tOwnWorker = nullptr;

} // namespace

NWorker::NWorker(Owner& owner, std::function<void()> afterJoin, Attached)
    : mOwner(owner), mAfterJoin(std::move(afterJoin))
{
    mOwner.AttachWorker(this);
}

NWorker::~NWorker()
{
    if (OnOwnThread()) {
        // The frames below this destructor still run on the object being destroyed.
        std::fprintf(stderr, "NWorker: an object destroyed by its own thread\n");
        std::abort();
    }
    Stop();
    mOwner.AttachWorker(nullptr);
    if (mAfterJoin) {
        mAfterJoin();
    }
}

void NWorker::Require(const NWorker* worker, const std::string& threadName)
{
    if (worker == nullptr) {
        std::fprintf(stderr, "Thread %s has no worker: its class must end with an NWorker member\n",
                     threadName.c_str());
        std::abort();
    }
}

void NWorker::Start(std::function<void()> body)
{
    const std::lock_guard<std::mutex> hold(mJoinLock);
    if (mThread.joinable()) {
        std::fprintf(stderr, "NWorker: a thread started while the previous one runs\n");
        std::abort();
    }
    mThread = std::thread([this, body = std::move(body)] {
        tOwnWorker = this;
        body();
    });
}

bool NWorker::OnOwnThread() const
{
    return tOwnWorker == this;
}

void NWorker::Stop()
{
    if (OnOwnThread()) {
        // A thread cannot wait for itself; and whoever joins it may hold the lock
        // already, waiting for this very thread to return.
        mOwner.RequestStopForJoin();
        return;
    }
    const std::lock_guard<std::mutex> hold(mJoinLock);
    if (!mThread.joinable()) {
        return;
    }
    mOwner.RequestStopForJoin();
    mThread.join();
}

void NWorker::Join()
{
    if (OnOwnThread()) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mJoinLock);
    if (mThread.joinable()) {
        mThread.join();
    }
}
