/*
 * Runs the serial port against a pseudo-terminal, so no hardware is needed. Some tests apply a
 * setting and compare the terminal attributes, either read back from the open descriptor or built
 * in a plain termios. Others follow bytes between the port's streams and the master side, along
 * with the log and console text they leave. Open has to come before SetPortSetting for a setting
 * to take effect, and Resume sets the thread going that moves the bytes.
 */
#include "utils/NLog.h"
#include "utils/NSerialPort.h"
#include "utils/NWUtilsException.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using NUtils::NSerialPort;
using NUtils::NSerialPortSetting;
using ZandorTest::ReadFile;
using ZandorTest::ErrorOf;
using ZandorTest::StreamCount;
using ZandorTest::StreamTake;
using ZandorTest::StreamWrite;
using ZandorTest::WaitUntil;

// A pseudo-terminal pair: the port opens the slave side by its path; the test plays
// the device on the master side.
class PtyPair {
public:
    PtyPair()
    {
        char name[128] = {};
        int slave = -1;
        // If no pair can be had, mMaster stays -1 and the path stays empty, a state that
        // CloseMaster accepts.
        if (openpty(&mMaster, &slave, name, nullptr, nullptr) == 0) {
            // The port opens its own descriptor of the slave by name.
            close(slave);
            mSlavePath = name;
        }
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // ASSERT_EQ leaves only this method: after a short write the test is marked as failed, but its
    // next line still runs.
    void Write(const std::string& bytes) const { ASSERT_EQ(write(mMaster, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // What the device received within the time.
    std::string Read(size_t wanted, int timeoutMs = 3000) const
    {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (data.size() < wanted && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{mMaster, POLLIN, 0};
            // Polling in slices of 50 ms brings the loop back to the deadline even when the line
            // stays silent.
            if (poll(&readable, 1, 50) <= 0) {
                continue;
            }
            char chunk[8192];
            const ssize_t n = read(mMaster, chunk, sizeof chunk);
            // On Linux, reading a master fails once nobody holds the slave open. What arrived
            // until then is still returned.
            if (n <= 0) {
                break;
            }
            data.append(chunk, static_cast<size_t>(n));
        }
        return data;
    }
    void CloseMaster()
    {
        if (mMaster >= 0) {
            close(mMaster);
            // The destructor calls this again after a test has closed the master itself. Without
            // the -1 it would close a descriptor number that may belong to something else by then.
            mMaster = -1;
        }
    }
    const std::string& SlavePath() const { return mSlavePath; }

private:
    int mMaster = -1;
    std::string mSlavePath;
};

// Asks the driver what is in force on the port's descriptor, so the tests compare the effect and
// not what the port remembers.
termios Attributes(const NSerialPort& port)
{
    termios attributes{};
    tcgetattr(port.GetHandle(), &attributes);
    return attributes;
}


TEST(NSerialPortTest, SettingIsAppliedAsRawLineWithTheChosenFraming)
{
    ZandorTest::ScratchDir scratch;
    PtyPair pty;
    NSerialPort port(pty.SlavePath(), nullptr, nullptr);
    ASSERT_TRUE(port.Open());
    // The values are speed index, stop bits, parity and data bits, with a last one that stays 0 in
    // accepted settings. Index 4 gives 115200 baud, 2 gives 38400 and 0 gives 9600; parity 1 is
    // odd and 2 is even.
    port.SetPortSetting(NSerialPortSetting(4, 1, 0, 8, 0));
    termios applied = Attributes(port);
    EXPECT_EQ(cfgetospeed(&applied), speed_t(B115200));
    EXPECT_EQ(cfgetispeed(&applied), speed_t(B115200));
    EXPECT_EQ(applied.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(applied.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(applied.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    EXPECT_EQ(applied.c_cc[VMIN], 0);
    // VTIME counts tenths of a second. With VMIN at 0, a read on a silent line returns after half
    // a second instead of blocking for good.
    EXPECT_EQ(applied.c_cc[VTIME], 5);
    EXPECT_EQ(applied.c_lflag, 0u);
    EXPECT_EQ(applied.c_oflag, 0u);
    EXPECT_EQ(applied.c_iflag & (ICRNL | IGNBRK | IXON | IXOFF | IXANY), 0u);

    port.SetPortSetting(NSerialPortSetting(4, 2, 0, 8, 0));
    applied = Attributes(port);
    EXPECT_NE(applied.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(cfgetospeed(&applied), speed_t(B115200));
    port.SetPortSetting(NSerialPortSetting(0, 1, 0, 8, 0));
    applied = Attributes(port);
    EXPECT_EQ(cfgetospeed(&applied), speed_t(B9600));
}

// A pseudo-terminal keeps no parity or character size, so those bits are checked on
// the attributes as the port builds them.
TEST(NSerialPortTest, FramingBitsChangeOnlyWhatTheSettingNames)
{
    const struct {
        NSerialPortSetting setting;
        tcflag_t set;
        // Character size is a field of several bits, and the bits of CS7 are also part of CS8. The
        // row for 7 data bits therefore demands that the bit found only in CS8 is clear; a test
        // for CS7 alone would pass with CS8 too.
        tcflag_t clear;
    } cases[] = {
        {{4, 1, 0, 8, 0}, CS8 | CREAD | CLOCAL, CSTOPB | PARENB | PARODD | CRTSCTS},
        {{4, 2, 0, 8, 0}, CSTOPB | CS8, PARENB},
        {{4, 1, 1, 8, 0}, PARENB | PARODD | CS8, CSTOPB},
        {{4, 1, 2, 8, 0}, PARENB | CS8, PARODD},
        {{2, 1, 0, 7, 0}, CS7, PARENB | (CS8 & ~CS7)},
    };
    for (const auto& c : cases) {
        termios attributes{};
        // The start state is deliberately wrong, so a setting must clear bits as well as set them:
        // even parity, for instance, has to remove the PARODD placed here. HUPCL and ISTRIP belong
        // to no setting and must survive.
        attributes.c_cflag = CRTSCTS | PARODD | CSTOPB | CS6 | HUPCL;
        attributes.c_iflag = ICRNL | IXON | IXOFF | IXANY | IGNBRK | ISTRIP;
        attributes.c_oflag = OPOST;
        attributes.c_lflag = ECHO | ICANON;
        NSerialPort::ApplyToAttributes(c.setting, attributes);
        EXPECT_EQ(attributes.c_cflag & c.set, c.set);
        EXPECT_EQ(attributes.c_cflag & c.clear, 0u);
        EXPECT_NE(attributes.c_cflag & HUPCL, 0u);
        EXPECT_EQ(attributes.c_iflag, tcflag_t(ISTRIP));
        EXPECT_EQ(attributes.c_oflag | attributes.c_lflag, 0u);
        EXPECT_EQ(cfgetospeed(&attributes), c.setting.mBaud == 4 ? speed_t(B115200) : speed_t(B38400));
    }
}

TEST(NSerialPortTest, ValueOutsideTheTableIsRefusedAndChangesNothing)
{
    ZandorTest::ScratchDir scratch;
    PtyPair pty;
    NSerialPort port(pty.SlavePath(), nullptr, nullptr);
    ASSERT_TRUE(port.Open());
    port.SetPortSetting(NSerialPortSetting(3, 1, 0, 8, 0));
    const termios before = Attributes(port);
    // Each row spoils one value of an otherwise valid setting: speed index 5 and -1, 3 stop bits,
    // parity 3, 6 data bits, and 1 in the last place.
    const NSerialPortSetting refused[] = {
        {5, 1, 0, 8, 0}, {-1, 1, 0, 8, 0}, {3, 3, 0, 8, 0}, {3, 1, 3, 8, 0}, {3, 1, 0, 6, 0}, {3, 1, 0, 8, 1},
    };
    for (const NSerialPortSetting& setting : refused) {
        EXPECT_EQ(ErrorOf([&] { port.SetPortSetting(setting); }),
                  "NUtils_NSerialPort_COM_OPEN_FAILED : Failed to open serial port.");
        const termios after = Attributes(port);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
    // The port still remembers the last accepted setting, so a refused one is not stored either.
    EXPECT_EQ(port.mSetting.mBaud, 3);
}

TEST(NSerialPortTest, PortThatCannotOpenIsReportedNeverLoggedAsOpened)
{
    ZandorTest::ScratchDir scratch;
    NSerialPort port("/dev/no-such-tty", std::make_shared<NUtils::NInputStream>(),
                     std::make_shared<NUtils::NOutputStream>());
    // Capturing starts before SetPortSetting, which prints the first expected line. The exact
    // comparison also shows that Resume on a closed port prints nothing.
    testing::internal::CaptureStdout();
    port.SetPortSetting(NSerialPortSetting());
    port.Resume();
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't set port settings because the port is not opened.\n"
              "unable to open serial port for : /dev/no-such-tty ret = -1\n");
    EXPECT_FALSE(port.IsOpen());
    // The entry may reach the file after Open has returned. Searching earlier could miss the
    // unwanted texts merely because nothing had been written yet.
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/comm.log").find("Unable to open port") != std::string::npos; }));
    const std::string log = ReadFile("logs/comm.log");
    EXPECT_NE(log.find("[ERR] /dev/no-such-tty: Unable to open port: /dev/no-such-tty\n"), std::string::npos);
    EXPECT_EQ(log.find("Port opened"), std::string::npos);
    EXPECT_EQ(log.find("Opened port"), std::string::npos);
    // A failed open is told by the return value alone; the error flag stays down.
    EXPECT_FALSE(port.mErrorFlag.load());
}

TEST(NSerialPortTest, ThreadMovesBytesBothWaysAndLogsPrintableDumps)
{
    ZandorTest::ScratchDir scratch;
    PtyPair pty;
    auto input = std::make_shared<NUtils::NInputStream>();
    auto output = std::make_shared<NUtils::NOutputStream>();
    NSerialPort port(pty.SlavePath(), input, output);
    port.mLogData = true;
    ASSERT_TRUE(port.Open());
    port.SetPortSetting(NSerialPortSetting(4, 1, 0, 8, 0));
    // Waiting before the thread runs, so one read takes the whole chunk.
    pty.Write(std::string(1024, '\x01'));
    port.Resume();
    ASSERT_TRUE(WaitUntil([&] { return StreamCount(*input) == 1024; }));
    // Empties the stream so that the next count starts from 0; otherwise the five bytes below
    // would bring it to 1029.
    StreamTake(*input);

    // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
    // B is one: joined, the two would become the single byte 0x2B.
    pty.Write(std::string("A\x02" "B\r\n", 5));
    ASSERT_TRUE(WaitUntil([&] { return StreamCount(*input) == 5; }));
    EXPECT_EQ(StreamTake(*input), std::string("A\x02" "B\r\n", 5));

    StreamWrite(*output, std::string("hello\n"));
    EXPECT_EQ(pty.Read(6), "hello\n");

    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/comm.log").find("Sent: hello<0A>") != std::string::npos; }));
    const std::string log = ReadFile("logs/comm.log");
    EXPECT_NE(log.find("[DBG] " + pty.SlavePath() + ": Received: A<02>B<0D><0A>\n"), std::string::npos);
    // 1024 marks of four characters: pieces of 2000, 2000 and 96.
    std::string mark;
    for (int i = 0; i < 500; ++i) {
        mark += "<01>";
    }
    EXPECT_NE(log.find("Received: " + mark + "\n"), std::string::npos);
    // The prefix and the line end pin both sides of the piece, so these 96 characters cannot be
    // found inside one of the pieces of 2000.
    EXPECT_NE(log.find("Received: " + mark.substr(0, 96) + "\n"), std::string::npos);
    EXPECT_NE(log.find("Port opened"), std::string::npos);
}

TEST(NSerialPortTest, FullDriverBufferWaitsForRoomInsteadOfFailing)
{
    ZandorTest::ScratchDir scratch;
    PtyPair pty;
    NSerialPort port(pty.SlavePath(), nullptr, nullptr);
    ASSERT_TRUE(port.Open());
    port.SetPortSetting(NSerialPortSetting(4, 1, 0, 8, 0));
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // Running digits make a lost, doubled or swapped part visible, which equal bytes would
        // hide unless the length changed.
        data[i] = static_cast<char>('0' + i % 10);
    }
    std::string received;
    // The device needs a thread of its own, since Write below does not return until everything is
    // handed over. Its late start lets the driver's buffer fill first.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        received = pty.Read(data.size(), 20000);
    });
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(port.Write(data.data(), static_cast<unsigned>(data.size())), data.size()); }),
              "(nothing thrown)");
    // The thread writes to received, so the string may be read only after the join.
    device.join();
    // Compared inside EXPECT_TRUE so that a failure prints the size received and not 200000
    // characters.
    EXPECT_TRUE(received == data) << received.size();
}

TEST(NSerialPortTest, VanishedDeviceEndsTheThreadWithAnErrorNotTheProcess)
{
    ZandorTest::ScratchDir scratch;
    PtyPair pty;
    auto output = std::make_shared<NUtils::NOutputStream>();
    NSerialPort port(pty.SlavePath(), std::make_shared<NUtils::NInputStream>(), output);
    // Here the thread is resumed before the port is open, the reverse of the order used above, and
    // must wait for the port without raising an error.
    port.Resume();
    ASSERT_TRUE(port.Open());
    pty.CloseMaster();
    testing::internal::CaptureStdout();
    StreamWrite(*output, std::string("lost"));
    // The failure happens on the port's thread, so the flag is awaited before the error and the
    // captured text are looked at.
    ASSERT_TRUE(WaitUntil([&] { return port.mErrorFlag.load(); }));
    EXPECT_EQ(port.GetLastError().ToString(), "NUtils_NWException_NON_TRANSLATED_ERROR : Serial port write error");
    // The console shows the message three times for the one chunk before the port gives up.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "did not write valid data to serialport\n"
                                                      "did not write valid data to serialport\n"
                                                      "did not write valid data to serialport\n");
}

} // namespace
