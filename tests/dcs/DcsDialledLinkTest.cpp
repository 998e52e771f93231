#include "dcs/NDcsConnectionToDevice.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsPeerWatch.h"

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
        mOptions.mPort.SetValue(mDevice.Port());
        NDcsEnvironment environment;
        NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, mOptions, false);
        mLink = std::make_unique<NDcsConnectionToDevice>(environment, &mOptions);
        mChannel = mDevice.Accept(3000);
    }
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
    const std::vector<Case> cases = {
        {"FS, a byte and GS", "\x1c" "x" "\x1d", false, false},
        {"a job request without a CRC", "\x1cREQ=EDG\r\nJOB=1\r\n\x1e\x1d", true, false},
        {"a job request with a wrong CRC", "\x1cREQ=EDG\r\nJOB=1\r\n\x1e" "CRC=1\r\n\x1d", false, false},
        {"a job request whose CRC checks", Frame({"REQ=EDG", "JOB=1"}), true, true},
    };
    for (const Case& sent : cases) {
        SCOPED_TRACE(sent.what);
        DcsLinkTest::HandClock clock;
        CallingTracer tracer;
        ASSERT_TRUE(tracer.Device().IsOpen());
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

} // namespace
