#include "dcs/NDcsIo.h"

#include "utils/NStreamLock.h"

NDcsIo::NDcsIo(const NDcsEnvironment& environment)
    : mEnvironment(environment),
      mInputStream(std::make_shared<NUtils::NInputStream>()),
      mOutputStream(std::make_shared<NUtils::NOutputStream>())
{
}

void NDcsIo::Read(const std::string&)
{
}

void NDcsIo::AttachToStream(NUtils::NIoStream& stream, NObserver* observer)
{
    // The transport thread notifies while it holds the lock: the list changes under it.
    const NUtils::NStreamLock hold(stream);
    stream.AddObserver(observer);
    stream.mEscapeChar = ESC;
    stream.mCheckEscape = true;
    stream.mNotifyChar = GS;
    stream.mNotifyOnChar = true;
    // Every write, so that the observer can bound what a peer piles up unread.
    stream.mNotifyOnWrite = true;
}

void NDcsIo::DetachFromStream(NUtils::NIoStream& stream, NObserver* observer)
{
    const NUtils::NStreamLock hold(stream);
    stream.RemoveObserver(observer);
}

bool NDcsIo::IsFrameEndNotice(const NUtils::NIoStream& stream)
{
    const std::deque<uint8_t>& bytes = stream.mBuffer;
    return stream.mNotifyOnChar && !bytes.empty() && bytes.back() == stream.mNotifyChar &&
           stream.mLastChar != stream.mNotifyChar && !(stream.mCheckEscape && stream.mLastChar == stream.mEscapeChar);
}

void NDcsIo::AttachObserver(NObserver* observer)
{
    AttachToStream(*mInputStream, observer);
}

void NDcsIo::DetachObserver(NObserver* observer)
{
    DetachFromStream(*mInputStream, observer);
}
