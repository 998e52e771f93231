#include "utils/NWorker.h"

#include <cstdio>
#include <cstdlib>

NWorker::NWorker(Owner& owner, std::function<void()> afterJoin, Attached)
    : mOwner(owner), mAfterJoin(std::move(afterJoin))
{
    mOwner.AttachWorker(this);
}

NWorker::~NWorker()
{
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
    mThread = std::thread(std::move(body));
}

void NWorker::Stop()
{
    const std::lock_guard<std::mutex> hold(mJoinLock);
    if (!mThread.joinable()) {
        return;
    }
    mOwner.RequestStopForJoin();
    mThread.join();
}

void NWorker::Join()
{
    const std::lock_guard<std::mutex> hold(mJoinLock);
    if (mThread.joinable()) {
        mThread.join();
    }
}
