/*
 * Queues bytes in a stream and tells observers about them according to switches held in its public
 * fields. The fixture attaches a watcher that records the queue length at each notice, so a test
 * writes bytes and compares that record with the points where notices were due. Two kinds of
 * notice are covered, one at an unescaped end byte and one after each write call. The later tests
 * read zero-terminated strings back, up to running out of bytes.
 */
#include "utils/NIoStream.h"
#include "utils/NObserver.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using NUtils::NInputStream;
using NUtils::NIoStream;

namespace {

// Counts notifications and remembers how much was queued at each one.
class Watcher : public NObserver {
public:
    void UpdateObserver(NObservable* source, void* hint) override
    {
        // The cast is valid because the watcher is attached to streams and nothing else. The hint
        // is expected to hold the same address as the source.
        auto* stream = static_cast<NIoStream*>(source);
        EXPECT_EQ(hint, source);
        mQueuedAtNotification.push_back(stream->Count());
    }
    std::vector<size_t> mQueuedAtNotification;
};

struct StreamFixture : testing::Test {
    // Both members are declared further down but are already built when this body runs, so the
    // watcher's address can be handed over.
    StreamFixture() { stream->AddObserver(&watcher); }
    void Write(std::vector<uint8_t> bytes) { stream->Write(bytes.data(), bytes.size()); }
    // With these settings 1D gives a notice unless the byte directly before it is 1B.
    void EndByteWithEscape()
    {
        stream->mNotifyChar = 0x1D;
        stream->mNotifyOnChar = true;
        stream->mEscapeChar = 0x1B;
        stream->mCheckEscape = true;
    }
    std::shared_ptr<NInputStream> stream = std::make_shared<NInputStream>();
    Watcher watcher;
};

TEST_F(StreamFixture, NewStreamNeverNotifies)
{
    // These are the bytes that matter in the later tests. On a new stream the switches are off, so
    // they pass in silence.
    Write({0x00, 0x1D, 0x1B, 0x1D, 0xFF});
    stream->WriteBinaryString("abc");
    EXPECT_TRUE(watcher.mQueuedAtNotification.empty());
}

TEST_F(StreamFixture, EndByteNotifiesOnceAfterItIsQueued)
{
    EndByteWithEscape();
    Write({'A', 'B', 0x1D, 'C'});
    // The notice comes at length 3, with the end byte queued and C not yet. Nothing is read, so
    // the queue then stands at 4 and the next two end bytes report 5 and 6.
    EXPECT_EQ(watcher.mQueuedAtNotification, std::vector<size_t>{3});
    Write({0x1D, 0x1D});
    EXPECT_EQ(watcher.mQueuedAtNotification, (std::vector<size_t>{3, 5, 6}));
}

TEST_F(StreamFixture, EscapedEndByteDoesNotNotifyEvenAcrossWrites)
{
    EndByteWithEscape();
    Write({0x1B, 0x1D});
    // The escape and the end byte arrive in separate calls, so the stream itself has to remember
    // the last byte.
    Write({0x1B});
    Write({0x1D});
    EXPECT_TRUE(watcher.mQueuedAtNotification.empty());
    // The x uses up the escape, so the end byte after it counts again.
    Write({0x1B, 'x', 0x1D});
    EXPECT_EQ(watcher.mQueuedAtNotification.size(), 1u);
}

// A link's observer tells a frame end from the byte before it (mLastChar, not yet the
// end byte) and drops bytes at the notice; what follows in the same write comes behind.
TEST_F(StreamFixture, EndByteNoticeSeesTheByteBeforeItAndLaterBytesFollow)
{
    struct Frames : NObserver {
        void UpdateObserver(NObservable* source, void*) override
        {
            auto* stream = static_cast<NIoStream*>(source);
            lastChars.push_back(stream->mLastChar);
            frames.emplace_back(stream->mBuffer.begin(), stream->mBuffer.end());
            // The observer empties the queue while Write is still at work, so Write must not rely
            // on the queue keeping its length across a notice.
            stream->mBuffer.clear();
        }
        std::vector<uint8_t> lastChars;
        std::vector<std::vector<uint8_t>> frames;
    } frames;
    EndByteWithEscape();
    stream->RemoveObserver(&watcher);
    stream->AddObserver(&frames);
    // The first 1D is escaped and stays in the frame. The second ends five bytes with B before it,
    // and the third ends a frame of its own with 1D before it. C and D wait for the next end byte.
    Write({'A', 0x1B, 0x1D, 'B', 0x1D, 0x1D, 'C', 'D'});
    EXPECT_EQ(frames.lastChars, (std::vector<uint8_t>{'B', 0x1D}));
    EXPECT_EQ(frames.frames, (std::vector<std::vector<uint8_t>>{{'A', 0x1B, 0x1D, 'B', 0x1D}, {0x1D}}));
    EXPECT_EQ(std::vector<uint8_t>(stream->mBuffer.begin(), stream->mBuffer.end()), (std::vector<uint8_t>{'C', 'D'}));
    EXPECT_EQ(stream->mLastChar, 'D');
    Write({0x1D});
    EXPECT_EQ(frames.lastChars.back(), 'D');
    // The observer is a local that dies before the stream does, so it has to be taken off the list
    // here.
    stream->RemoveObserver(&frames);
}

TEST_F(StreamFixture, NotifyOnWriteFiresOncePerCallEvenForNoBytes)
{
    stream->mNotifyOnWrite = true;
    Write({1, 2, 3});
    stream->Write(nullptr, 0);
    // The notice comes after the whole call, not per byte. The empty write adds nothing and still
    // reports the same 3.
    EXPECT_EQ(watcher.mQueuedAtNotification, (std::vector<size_t>{3, 3}));
}

TEST_F(StreamFixture, BinaryStringsRoundTrip)
{
    stream->WriteBinaryString("");
    // A string is stored as its bytes and a closing zero, so even an empty one takes a byte and
    // can be told from an empty stream.
    ASSERT_EQ(stream->Count(), 1u);
    EXPECT_EQ(stream->mBuffer.front(), 0);
    EXPECT_EQ(stream->ReadBinaryString(), "");
    EXPECT_TRUE(stream->IsEmpty());

    stream->WriteBinaryString("abc");
    EXPECT_EQ(std::vector<uint8_t>(stream->mBuffer.begin(), stream->mBuffer.end()),
              (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    EXPECT_EQ(stream->ReadBinaryString(), "abc");
    EXPECT_TRUE(stream->IsEmpty());
}

TEST_F(StreamFixture, ReadingPastTheEndThrowsStreamEmpty)
{
    try {
        stream->ReadBinaryString();
        FAIL();
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.ToString(), "NUtils_NIoStream_IO_STREAM_EMPTY : Try to read into an empty IO stream.");
    }
    Write({'a', 'b'});
    // No zero follows a and b, so the read takes both and then runs out.
    EXPECT_THROW(stream->ReadBinaryString(), NUtils::NWException);
    EXPECT_TRUE(stream->IsEmpty()); // what was taken stays taken
}

} // namespace
