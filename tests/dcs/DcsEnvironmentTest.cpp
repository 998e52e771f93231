/*
 * Checks what an environment holds when new, that a copy is independent, and how the builder fills
 * one from the options. The role follows from the builder method called, the address from the
 * role, the connection and the simulation flag, and the trace formats are the combinations of
 * format, point count and spacing that the options allow. Each builder case starts from a new
 * environment, so no value carries over from an earlier one.
 */
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"

#include "tests/dcs/DcsLinkTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Formats = std::vector<NDcsTrcfmtStruct>;

// The order matters: vectors compare element by element, so the builder must produce the labels in
// exactly this sequence.
const std::vector<std::string> TRACER_LABELS = {"JOB",  "STATUS", "DO",   "BSIZ",  "CIRC", "CSIZ", "DBL",
                                                "FCRV", "FTYP",   "HBOX", "TNORM", "VBOX", "ZTILT"};

TEST(DcsEnvironment, NewEnvironmentHasTheLinkDefaults)
{
    // The serial setting starts with baud 0 but already has 8 data bits and 1 stop bit.
    const NDcsEnvironment environment;
    EXPECT_EQ(environment.mAckTimeoutMs, 6000);
    EXPECT_EQ(environment.mReceiveTimeoutMs, 5000);
    EXPECT_EQ(environment.mRetryCount, 0u);
    EXPECT_EQ(environment.mConnectionType, 0);
    EXPECT_EQ(environment.mINitType, 0);
    EXPECT_EQ(environment.mRoleType, 0);
    EXPECT_TRUE(environment.mJobFolder.empty());
    EXPECT_TRUE(environment.mAddress.empty());
    EXPECT_EQ(environment.mSerialPortSetting.mBaud, 0);
    EXPECT_EQ(environment.mSerialPortSetting.mStopBits, 1);
    EXPECT_EQ(environment.mSerialPortSetting.mParity, 0);
    EXPECT_EQ(environment.mSerialPortSetting.mDataBits, 8);
    EXPECT_EQ(environment.mSerialPortSetting.mFlowControl, 0);
    EXPECT_TRUE(environment.mTraceFormats.empty());
    EXPECT_TRUE(environment.mDefinitionLabels.empty());
}

TEST(DcsEnvironment, CopyIsDeepAndIndependent)
{
    NDcsEnvironment source;
    source.mTraceFormats = {{1, 400, 'E', 'B'}, {2, 800, 'U', 'B'}, {4, 400, 'C', 'B'}};
    source.mDefinitionLabels = TRACER_LABELS;
    source.mAddress = "10.0.0.7";

    // The copy is changed by a removal, an overwritten element and a reassignment, so if it shared
    // one of these three members with the source, the source would show it.
    NDcsEnvironment copy(source);
    EXPECT_EQ(copy.mTraceFormats, source.mTraceFormats);
    EXPECT_EQ(copy.mDefinitionLabels, source.mDefinitionLabels);
    copy.mTraceFormats.pop_back();
    copy.mDefinitionLabels[0] = "CHANGED";
    copy.mAddress = "other";
    EXPECT_EQ(source.mTraceFormats.size(), 3u);
    EXPECT_EQ(source.mDefinitionLabels[0], "JOB");
    EXPECT_EQ(source.mAddress, "10.0.0.7");
}

TEST(DcsEnvironment, DebugPrintOfANewEnvironment)
{
    const NDcsEnvironment environment;
    EXPECT_EQ(environment.DebugText(), " DCSEnvironment \nConnectionType = 0\nmINitType = 0\nmRoleType = 0\n\n");
    // Capturing must begin before the print and be fetched after it. Equality shows that
    // DebugPrint writes DebugText and nothing more.
    testing::internal::CaptureStdout();
    environment.DebugPrint();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), environment.DebugText());
}

TEST(DcsEnvironmentBuilder, DefaultOptionsOfferSixTraceFormats)
{
    const NDcsOptions options(DCS_OPTIONS_ETHERNET);
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, false);
    // One format times two point counts times three spacings makes six entries. The spacing varies
    // fastest, and the order is part of the check.
    const Formats expected = {{1, 400, 'E', 'B'}, {1, 400, 'U', 'B'}, {1, 400, 'C', 'B'},
                              {1, 800, 'E', 'B'}, {1, 800, 'U', 'B'}, {1, 800, 'C', 'B'}};
    EXPECT_EQ(environment.mTraceFormats, expected);
    EXPECT_EQ(environment.mDefinitionLabels, TRACER_LABELS);
}

TEST(DcsEnvironmentBuilder, OneFormatOneCountOneSpacingGiveOneEntry)
{
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    // Fixing all three choices reduces the product to 1 x 1 x 1, a single entry. The values are
    // IDs that reach the entry unchanged.
    options.mTrcfmt.GoToID(2);
    options.mTrcNumPts.GoToID(800);
    options.mTrcAngle.GoToID('U');
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, false);
    EXPECT_EQ(environment.mTraceFormats, (Formats{{2, 800, 'U', 'B'}}));
}

