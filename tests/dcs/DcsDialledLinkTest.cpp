/*
 * Runs a tracer in the host role against a fake device on the loopback address and checks how the
 * link judges and answers incoming frames. Two fixtures reach the same state by different roads:
 * one dials a configured address, the other dials a device that announced itself by datagram. Both
 * offer the accepted channel through Device(), so a test writes bytes as the device and reads what
 * the session sends back. A test must assert that the channel is open before it uses it, because
 * the constructors do not report a failed Accept.
 */
#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsDiscoveryLinks.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsPeerWatch.h"
#include "dcs/NDcsUdpServer.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

namespace {

using DcsLinkTest::Channel;
using DcsLinkTest::Frame;
using Records = std::vector<std::string>;

// The tracer as host of a device it calls (Connection Local): the device is a
// listener on 127.0.0.1, and the link's session serves it on its own thread.
class CallingTracer {
public:
    CallingTracer()
    {
        mOptions.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        mOptions.mConnection.GoToID(NDcsOptions::CONNECTION_LOCAL);
        mOptions.mIpAddress.SetValue("127.0.0.1");
        // The listener is a member, so it already has its port when the constructor body runs.
        mOptions.mPort.SetValue(mDevice.Port());
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, mOptions, false);
        mLink = std::make_unique<NDcsConnectionToDevice>(environment, &mOptions);
        // The link is the side that calls, so it must exist before the device waits for the call.
        mChannel = mDevice.Accept(3000);
    }
    // The link goes first, while the channel, options and listener are still alive; by member
    // order alone the channel would be destroyed before it.
    ~CallingTracer() { mLink.reset(); }
    CallingTracer(const CallingTracer&) = delete;
    CallingTracer& operator=(const CallingTracer&) = delete;

    Channel& Device() { return mChannel; }
    NDcsTcp& Transport() { return *mLink->GetTcpTransport(); }

private:
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    DcsLinkTest::Listener mDevice;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::unique_ptr<NDcsConnectionToDevice> mLink;
    Channel mChannel;
};

TEST(DcsDialledLink, OnlyAFrameWhoseCrcChecksKeepsTheCalledDeviceFromIdle)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool answered;
        bool counts;
    };
    // The second row is answered in full and yet does not count as a sign of life. The literal in
    // the third row is split before CRC because C is a hex digit and would otherwise be read as
    // part of the \x1e escape.
    const std::vector<Case> cases = {
        {"FS, a byte and GS", "\x1c" "x" "\x1d", false, false},
        {"a job request without a CRC", "\x1cREQ=EDG\r\nJOB=1\r\n\x1e\x1d", true, false},
        {"a job request with a wrong CRC", "\x1cREQ=EDG\r\nJOB=1\r\n\x1e" "CRC=1\r\n\x1d", false, false},
        {"a job request whose CRC checks", Frame({"REQ=EDG", "JOB=1"}), true, true},
    };
    for (const Case& sent : cases) {
        SCOPED_TRACE(sent.what);
        // Built before the tracer, so that the hand-driven clock is in place when the link is
        // made.
        DcsLinkTest::HandClock clock;
        CallingTracer tracer;
        ASSERT_TRUE(tracer.Device().IsOpen());
        // The two advances add up to the limit plus 1 ms. A frame that counts restarts the span in
        // between, which leaves 5001 ms at the second check; after one that does not count, the
        // whole span stands and the peer is idle.
        clock.AdvanceMs(NDcsPeerWatch::IDLE_LIMIT_MS - 5000);
        EXPECT_FALSE(tracer.Transport().IsCalledPeerIdle());
        ASSERT_TRUE(tracer.Device().Write(sent.bytes));
        // The session's answer byte shows that it took the bytes; a request it answers is
        // answered in full, as a device would take it.
        EXPECT_NE(tracer.Device().ReadByte(8000), -1);
        if (sent.answered) {
            EXPECT_EQ(tracer.Device().ReadAndAck(), (Records{"ANS=EDG", "STATUS=1;\"JOB NOT FOUND\""}));
        }
        clock.AdvanceMs(5001);
        EXPECT_EQ(tracer.Transport().IsCalledPeerIdle(), !sent.counts);
    }
}

// A device that the tracer found by its announcement and called.
class AnnouncedDevice {
public:
    AnnouncedDevice()
    {
        mOptions.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        mOptions.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, mOptions, false);
        // Port 0 lets the system pick a free port, which GetBoundPort reports once the server is
        // open.
        mServer = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
        mServer->Open();
        mLinks = std::make_unique<NDcsDiscoveryLinks>(environment, &mOptions);
        mLinks->Listen(mServer);
        const std::string announcement =
            Frame({"REQ=CON", "IP=127.0.0.1", "PORT=" + mDevice.PortText(), "DEV=EDG"});
        // A datagram may be lost, so the announcement is repeated until the tracer calls: at most
        // 20 rounds of 300 ms, about 6 seconds.
        for (int i = 0; i < 20 && !mChannel.IsOpen(); ++i) {
            mAnnouncer.SendTo(mServer->GetBoundPort(), announcement);
            mChannel = mDevice.Accept(300);
        }
    }
    ~AnnouncedDevice()
    {
        // The links listen on the server, so they are taken down before this share of it is let
        // go.
        mLinks.reset();
        mServer.reset();
    }
    AnnouncedDevice(const AnnouncedDevice&) = delete;
    AnnouncedDevice& operator=(const AnnouncedDevice&) = delete;

    Channel& Device() { return mChannel; }

private:
    ZandorTest::ScratchDir mScratch;
    DcsLinkTest::LoopbackNetwork mNetwork;
    DcsLinkTest::Listener mDevice;
    DcsLinkTest::Datagrams mAnnouncer;
    NDcsOptions mOptions{DCS_OPTIONS_ETHERNET};
    std::shared_ptr<NDcsUdpServer> mServer;
    std::unique_ptr<NDcsDiscoveryLinks> mLinks;
    Channel mChannel;
};

// A frame far beyond what a link holds, with its CRC right, is refused; the link then
// serves the device's next request at once, whether the device waits for the refusal
// or sends the request straight after the frame.
template <typename Tracer>
void ServesTheNextRequestAfterAnOversizedFrame()
{
    // 64u << 20 is 67,108,864, so the value of this one record is 64 MiB long.
    const std::string huge = Frame({"REM=" + std::string(64u << 20, 'x')});
    const std::string request = Frame({"REQ=EDG", "JOB=1"});
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "the device waits for the refusal" : "the request follows the frame");
        Tracer tracer;
        Channel& device = tracer.Device();
        ASSERT_TRUE(device.IsOpen());
        // In the second pass both frames go out in one write. The link must then drop exactly the
        // large frame, since discarding bytes beyond its end would lose the request.
        ASSERT_TRUE(device.Write(waits ? huge : huge + request));
        EXPECT_EQ(device.ReadByte(10000), DcsLinkTest::NAK);
        if (waits) {
            ASSERT_TRUE(device.Write(request));
        }
        EXPECT_EQ(device.ReadByte(10000), DcsLinkTest::ACK);
        EXPECT_EQ(device.ReadAndAck(10000), (Records{"ANS=EDG", "STATUS=1;\"JOB NOT FOUND\""}));
    }
}

TEST(DcsDialledLink, ACalledDeviceIsServedAfterAnOversizedFrame)
{
    ServesTheNextRequestAfterAnOversizedFrame<CallingTracer>();
}

TEST(DcsDialledLink, AnAnnouncedDeviceIsServedAfterAnOversizedFrame)
{
    ServesTheNextRequestAfterAnOversizedFrame<AnnouncedDevice>();
}

} // namespace
