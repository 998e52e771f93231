/*
 * Checks how NDcsConnection exchanges frames: acknowledgements, resends, time-outs, stop requests,
 * checksums, size bounds and the records it adds to a packet. Many tests use LinkPair, where the
 * link talks over loopback sockets to a scripted peer, often on a second thread because the link's
 * calls block. Others put bytes straight into the streams. Where the exact moment of a time-out
 * matters, LinkClock replaces the process's tick clock and has to be in place before the call
 * starts. Errors arrive as text through ErrorOf and are matched by key; success reads "(nothing
 * thrown)".
 */
#include "dcs/NDcsConnection.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "utils/NStreamLock.h"

#include "utils/NManualTickClock.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace {

using DcsLinkTest::Channel;
using DcsLinkTest::ErrorOf;
using DcsLinkTest::HasKey;
using DcsLinkTest::Clock;
using DcsLinkTest::Frame;
using DcsLinkTest::MsSince;
using DcsLinkTest::RecordsOf;
using DcsLinkTest::SleepMs;

// A device-role connection whose TCP client is connected to a scripted peer on
// 127.0.0.1.
class LinkPair {
public:
    // The listener has its port before this body runs and its backlog takes the link's connection,
    // so set-up and accept can follow each other on one thread. When no client comes within 3 s,
    // mPeer is a closed channel and its reads and writes fail. The retries are the sends allowed
    // after the first one, so 0 means a single send.
    explicit LinkPair(uint32_t retries = 0)
    {
        mOptions.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
        mOptions.mIpAddress.SetValue("127.0.0.1");
        mOptions.mPort.SetValue(mListener.Port());
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, mOptions, false);
        environment.mRetryCount = retries;
        mLink = std::make_unique<NDcsConnection>(environment, &mOptions, DCS_CONNECTION_TO_HOST, "DcsToHost");
        mLink->SetUpTransports();
        mPeer = mListener.Accept(3000);
    }

    NDcsConnection& Link() { return *mLink; }
    Channel& Peer() { return mPeer; }
    std::shared_ptr<NUtils::NInputStream> Input() { return mLink->GetActiveConnection(true)->GetInputStream(); }
    size_t InputCount()
    {
        const auto input = Input();
        // The transport fills this buffer from its own thread, so even reading the size needs the
        // stream's lock.
        const NUtils::NStreamLock hold(*input);
        return input->mBuffer.size();
    }

private:
    // The order of these members matters. The scratch folder and the loopback view stand before
    // any socket opens, and destruction runs backwards: the peer closes, then the link goes, then
    // the options whose address the link was given.
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    DcsLinkTest::Listener mListener;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::unique_ptr<NDcsConnection> mLink;
    Channel mPeer;
};

// The link's time-outs on a clock the test moves: the process's tick clock while it
// lives, counting how often one thread (the link's caller) looks at it, so a test
// knows the link has seen a move without waiting any fixed time. Under emulation a
// real five-second wait can run long; here the wait ends exactly at its time-out.
class LinkClock {
public:
    LinkClock() { NTickClock::Install(mClock); }
    ~LinkClock()
    {
        // A test that stopped early leaves its call waiting on a clock nobody moves:
        // past every time-out it ends, before the clock goes.
        mClock->AdvanceMs(3600000);
        // Dropping the last reference to a std::async result blocks until its thread has finished.
        // That keeps this object and its clock alive for as long as the call can still look at
        // them.
        mCall = {};
    }
    LinkClock(const LinkClock&) = delete;
    LinkClock& operator=(const LinkClock&) = delete;

    // Runs the call on a thread of its own, whose looks at the clock are counted; the
    // future says what it threw.
    std::shared_future<std::string> Start(std::function<void()> call)
    {
        // The async policy forces a real thread: a deferred call would run inside get() on the
        // test's own thread, which could then not move the clock. The thread registers itself
        // before the call begins, so that none of the call's looks is missed.
        mCall = std::async(std::launch::async, [this, call = std::move(call)] {
                    mClock->Watch(std::this_thread::get_id());
                    return ErrorOf(call);
                }).share();
        return mCall;
    }

