/*
 * Runs a serial line on a thread of its own: bytes queued in the output stream go to the device,
 * and bytes read from the device go to the input stream. A handle of 0 or less means closed; Open
 * stores one and applies the settings, ClosePort takes it away, and the thread idles in between.
 * Write relies on the baud rate that SetPortSetting leaves behind to judge how long a full driver
 * buffer may take to drain. Either stream may be null.
 */
#include "utils/NSerialPort.h"

#include "utils/NLog.h"
#include "utils/NSerialPort_Language.h"
#include "utils/NStreamLock.h"
#include "utils/NWUtilsException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace NUtils {

void NSerialPort_Language::DefineText()
{
    SetText("COM_OPEN_FAILED", "Failed to open serial port.");
}

namespace {

// The text table is loaded once, when the first port is constructed, and its ID then serves every
// later port. The key defined above is the one SetPortSetting throws with.
const NWClassID& SerialPortClass()
{
    static const NWClassID id = [] {
        NSerialPort_Language table;
        table.LoadText();
        return table.GetClassID();
    }();
    return id;
}

// The index must be 0 to 4, for example 4 for B115200. SetPortSetting therefore runs IsValid
// before the index gets here.
speed_t Speed(int32_t index)
{
    static const speed_t speeds[] = {B9600, B19200, B38400, B57600, B115200};
    return speeds[index];
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

NSerialPort::NSerialPort(std::string device, std::shared_ptr<NInputStream> input,
                         std::shared_ptr<NOutputStream> output)
    : NThread(this, 1, device.c_str()),
      NWLanguage(SerialPortClass()),
      mLogSource(device),
      mPortName(device),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
}

void NSerialPort::ClosePort()
{
    // The exchange hands the handle to one caller only, so two threads closing at once do not
    // close the descriptor twice.
    const int handle = mHandle.exchange(0);
    if (handle > 0) {
        close(handle);
        std::printf("Port closed\n");
        NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_4, "Port closed");
    }
}

bool NSerialPort::Open()
{
    if (IsOpen()) {
        return true;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the line from
    // becoming the process's controlling terminal.
    const int handle = open(mPortName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        std::printf("unable to open serial port for : %s ret = %d\n", mPortName.c_str(), handle);
        NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_1, "Unable to open port: %s", mPortName.c_str());
        return false;
    }
    NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_1, "Opened port : %s", mPortName.c_str());
    // Stored before the settings are applied, because SetPortSetting takes the handle from the
    // member.
    mHandle.store(handle);
    SetPortSetting(mSetting);
    NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_4, "Port opened");
    return true;
}

void NSerialPort::SetPortSetting(const NSerialPortSetting& setting)
{
    const int handle = mHandle.load();
    if (handle <= 0) {
        std::printf("Can't set port settings because the port is not opened.\n");
        return;
    }
    // Checked before anything is touched, so a bad value leaves the port as it was.
    if (!IsValid(setting)) {
        throw NWUtilsException(this, "COM_OPEN_FAILED");
    }
    // The driver's current attributes are the starting point, so bits that ApplyToAttributes does
    // not touch keep their values.
    termios attributes{};
    if (tcgetattr(handle, &attributes) != 0) {
        throw NWUtilsException(this, "COM_OPEN_FAILED");
    }
    ApplyToAttributes(setting, attributes);
    if (tcsetattr(handle, TCSANOW, &attributes) != 0) {
        throw NWUtilsException(this, "COM_OPEN_FAILED");
    }
    // Write and Execute count on calls that return at once; a blocking read would hold up queued
    // output.
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL, 0) | O_NONBLOCK);
    // Remembered only after the driver took it, so the next Open applies the last setting that
    // worked.
    mSetting = setting;
    mLineBaud.store(NSerialPortSetting::BaudRate(setting.mBaud));
}

bool NSerialPort::IsValid(const NSerialPortSetting& setting)
{
    return NSerialPortSetting::BaudRate(setting.mBaud) != 0 && (setting.mStopBits == 1 || setting.mStopBits == 2) &&
           setting.mParity >= 0 && setting.mParity <= 2 && (setting.mDataBits == 7 || setting.mDataBits == 8) &&
           setting.mFlowControl == 0;
}

void NSerialPort::ApplyToAttributes(const NSerialPortSetting& setting, termios& attributes)
{
    attributes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | ICRNL);
    // With no output or local flags the driver neither translates line ends, echoes, nor collects
    // whole lines: binary data passes unchanged.
    attributes.c_oflag = 0;
    attributes.c_lflag = 0;
    // VTIME counts tenths of a second, so 5 is half a second; with VMIN at 0 a read may end
    // without a byte.
    attributes.c_cc[VTIME] = 5;
    attributes.c_cc[VMIN] = 0;
    cfsetispeed(&attributes, Speed(setting.mBaud));
    cfsetospeed(&attributes, Speed(setting.mBaud));
    if (setting.mStopBits == 2) {
        attributes.c_cflag |= CSTOPB;
    } else {
        attributes.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    // Both bits are cleared first, so an earlier parity cannot linger: 0 leaves none, 1 sets odd,
    // 2 sets even.
    attributes.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (setting.mParity == 1) {
        attributes.c_cflag |= PARENB | PARODD;
    } else if (setting.mParity == 2) {
        attributes.c_cflag |= PARENB;
    }
    // CS7 and CS8 share the CSIZE bits, so the old size must go before the new one is set.
    attributes.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    attributes.c_cflag |= setting.mDataBits == 7 ? CS7 : CS8;
    // With software flow control on, the driver would take the XON and XOFF bytes out of the data.
    attributes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    attributes.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    // CREAD turns the receiver on; CLOCAL ignores the modem control lines.
    attributes.c_cflag |= CREAD | CLOCAL;
}

