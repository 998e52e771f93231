#pragma once

#include "dcs/NDcsEnvironment.h"
#include "utils/NIoStream.h"
#include "utils/NObserver.h"

#include <memory>
#include <string>
#include <utility>

// One transport of a DCS connection: an input stream that received bytes go into and
// an output stream whose bytes go out. The threads that move the bytes belong to the
// foundation's serial, TCP and UDP classes that the transports wrap; the link layer
// only reads the one stream and writes the other.
class NDcsIo {
public:
    using StreamPair = std::pair<std::shared_ptr<NUtils::NInputStream>, std::shared_ptr<NUtils::NOutputStream>>;

    static constexpr uint8_t GS = 0x1D;
    static constexpr uint8_t ESC = 0x1B;

    explicit NDcsIo(const NDcsEnvironment& environment);
    virtual ~NDcsIo() = default;
    NDcsIo(const NDcsIo&) = delete;
    NDcsIo& operator=(const NDcsIo&) = delete;

    virtual void Read(const std::string& path);
    virtual bool HasConnection() const { return true; }
    virtual std::shared_ptr<NUtils::NInputStream> GetInputStream() const { return GetStreams().first; }
    virtual std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const { return GetStreams().second; }
    // Both streams of one peer at once: a transport that serves one peer after another
    // hands out a new pair for each.
    virtual StreamPair GetStreams() const { return {mInputStream, mOutputStream}; }

    // Makes the observer hear every frame end (a GS not after ESC) and every write of
    // the input stream, of this peer and of any later one.
    virtual void AttachObserver(NObserver* observer);
    virtual void DetachObserver(NObserver* observer);
    // The session took a frame whose CRC checked from the peer whose input this is;
    // a transport that weighs its peers by their activity counts it.
    virtual void NoteCheckedFrame(const NUtils::NInputStream& input) { static_cast<void>(input); }

    // Where the tracer opens every exchange, a transport that several peers may call
    // gives the link to the one that answers it. The streams for the frame that opens
    // an exchange: those of the peer that has answered, or else of the newest peer,
    // which is offered the frame.
    virtual StreamPair StreamsToAsk() { return GetStreams(); }
    // The peer whose input this is answered a frame of the tracer: it is the partner.
    virtual void NoteAnswered(const NUtils::NInputStream& input) { static_cast<void>(input); }
    // The peer whose input this is did not answer the frame it was offered: a peer
    // that never answered is closed, and the streams of the next one to ask come back;
    // none when there is no other, or the peer had answered before.
    virtual StreamPair PassOver(const NUtils::NInputStream& input)
    {
        static_cast<void>(input);
        return {};
    }
    // The peer whose input this is is connected and has not answered the tracer: it
    // may be offered the frame that opens an exchange, and nothing else. A transport
    // with one peer only has no strangers.
    virtual bool IsStranger(const NUtils::NInputStream& input) const
    {
        static_cast<void>(input);
        return false;
    }
    // The peer whose input this is has gone: no answer can come from it any more.
    virtual bool HasLeft(const NUtils::NInputStream& input) const
    {
        static_cast<void>(input);
        return false;
    }

    const NDcsEnvironment& GetEnvironment() const { return mEnvironment; }
    NDcsEnvironment& GetEnvironment() { return mEnvironment; }

    // The frame-end settings and the observer on one input stream, under its lock.
    static void AttachToStream(NUtils::NIoStream& stream, NObserver* observer);
    static void DetachFromStream(NUtils::NIoStream& stream, NObserver* observer);
    // Inside a notification of an attached stream (its writer holds the lock): true when
    // it tells of a frame end, false when it tells of a write. The stream tells of a
    // frame end before it records the end byte as its last byte, and of every write
    // after it has.
    static bool IsFrameEndNotice(const NUtils::NIoStream& stream);

protected:
    NDcsEnvironment mEnvironment;
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
};