    // Waits until the watched thread has read the clock `more` times since now.
    bool SeenMoreLooks(int more)
    {
        // The target is relative to the count at this moment: with 37 looks so far and 4 more
        // asked for, it waits for 41. Called after AdvanceMs, it therefore counts looks made after
        // the move.
        const int64_t target = mClock->Looks() + more;
        return DcsLinkTest::WaitFor([&] { return mClock->Looks() >= target; },
                                    static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(10)).count()));
    }

    void AdvanceMs(int64_t ms) { mClock->AdvanceMs(ms); }

private:
    class Counting : public NManualTickClock {
    public:
        using NManualTickClock::NManualTickClock;
        int64_t NowNs() const override
        {
            // The look is counted before the time is read. A look counted after a move has thus
            // read the moved time, which is what SeenMoreLooks relies on. Looks from other threads
            // get the same time but leave the count alone.
            if (mWatched.load() == std::this_thread::get_id()) {
                mLooks.fetch_add(1);
            }
            return NManualTickClock::NowNs();
        }
        void Watch(std::thread::id thread) { mWatched.store(thread); }
        int64_t Looks() const { return mLooks.load(); }

    private:
        // A default thread id equals that of no running thread, so nothing is counted until Watch
        // is called.
        std::atomic<std::thread::id> mWatched{};
        mutable std::atomic<int64_t> mLooks{0};
    };
    const std::shared_ptr<Counting> mClock = std::make_shared<Counting>(1000000000);
    std::shared_future<std::string> mCall;
};