bool NSerialPort::WaitForRoom(unsigned int bytesLeft) const
{
    // Twice the time the bytes take on the line (ten bits a character), at least 100 ms.
    const int32_t baud = std::max<int32_t>(mLineBaud.load(), 9600);
    // 960 bytes at 9600 baud take one second: 2000 * 10 * 960 / 9600 is 2000, so the limit is 2100
    // ms. The long long factor keeps the product from overflowing an int.
    const int timeoutMs = 100 + static_cast<int>(2000LL * 10 * bytesLeft / baud);
    pollfd room{mHandle.load(), POLLOUT, 0};
    return poll(&room, 1, timeoutMs) > 0 && (room.revents & POLLOUT) != 0 &&
           (room.revents & (POLLERR | POLLHUP)) == 0;
}

// Returns only when all bytes are written, otherwise throws. The driver may take a part at a time,
// and each part moves the start of the next write.
unsigned int NSerialPort::Write(const char* data, unsigned int size)
{
    unsigned int written = 0;
    int failures = 0;
    while (written < size) {
        const ssize_t n = write(mHandle.load(), data + written, size - written);
        if (n > 0) {
            written += static_cast<unsigned int>(n);
            // Only failures in a row count: any progress starts the count again, and the third
            // without progress throws. A driver buffer that does not drain in time counts as one.
            failures = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A full driver buffer is not a failure as long as it drains in time.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForRoom(size - written)) {
            continue;
        }
        std::printf("did not write valid data to serialport\n");
        Pause(10);
        if (++failures == 3) {
            throw NWException(std::string("Serial port write error"));
        }
    }
    return size;
}

void NSerialPort::Execute()
{
    char buffer[CHUNK];
    while (!mStopRequested.load()) {
        const int handle = mHandle.load();
        if (handle <= 0) {
            // The thread outlives a closed port and carries on once Open has stored a handle.
            Pause(100);
            continue;
        }
        bool sent = false;
        if (mOutputStream) {
            unsigned int count = 0;
            {
                // The lock covers only the copy and the removal, so whoever fills the stream does
                // not wait while the line drains. At most CHUNK bytes go out per pass, which lets
                // reading take its turn.
                const NStreamLock hold(*mOutputStream);
                count = static_cast<unsigned int>(std::min<size_t>(mOutputStream->mBuffer.size(), CHUNK));
                std::copy_n(mOutputStream->mBuffer.begin(), count, buffer);
                mOutputStream->mBuffer.erase(mOutputStream->mBuffer.begin(), mOutputStream->mBuffer.begin() + count);
            }
            if (count > 0) {
                Write(buffer, count);
                sent = true;
                if (mLogData.load()) {
                    NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_7, "Sent: %s",
                              BinaryToString(buffer, count).c_str());
                }
            }
        }
        // The buffer is shared with the sending half, so the sent bytes had to be logged before
        // this overwrites them.
        const ssize_t n = read(handle, buffer, CHUNK);
        // No data and a read error are treated alike. The pause is skipped after sending, so a
        // long queue goes out without gaps.
        if (n <= 0) {
            if (!sent) {
                Pause(mIdleSleepMs);
            }
            continue;
        }
        if (mLogData.load()) {
            LogReceived(buffer, static_cast<unsigned int>(n));
        }
        if (mInputStream) {
            const NStreamLock hold(*mInputStream);
            mInputStream->Write(reinterpret_cast<const uint8_t*>(buffer), static_cast<uint64_t>(n));
        }
    }
}

void NSerialPort::LogReceived(const char* data, unsigned int size) const
{
    // Converted first and cut afterwards, so LOG_PIECE limits the characters of a log line, not
    // the bytes received.
    const std::string dump = BinaryToString(data, size);
    for (size_t offset = 0; offset < dump.size(); offset += LOG_PIECE) {
        NLog::Log(&mLogSource, NLog::LOG_COMM, NLog::LOG_LEVEL_7, "Received: %s",
                  dump.substr(offset, LOG_PIECE).c_str());
    }
}

std::string NSerialPort::BinaryToString(const char* data, unsigned int size) const
{
    // Built with the size, since the data may hold zero bytes and has no terminator.
    return NLog::GetCStyleSafeString(std::string(data, size));
}

} // namespace NUtils
