#include "dcs/NDcsPeerWatch.h"

#include "dcs/NDcsIo.h"
#include "utils/NStreamLock.h"
#include "utils/NThread.h"

NDcsPeerWatch::NDcsPeerWatch(std::shared_ptr<NUtils::NInputStream> input,
                             std::shared_ptr<NUtils::NOutputStream> output)
    : mInput(std::move(input)), mOutput(std::move(output)), mLastMs(NThread::GetTickMs())
{
    NDcsIo::AttachToStream(*mInput, this);
    const NUtils::NStreamLock hold(*mOutput);
    mOutput->AddObserver(this);
    mOutput->mNotifyOnWrite = true;
}

NDcsPeerWatch::~NDcsPeerWatch()
{
    // Under each stream's lock: a write in progress has told this watch before it goes.
    NDcsIo::DetachFromStream(*mInput, this);
    NDcsIo::DetachFromStream(*mOutput, this);
}

void NDcsPeerWatch::UpdateObserver(NObservable* source, void*)
{
    const bool toPeer = source == static_cast<NObservable*>(mOutput.get());
    const bool frameFromPeer = source == static_cast<NObservable*>(mInput.get()) && NDcsIo::IsFrameEndNotice(*mInput);
    if (toPeer || frameFromPeer) {
        mLastMs.store(NThread::GetTickMs());
    }
}

int64_t NDcsPeerWatch::QuietMs() const
{
    return NThread::GetTickMs() - mLastMs.load();
}