// Whether the call is still waiting after the link has looked at the clock a few
// more times (every pass of its wait loop reads it).
bool StillWaiting(LinkClock& clock, const std::shared_future<std::string>& call)
{
    // The looks come first, so that the link has had the chance to react to the last move before
    // its state is asked for. A call that has ended looks no more; the result is then false, but
    // only after the real-time limit of SeenMoreLooks.
    return clock.SeenMoreLooks(4) && call.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

// The limit here is real time and merely keeps a hanging test from blocking for good. Whether a
// time-out is due depends on the clock the test moves.
bool Ends(const std::shared_future<std::string>& call)
{
    return call.wait_for(ZandorTest::Scaled(std::chrono::seconds(10))) == std::future_status::ready;
}

// Appends to the caller's packet and returns its address, so that it can be filled within the
// argument of a send. The caller keeps the packet, and calling this twice on one packet would add
// the records twice.
NDcsPacket* Packet(NDcsPacket& packet, const std::vector<std::string>& records)
{
    for (const std::string& line : records) {
        packet.addRecord(std::make_unique<NDcsRecord>(line));
    }
    return &packet;
}

TEST(DcsLinkLayer, AckedPacketReturns)
{
    LinkPair pair;
    ASSERT_TRUE(pair.Peer().IsOpen());
    // The peer needs its own thread, as the send below returns only once the answer is in. It
    // reads the frame first, so that the ACK follows the send and counts as its answer.
    auto peer = std::async(std::launch::async, [&] {
        const std::string frame = pair.Peer().ReadFrame(5000);
        pair.Peer().SendAck();
        return frame;
    });
    NDcsPacket packet;
    EXPECT_EQ(ErrorOf([&] { pair.Link().SendPacketAndGetAck(Packet(packet, {"REQ=INI"})); }), "(nothing thrown)");
    const std::string frame = peer.get();
    EXPECT_EQ(frame, Frame({"REQ=INI"}));
    EXPECT_TRUE(DcsLinkTest::HasValidCrc(frame));
}

TEST(DcsLinkLayer, NakIsSentAgainAsOftenAsTheRetriesAllow)
{
    // The first send does not count as a retry: with 0 retries the peer sees one frame, with 2 it
    // sees three, and the last NAK becomes the error.
    for (const uint32_t retries : {0u, 2u}) {
        LinkPair pair(retries);
        auto peer = std::async(std::launch::async, [&] {
            int frames = 0;
            // The loop ends when 1.5 s pass without a frame, so the count covers every resend that
            // follows within that time of the NAK before it.
            while (!pair.Peer().ReadFrame(1500).empty()) {
                ++frames;
                pair.Peer().Write(std::string(1, DcsLinkTest::NAK));
            }
            return frames;
        });
        NDcsPacket packet;
        const std::string error = ErrorOf([&] { pair.Link().SendPacketAndGetAck(Packet(packet, {"JOB=1"})); });
        EXPECT_TRUE(HasKey(error, "ERR_UNRECOGNIZED_CONFIRMATION")) << error;
        EXPECT_EQ(peer.get(), static_cast<int>(retries) + 1);
    }
}

TEST(DcsLinkLayer, SilenceEndsAtTheAckTimeOutAfterOneSend)
{
    // Two retries are allowed here on purpose: a single frame at the peer shows that they are
    // spent on a NAK and not on silence.
    LinkPair pair(2);
    NDcsPacket packet;
    // Declared after the pair and the packet, the clock is destroyed before them. If an assertion
    // leaves the test early, its destructor ends the call while the link and the packet still
    // exist.
    LinkClock clock;
    auto send = clock.Start([&] { pair.Link().SendPacketAndGetAck(Packet(packet, {"JOB=1"})); });
    EXPECT_EQ(pair.Peer().ReadFrame(static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(5)).count())),
              Frame({"JOB=1"}));
    // The ack time-out (6 s) counts from the send, which the peer has just read.
    ASSERT_TRUE(StillWaiting(clock, send));
    // The limit itself still belongs to the wait: at 6000 ms the link goes on waiting, at 6001 ms
    // it gives up.
    clock.AdvanceMs(6000);
    ASSERT_TRUE(StillWaiting(clock, send)) << "ended at the time-out, not after it";
    clock.AdvanceMs(1);
    ASSERT_TRUE(Ends(send));
    const std::string error = send.get();
    EXPECT_TRUE(HasKey(error, "ERR_NO_RESPONSE_FROM_HOST")) << error;
    EXPECT_EQ(pair.Peer().ReadFrame(100), "");
}

TEST(DcsLinkLayer, BytesBeforeTheSendAreNoAnswer)
{
    LinkPair pair;
    pair.Peer().SendAck();
    // The early ACK has to be in the link's stream before the send starts. Arriving later, it
    // would be a proper answer and the test would prove nothing.
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return pair.InputCount() == 1; }));
    auto peer = std::async(std::launch::async, [&] {
        pair.Peer().ReadFrame(5000);
        pair.Peer().Write(std::string(1, DcsLinkTest::NAK));
    });
    NDcsPacket packet;
    // With no retries the peer's NAK must surface as the error. Had the early ACK been taken for
    // the answer, nothing would have been thrown.
    const std::string error = ErrorOf([&] { pair.Link().SendPacketAndGetAck(Packet(packet, {"JOB=1"})); });
    EXPECT_TRUE(HasKey(error, "ERR_UNRECOGNIZED_CONFIRMATION")) << error;
    peer.get();
}

