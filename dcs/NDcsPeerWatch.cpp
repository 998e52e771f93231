#include "dcs/NDcsPeerWatch.h"

#include "dcs/NDcsIo.h"
#include "dcs/NDcsPacket.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

NDcsPeerWatch::NDcsPeerWatch() : mLastMs(NThread::GetTickMs())
{
}

void NDcsPeerWatch::NoteCheckedFrame()
{
    mLastMs.store(NThread::GetTickMs());
}

int64_t NDcsPeerWatch::QuietMs() const
{
    return NThread::GetTickMs() - mLastMs.load();
}

NDcsNewcomerWatch::NDcsNewcomerWatch(std::shared_ptr<NUtils::NInputStream> input, Waits waits,
                                     std::function<void()> shown)
    : mInput(std::move(input)), mWaits(waits), mOnShown(std::move(shown))
{
    NDcsIo::AttachToStream(*mInput, this);
}

NDcsNewcomerWatch::~NDcsNewcomerWatch()
{
    // Under the stream's lock: a write in progress has told this watch before it goes.
    NDcsIo::DetachFromStream(*mInput, this);
}

void NDcsNewcomerWatch::UpdateObserver(NObservable* source, void*)
{
    if (source != static_cast<NObservable*>(mInput.get())) {
        return;
    }
    std::deque<uint8_t>& bytes = mInput->mBuffer;
    if (mWaits == Waits::TO_BE_ASKED) {
        bytes.clear();
        return;
    }
    if (mShown.load() || !NDcsIo::IsFrameEndNotice(*mInput)) {
        // Once shown, the frame that showed it stays for the session; before, a frame
        // is still on its way. Either way, more than a frame may hold does not pile up
        // until the client is served or dropped.
        if (bytes.size() > NDcsPacket::MAX_PACKET_BYTES) {
            bytes.clear();
        }
        return;
    }
    // Until a frame has shown the client, the bytes hold nothing but the frame now
    // ended: each frame that does not show it goes.
    if (EndsInCheckedFrame(bytes)) {
        mShown.store(true);
        mOnShown();
    } else {
        bytes.clear();
    }
}

bool NDcsNewcomerWatch::EndsInCheckedFrame(const std::deque<uint8_t>& bytes)
{
    auto copy = std::make_shared<NUtils::NInputStream>();
    copy->mBuffer = bytes;
    NDcsPacket packet;
    try {
        packet.RecvPacket(copy);
    } catch (const NUtils::NWException&) {
        return false;
    }
    return packet.HasCheckedCrc();
}