TEST(DcsEnvironmentBuilder, DeviceRoleTakesAddressByConnection)
{
    DcsLinkTest::LoopbackNetwork network;
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    // The port is a number in the options but text in the environment, so 4000 is expected as a
    // string.
    options.mPort.SetValue(4000);
    options.mConnection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    options.mIpAddress.SetValue("10.1.2.3");
    options.mInitialization.GoToID(NDcsOptions::INIT_PRESET);

    NDcsEnvironment remote;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&remote, options, false);
    EXPECT_EQ(remote.mRoleType, 0);
    EXPECT_EQ(remote.mDev, "TRC");
    EXPECT_EQ(remote.mVen, "QTV");
    // The device role leaves model, model name, serial number and job folder empty; the host role
    // fills all four.
    EXPECT_TRUE(remote.mModel.empty());
    EXPECT_TRUE(remote.mModelName.empty());
    EXPECT_TRUE(remote.mSerialNumber.empty());
    EXPECT_TRUE(remote.mJobFolder.empty());
    EXPECT_EQ(remote.mConnectionType, NDcsOptions::CONNECTION_REMOTE);
    EXPECT_EQ(remote.mINitType, NDcsOptions::INIT_PRESET);
    EXPECT_EQ(remote.mAddress, "10.1.2.3");
    EXPECT_EQ(remote.mPort, "4000");

    // The options still hold the address and port set above, so it is the automatic connection
    // that leaves both empty below.
    options.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
    NDcsEnvironment automatic;
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(&automatic, options, false);
    EXPECT_TRUE(automatic.mAddress.empty());
    EXPECT_TRUE(automatic.mPort.empty());
}

TEST(DcsEnvironmentBuilder, SerialLinesUseTheBoardDeviceOrTheSimulationDevice)
{
    struct Case {
        NDcsOptionsType type;
        bool host;
        bool simulation;
        const char* device;
    };
    // The simulation flag wins over the line type: both rows that set it expect the simulation
    // device. Without it, the serial type gives the same board device in either role.
    const Case cases[] = {
        {DCS_OPTIONS_SERIAL, false, false, "/dev/ttyAMA3"},
        {DCS_OPTIONS_SERIAL, false, true, "/dev/pts/test"},
        {DCS_OPTIONS_SERIAL, true, false, "/dev/ttyAMA3"},
        {DCS_OPTIONS_USB_SERIAL, true, false, "/dev/ttyUSB0"},
        {DCS_OPTIONS_USB_SERIAL, true, true, "/dev/pts/test"},
    };
    DcsLinkTest::LoopbackNetwork network;
    // The listing command gets a prepared reply, so no USB adapter has to be plugged in. The line
    // end in the reply must not reach the address.
    network.Runner().SetOutput({"sh", "-c", "ls /dev/ttyUSB*"}, "/dev/ttyUSB0\n");
    for (const Case& c : cases) {
        NDcsOptions options(c.type);
        options.mSimulationSerialPort.SetValue("/dev/pts/test");
        // The ID of the baud choice is carried over as it is, so mBaud holds 4 and not a line
        // speed.
        options.mBaudRate.GoToID(4);
        NDcsEnvironment environment;
        if (c.host) {
            NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, c.simulation);
        } else {
            NDcsEnvironmentBuilder::ConfigureForDeviceRole(&environment, options, c.simulation);
        }
        EXPECT_EQ(environment.mAddress, c.device) << c.type << " host " << c.host << " simulation " << c.simulation;
        EXPECT_EQ(environment.mSerialPortSetting.mBaud, 4);
        // The test does not set the connection option; the serial types alone lead to this
        // connection type.
        EXPECT_EQ(environment.mConnectionType, NDcsOptions::CONNECTION_SERIAL);
    }
}

TEST(DcsEnvironmentBuilder, HostRoleCarriesTheFullIdentityAndTheJobFolder)
{
    NDcsOptions options(DCS_OPTIONS_ETHERNET);
    // The serial number and address are the only options set here, so the port 33512 expected
    // below is the one the options start with.
    options.mSerialNumber.SetValue("SN-0042");
    options.mIpAddress.SetValue("10.9.8.7");
    NDcsEnvironment environment;
    NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, false);
    EXPECT_EQ(environment.mRoleType, 1);
    EXPECT_EQ(environment.mDev, "TRC");
    EXPECT_EQ(environment.mVen, "QTV");
    EXPECT_EQ(environment.mModel, "ZDR");
    EXPECT_EQ(environment.mModelName, "Zandor");
    EXPECT_EQ(environment.mSerialNumber, "SN-0042");
    EXPECT_EQ(environment.mJobFolder, "savedJobs");
    EXPECT_EQ(environment.mJobExtension, "job");
    EXPECT_EQ(environment.mAddress, "10.9.8.7");
    EXPECT_EQ(environment.mPort, "33512");
}

} // namespace