TEST(DcsLinkLayer, StopRequestEndsEveryWaitAtOnce)
{
    for (const bool sending : {true, false}) {
        LinkPair pair;
        auto stopper = std::async(std::launch::async, [&] {
            // The pause lets the call get into its wait before the flag is set. Of the 600 ms
            // allowed below, about 300 remain for noticing it, far less than the time-outs of 5 s
            // and 6 s that would end the wait otherwise.
            SleepMs(300);
            pair.Link().mStopRequest.store(true);
        });
        NDcsPacket packet;
        const auto start = Clock::now();
        const std::string error = ErrorOf([&] {
            if (sending) {
                pair.Link().SendPacketAndGetAck(Packet(packet, {"JOB=1"}));
            } else {
                pair.Link().GetPacketAndSendAck(&packet);
            }
        });
        stopper.get();
        EXPECT_TRUE(HasKey(error, "ERR_SHUTDOWN_REQ")) << error;
        EXPECT_LT(MsSince(start), 600) << "sending " << sending;
    }
}

TEST(DcsLinkLayer, AnAcknowledgementThatCannotLeaveEndsTheWait)
{
    ZandorTest::ScratchDir scratch;
    DcsLinkTest::LoopbackNetwork network;
    // Without a connection the TCP transport holds streams that no thread serves:
    // nothing written into them ever leaves.
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, false);
    // One run is stopped during the drain, the other lets it run out, and each must give its own
    // error. A new link for each run starts with a clear stop flag and empty streams.
    for (const bool stop : {true, false}) {
        NDcsConnection link(environment, &options, DCS_CONNECTION_TO_HOST, "DcsToHost");
        link.SetUpTransports();
        const auto transport = link.GetActiveConnection(true);
        {
            const NUtils::NStreamLock hold(*transport->GetInputStream());
            transport->GetInputStream()->Write(Frame({"JOB=1"}));
        }
        auto stopper = std::async(std::launch::async, [&] {
            if (stop) {
                SleepMs(300);
                link.mStopRequest.store(true);
            }
        });
        NDcsPacket packet;
        const auto start = Clock::now();
        const std::string error = ErrorOf([&] { link.GetPacketAndSendAck(&packet); });
        const int64_t elapsed = MsSince(start);
        stopper.get();
        if (stop) {
            EXPECT_TRUE(HasKey(error, "ERR_SHUTDOWN_REQ")) << error;
            EXPECT_LT(elapsed, 600);
        } else {
            EXPECT_TRUE(HasKey(error, "ERR_ANSWER_NOT_SENT")) << error;
            // The 10 ms of slack below the limit absorb rounding and small differences between
            // clocks; the wide margin above it is for a busy machine.
            EXPECT_GE(elapsed, NDcsConnection::DRAIN_TIMEOUT_MS - 10);
            EXPECT_LT(elapsed, NDcsConnection::DRAIN_TIMEOUT_MS + 1500);
        }
        const auto output = transport->GetOutputStream();
        const NUtils::NStreamLock hold(*output);
        // The frame was valid, so a single ACK was written. It still lies in the output after the
        // failure, neither taken back nor written again.
        EXPECT_EQ(std::string(output->mBuffer.begin(), output->mBuffer.end()), std::string(1, DcsLinkTest::ACK));
    }
}

// A peer of a transport that serves several, which leaves as the tracer writes to it:
// the bytes stay in its streams, for no thread takes them any more.
class LeavingPeer : public NDcsIo {
public:
    explicit LeavingPeer(const NDcsEnvironment& environment) : NDcsIo(environment)
    {
        mInputStream = std::make_shared<NUtils::NInputStream>();
        mOutputStream = std::make_shared<NUtils::NOutputStream>();
    }
    bool HasLeft(const NUtils::NInputStream& input) const override
    {
        static_cast<void>(input);
        // The peer counts as present while its output is empty and as gone from the first byte on.
        // The link therefore gets as far as writing and meets the departure while it waits for
        // that byte to leave.
        const NUtils::NStreamLock hold(*mOutputStream);
        return !mOutputStream->mBuffer.empty();
    }
};

// Neither a frame nor an acknowledgement waits out the drain for a peer that has gone:
// on a clock that stands still, each call ends at once as the peer's answer that
// cannot come.
TEST(DcsLinkLayer, APeerThatLeavesAsItIsWrittenToEndsTheWaitAtOnce)
{
    ZandorTest::ScratchDir scratch;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, false);
    struct Case {
        const char* what;
        std::function<void(NDcsConnection&, NDcsPacket&)> call;
        const char* error;
    };
    const Case cases[] = {
        {"the frame that opens an exchange", [](NDcsConnection& link, NDcsPacket& packet) { link.OfferPacketAndGetAck(Packet(packet, {"REQ=INI"})); },
         "ERR_NO_RESPONSE_FROM_HOST"},
        {"the acknowledgement of a frame", [](NDcsConnection& link, NDcsPacket& packet) { link.GetPacketAndSendAck(&packet); },
         "ERR_ANSWER_NOT_SENT"},
    };
    for (const Case& kind : cases) {
        SCOPED_TRACE(kind.what);
        NDcsConnection link(environment, &options, DCS_CONNECTION_TO_HOST, "DcsToHost");
        const auto peer = std::make_shared<LeavingPeer>(environment);
        link.SetFileTransport(peer);
        {
            const NUtils::NStreamLock hold(*peer->GetInputStream());
            // The acknowledging case needs this frame to have something to answer. In the offering
            // case it lies there before the send, so it must not pass for the peer's reply.
            peer->GetInputStream()->Write(Frame({"JOB=1"}));
        }
        LinkClock clock;
        NDcsPacket packet;
        auto call = clock.Start([&] { kind.call(link, packet); });
        ASSERT_TRUE(Ends(call)) << "the link waits for a peer that has left";
        // A shared future can be read more than once, which lets the text be both checked and
        // printed.
        EXPECT_TRUE(HasKey(call.get(), kind.error)) << call.get();
    }
}

TEST(DcsLinkLayer, FragmentedFrameIsTakenAtItsEnd)
{
    LinkPair pair;
    const std::string frame = Frame({"REQ=EDG", "JOB=123"});
    auto peer = std::async(std::launch::async, [&] {
        // Seven bytes at a time cut through the records: the first piece is FS and "REQ=ED", the
        // second starts with the "G". The call must join the pieces and return at the final GS;
        // finishing within 4 s shows that it did not sit out the 5 s receive time-out.
        for (size_t at = 0; at < frame.size(); at += 7) {
            pair.Peer().Write(frame.substr(at, 7));
            SleepMs(40);
        }
        return pair.Peer().ReadByte(3000);
    });
    NDcsPacket packet;
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { pair.Link().GetPacketAndSendAck(&packet); }), "(nothing thrown)");
    EXPECT_LT(MsSince(start), 4000);
    EXPECT_EQ(peer.get(), DcsLinkTest::ACK);
    ASSERT_NE(packet.findRecord("JOB"), nullptr);
    EXPECT_EQ(packet.findRecord("JOB")->GetValue(0)->Get(), "123");
}

TEST(DcsLinkLayer, FrameWithoutEndIsDecodedAfterTheReceiveTimeOut)
{
    LinkPair pair;
    NDcsPacket packet;
    LinkClock clock;
    auto receive = clock.Start([&] { pair.Link().GetPacketAndSendAck(&packet); });
    // The bytes must come while the link waits, as they do from a host.
    ASSERT_TRUE(clock.SeenMoreLooks(4));
    std::string frame = Frame({"JOB=77"});
    // Just the closing GS is taken away. The records and their CRC stay whole, so the late
    // decoding can still end in an ACK.
    frame.pop_back();
    pair.Peer().Write(frame);
    ASSERT_TRUE(DcsLinkTest::WaitFor([&] { return pair.InputCount() == frame.size(); }));
    // The receive time-out (5 s) counts from the last byte, which came with the clock
    // standing still.
    ASSERT_TRUE(StillWaiting(clock, receive));
    // Here the limit itself ends the wait: 4999 ms is too early and 5000 ms is enough, unlike the
    // ack time-out, which has to be passed by a millisecond.
    clock.AdvanceMs(4999);
    ASSERT_TRUE(StillWaiting(clock, receive)) << "decoded before the time-out";
    clock.AdvanceMs(1);
    ASSERT_TRUE(Ends(receive));
    EXPECT_EQ(receive.get(), "(nothing thrown)");
    EXPECT_EQ(pair.Peer().ReadByte(static_cast<int>(ZandorTest::Scaled(std::chrono::seconds(1)).count())),
              DcsLinkTest::ACK);
    EXPECT_NE(packet.findRecord("JOB"), nullptr);
}

TEST(DcsLinkLayer, NothingAtAllIsNoResponse)
{
    LinkPair pair;
    NDcsPacket packet;
    const auto start = Clock::now();
    const std::string error = ErrorOf([&] { pair.Link().GetPacketAndSendAck(&packet); });
    EXPECT_TRUE(HasKey(error, "ERR_NO_RESPONSE_FROM_HOST")) << error;
    // This test runs on the real clock, with 10 ms of slack below the 5 s. There is no upper
    // bound, so a slow machine cannot fail it.
    EXPECT_GE(MsSince(start), 4990);
}

TEST(DcsLinkLayer, CrcDecidesBetweenAckAndNak)
{
    struct Case {
        std::string bytes;
        int answer;
        const char* error;
    };
    std::string corrupted = Frame({"JOB=1"});
    // Four characters past the start of "JOB=1" is its value. It becomes 2 while the CRC line
    // still belongs to 1, so the frame stays well formed and fails by its checksum alone.
    corrupted[corrupted.find("JOB=1") + 4] = '2';
    // The last two rows have no CRC line. With a record in it such a frame is accepted, but an
    // empty one is refused under the same key as a wrong checksum.
    const Case cases[] = {
        {Frame({"JOB=1"}), DcsLinkTest::ACK, "(nothing thrown)"},
        {corrupted, DcsLinkTest::NAK, "ERR_CRC_MISSMATCH"},
        {std::string("\x1cJOB=5\r\n\x1e\x1d"), DcsLinkTest::ACK, "(nothing thrown)"},
        {std::string("\x1c\x1e\x1d"), DcsLinkTest::NAK, "ERR_CRC_MISSMATCH"},
    };
    for (const Case& c : cases) {
        LinkPair pair;
        pair.Peer().Write(c.bytes);
        NDcsPacket packet;
        const std::string error = ErrorOf([&] { pair.Link().GetPacketAndSendAck(&packet); });
        EXPECT_TRUE(HasKey(error, c.error)) << error;
        EXPECT_EQ(pair.Peer().ReadByte(2000), c.answer);
    }
}

TEST(DcsLinkLayer, TwoPacketsBackToBackAreBothReceived)
{
    LinkPair pair;
    // Both frames go out in one write and may reach the link together. The first receive must stop
    // at its own GS and leave the rest for the second, which then has no reason to wait for new
    // bytes.
    pair.Peer().Write(Frame({"REQ=EDG", "JOB=1"}) + Frame({"REQ=EDG", "JOB=2"}));
    for (const char* job : {"1", "2"}) {
        NDcsPacket packet;
        const auto start = Clock::now();
        EXPECT_EQ(ErrorOf([&] { pair.Link().GetPacketAndSendAck(&packet); }), "(nothing thrown)");
        EXPECT_LT(MsSince(start), 1000);
        ASSERT_NE(packet.findRecord("JOB"), nullptr);
        EXPECT_EQ(packet.findRecord("JOB")->GetValue(0)->Get(), job);
        EXPECT_EQ(pair.Peer().ReadByte(1000), DcsLinkTest::ACK);
    }
}

TEST(DcsLinkLayer, OversizedPacketIsRefusedAndDropped)
{
    LinkPair pair;
    const size_t bound = NDcsPacket::MAX_PACKET_BYTES;
    auto peer = std::async(std::launch::async, [&] {
        const std::string chunk(64 * 1024, 'x');
        bool written = pair.Peer().Write("\x1cREM=");
        // The loop sends at least the bound plus 128 KiB, two chunks of 64 KiB, so the frame is
        // too long by a clear margin. It runs on its own thread because a write can block until
        // the link's side has read.
        for (size_t sent = 0; written && sent < bound + 2 * chunk.size(); sent += chunk.size()) {
            written = pair.Peer().Write(chunk);
        }
        // The end of the refused frame, then a good frame.
        pair.Peer().Write("\r\n\x1e\x1d");
        SleepMs(300);
        pair.Peer().Write(Frame({"JOB=9"}));
        return written;
    });
    NDcsPacket refused;
    const std::string error = ErrorOf([&] { pair.Link().GetPacketAndSendAck(&refused); });
    EXPECT_TRUE(HasKey(error, "ERR_PACKET_TOO_LONG")) << error;
    EXPECT_EQ(pair.Peer().ReadByte(3000), DcsLinkTest::NAK);
    EXPECT_LE(pair.InputCount(), bound);
    // All writes succeeded: the link went on taking the peer's bytes although it did not keep
    // them.
    EXPECT_TRUE(peer.get());

    NDcsPacket next;
    // The tail of the refused frame must be gone by now, or it would be read as the start of this
    // packet.
    EXPECT_EQ(ErrorOf([&] { pair.Link().GetPacketAndSendAck(&next); }), "(nothing thrown)");
    ASSERT_NE(next.findRecord("JOB"), nullptr);
    EXPECT_EQ(next.findRecord("JOB")->GetValue(0)->Get(), "9");
}

TEST(DcsLinkLayer, AnOversizedFrameFoundWholeIsRefusedWithANakToo)
{
    LinkPair pair;
    // The frame lies whole in the stream, as a transport that hands over its bytes at
    // once leaves it, before the bound of the stream has looked at it.
    const std::string frame = Frame({"REM=" + std::string(NDcsPacket::MAX_PACKET_BYTES, 'x')});
    {
        const auto input = pair.Input();
        const NUtils::NStreamLock hold(*input);
        // The bytes go into the buffer directly because the stream's own Write applies the bound.
        // They are there before the receive starts, so no waiting reader has to be woken.
        input->mBuffer.insert(input->mBuffer.end(), frame.begin(), frame.end());
    }
    NDcsPacket refused;
    const std::string error = ErrorOf([&] { pair.Link().GetPacketAndSendAck(&refused); });
    EXPECT_TRUE(HasKey(error, "ERR_PACKET_TOO_LONG")) << error;
    EXPECT_EQ(pair.Peer().ReadByte(3000), DcsLinkTest::NAK);
    EXPECT_EQ(pair.InputCount(), 0u);
}

TEST(DcsLinkLayer, APeerCannotPileUpBytesWhileNobodyReads)
{
    LinkPair pair;
    const std::string chunk(256 * 1024, 'y');
    // 24 chunks of 256 KiB make 6 MiB without a single GS, so no frame ever ends and the size
    // alone must cause the refusal.
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(pair.Peer().Write(chunk));
    }
    SleepMs(300);
    EXPECT_LE(pair.InputCount(), NDcsPacket::MAX_PACKET_BYTES);
    // The frame that did not fit is refused at the next receive.
    NDcsPacket packet;
    EXPECT_TRUE(HasKey(ErrorOf([&] { pair.Link().GetPacketAndSendAck(&packet); }), "ERR_PACKET_TOO_LONG"));
    EXPECT_EQ(pair.Peer().ReadByte(2000), DcsLinkTest::NAK);
}

TEST(DcsLinkLayer, FrameEndAfterEscapePostsNothing)
{
    LinkPair pair;
    const uint64_t before = pair.Link().CountFrameEnds();
    pair.Peer().Write(std::string("\x1cR=\x1b\x1d", 5));
    // That something does not happen gives no event to wait for, so the test allows the bytes a
    // fixed time to arrive.
    SleepMs(200);
    EXPECT_EQ(pair.Link().CountFrameEnds(), before);
    pair.Peer().Write(std::string("\r\n\x1e\x1d", 4));
    EXPECT_TRUE(DcsLinkTest::WaitFor([&] { return pair.Link().CountFrameEnds() == before + 1; }));
}

TEST(DcsLinkLayer, InterfaceAndDefinitionRecords)
{
    NDcsEnvironment environment;
    environment.mTraceFormats = {{2, 400, 'E', 'B'}, {1, 800, 'C', 'B'}};
    // These 13 labels have 52 characters; with 12 separators and "D=" the line has 66 and stays
    // whole.
    environment.mDefinitionLabels = {"JOB",  "STATUS", "DO",   "BSIZ",  "CIRC", "CSIZ", "DBL",
                                     "FCRV", "FTYP",   "HBOX", "TNORM", "VBOX", "ZTILT"};
    NDcsConnection link(environment, nullptr, DCS_CONNECTION_TO_HOST, "DcsToHost");
    NDcsPacket packet;
    link.AddInterfaceRecords(&packet);
    link.AddDefinitionRecords(&packet);
    EXPECT_EQ(packet.toString(),
              "TRCFMT=2;400;E;B\r\nTRCFMT=1;800;C;B\r\nDRLFMT=C\r\nDRLFMT=E\r\nDRLFMT=B\r\nDEF=FIRSTREQ\r\n"
              "D=JOB;STATUS;DO;BSIZ;CIRC;CSIZ;DBL;FCRV;FTYP;HBOX;TNORM;VBOX;ZTILT\r\nENDDEF=FIRSTREQ\r\n");

    NDcsEnvironment empty;
    // Twenty labels of five characters need two lines. Eleven give 2 + 55 + 10 = 67 characters, so
    // a twelfth still joins and makes 73; the other eight go on the next line. With DEF and ENDDEF
    // that makes four records.
    empty.mDefinitionLabels.assign(20, "LABEL");
    NDcsConnection other(empty, nullptr, DCS_CONNECTION_TO_HOST, "DcsToHost");
    NDcsPacket records;
    other.AddInterfaceRecords(&records);
    EXPECT_EQ(records.toString(), "DRLFMT=C\r\nDRLFMT=E\r\nDRLFMT=B\r\n");
    NDcsPacket definitions;
    other.AddDefinitionRecords(&definitions);
    // A line passes 70 characters by its last label at most.
    ASSERT_EQ(definitions.GetNumRecords(), 4u);
    EXPECT_EQ(definitions.GetRecord(1)->ToString().size(), 2 + 12 * 5 + 11);
    EXPECT_EQ(definitions.GetRecord(2)->ToString(), "D=LABEL;LABEL;LABEL;LABEL;LABEL;LABEL;LABEL;LABEL");
}

TEST(DcsLinkLayer, NoTransportIsNoConnectionSetUp)
{
    const NDcsEnvironment environment;
    // SetUpTransports is not called, so the link has no transport. Asking for one gives null,
    // while both exchanges report the missing set-up as an error.
    NDcsConnection link(environment, nullptr, DCS_CONNECTION_TO_HOST, "DcsToHost");
    NDcsPacket packet;
    EXPECT_EQ(link.GetActiveConnection(false), nullptr);
    EXPECT_TRUE(HasKey(ErrorOf([&] { link.SendPacketAndGetAck(&packet); }), "ERR_NO_CONNECTION_SETUP"));
    EXPECT_TRUE(HasKey(ErrorOf([&] { link.GetPacketAndSendAck(&packet); }), "ERR_NO_CONNECTION_SETUP"));
}

} // namespace
