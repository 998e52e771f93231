#pragma once

// Scripted DCS peers for the link tests: a byte channel over a socket or a
// pseudo-terminal that reads and writes whole frames, loopback TCP and UDP helpers,
// and the counts of threads and descriptors for the leak checks.

#include "dcs/NDcsPacket.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FreePort.h"
#include "utils/NCommandRunner.h"
#include "utils/NFixedInterfaceList.h"
#include "utils/NManualTickClock.h"
#include "utils/NNetworkSettings.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWException.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace DcsLinkTest {

constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

inline void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The process's tick clock from now on, moved by the test; the next test starts on
// the steady clock again.
class HandClock {
public:
    HandClock() { NTickClock::Install(mClock); }
    HandClock(const HandClock&) = delete;
    HandClock& operator=(const HandClock&) = delete;

    void AdvanceMs(int64_t ms) { mClock->AdvanceMs(ms); }

private:
    const std::shared_ptr<NManualTickClock> mClock = std::make_shared<NManualTickClock>(1000000000);
};

using ZandorTest::ErrorOf;

inline bool HasKey(const std::string& error, const std::string& key)
{
    return error.find(key) != std::string::npos;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (MsSince(start) > timeoutMs) {
            return false;
        }
        SleepMs(5);
    }
    return true;
}

// The frame of the record lines as the tracer writes it, with its CRC.
inline std::string Frame(const std::vector<std::string>& records)
{
    NDcsPacket packet;
    for (const std::string& line : records) {
        packet.addRecord(std::make_unique<NDcsRecord>(line));
    }
    return packet.GetFrame();
}

// The record texts of a frame ("LABEL=v;v"), empty for bytes that hold none.
inline std::vector<std::string> RecordsOf(const std::string& frame)
{
    std::vector<std::string> records;
    if (frame.empty()) {
        return records;
    }
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(frame);
    NDcsPacket packet;
    try {
        packet.RecvPacket(stream);
    } catch (const std::exception&) {
        return records;
    }
    for (size_t i = 0; i < packet.GetNumRecords(); ++i) {
        records.push_back(packet.GetRecord(i)->ToString());
    }
    return records;
}

inline bool Holds(const std::vector<std::string>& records, const std::string& record)
{
    for (const std::string& entry : records) {
        if (entry == record) {
            return true;
        }
    }
    return false;
}

// The frame's CRC line counts: a frame whose CRC matches its records.
inline bool HasValidCrc(const std::string& frame)
{
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(frame);
    NDcsPacket packet;
    try {
        packet.RecvPacket(stream);
    } catch (const std::exception&) {
        return false;
    }
    return packet.HasCheckedCrc();
}

// What a guest sends while it holds a connection, and how often.
struct GuestBytes {
    const char* what;
    int64_t everyMs;
    std::string bytes;
};

// One end of a byte pipe to the tracer: a connected socket or a pty master. Owns
// the descriptor.
class Channel {
public:
    Channel() = default;
    explicit Channel(int fd) : mFd(fd) {}
    ~Channel() { Close(); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    Channel(Channel&& other) noexcept : mFd(other.mFd), mPending(std::move(other.mPending)) { other.mFd = -1; }
    Channel& operator=(Channel&& other) noexcept
    {
        if (this != &other) {
            Close();
            mFd = other.mFd;
            mPending = std::move(other.mPending);
            other.mFd = -1;
        }
        return *this;
    }

    bool IsOpen() const { return mFd >= 0; }
    int Fd() const { return mFd; }
    void Close()
    {
        if (mFd >= 0) {
            ::close(mFd);
            mFd = -1;
        }
    }

    bool Write(const std::string& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                const ssize_t w = ::write(mFd, bytes.data() + done, bytes.size() - done);
                if (w <= 0) {
                    return false;
                }
                done += static_cast<size_t>(w);
                continue;
            }
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    SleepMs(1);
                    continue;
                }
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool SendFrame(const std::vector<std::string>& records) const { return Write(Frame(records)); }
    bool SendAck() const { return Write(std::string(1, ACK)); }

    // The next byte within the time, or -1.
    int ReadByte(int timeoutMs)
    {
        if (!Fill([this] { return !mPending.empty(); }, timeoutMs)) {
            return -1;
        }
        const auto byte = static_cast<unsigned char>(mPending.front());
        mPending.erase(0, 1);
        return byte;
    }

    // The bytes up to and including the next GS that does not follow ESC (the bytes
    // before its FS dropped), or empty when none comes within the time.
    std::string ReadFrame(int timeoutMs)
    {
        const auto complete = [this] { return FrameEnd() != std::string::npos; };
        if (!Fill(complete, timeoutMs)) {
            return {};
        }
        const size_t end = FrameEnd();
        std::string frame = mPending.substr(0, end + 1);
        mPending.erase(0, end + 1);
        const size_t fs = frame.find('\x1c');
        return fs == std::string::npos ? std::string() : frame.substr(fs);
    }

    // A frame, answered with ACK; its records.
    std::vector<std::string> ReadAndAck(int timeoutMs = 8000)
    {
        const std::string frame = ReadFrame(timeoutMs);
        if (frame.empty()) {
            return {};
        }
        SendAck();
        return RecordsOf(frame);
    }

    // Sends the records and expects the tracer's ACK.
    bool SendAndExpectAck(const std::vector<std::string>& records, int timeoutMs = 8000)
    {
        return SendFrame(records) && ReadByte(timeoutMs) == ACK;
    }

    // Everything that arrives within the time.
    std::string Drain(int ms)
    {
        Fill([] { return false; }, ms);
        std::string all;
        all.swap(mPending);
        return all;
    }

    // True when the peer closed (or the pipe broke) within the time.
    bool WaitClosed(int timeoutMs)
    {
        const auto start = Clock::now();
        while (MsSince(start) < timeoutMs) {
            pollfd readable{mFd, POLLIN, 0};
            if (::poll(&readable, 1, 20) > 0) {
                char chunk[4096];
                const ssize_t n = ::read(mFd, chunk, sizeof chunk);
                if (n <= 0) {
                    return true;
                }
                mPending.append(chunk, static_cast<size_t>(n));
            }
        }
        return false;
    }

private:
    size_t FrameEnd() const
    {
        for (size_t i = 0; i < mPending.size(); ++i) {
            if (mPending[i] == '\x1d' && (i == 0 || mPending[i - 1] != '\x1b')) {
                return i;
            }
        }
        return std::string::npos;
    }

    bool Fill(const std::function<bool()>& done, int timeoutMs)
    {
        const auto start = Clock::now();
        while (!done()) {
            const int64_t left = timeoutMs - MsSince(start);
            if (left <= 0 || mFd < 0) {
                return false;
            }
            pollfd readable{mFd, POLLIN, 0};
            if (::poll(&readable, 1, static_cast<int>(std::min<int64_t>(left, 50))) <= 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t n = ::read(mFd, chunk, sizeof chunk);
            if (n <= 0) {
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                return done();
            }
            mPending.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    int mFd = -1;
    std::string mPending;
};

inline sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

inline int BoundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A socket of the type bound to 127.0.0.1 at the port (0: any free port), or -1. A
// datagram socket on any free port is not shared: the kernel could give a sharing one a
// port that another test's sharing socket holds, and the datagrams to that port would
// then reach only one of the two.
inline int BoundSocket(int type, int port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    if (type == SOCK_STREAM || port != 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    const sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TCP listener on 127.0.0.1 (port 0: any free port).
class Listener {
public:
    explicit Listener(int port = 0) : mFd(BoundSocket(SOCK_STREAM, port))
    {
        if (mFd >= 0 && ::listen(mFd, 16) != 0) {
            ::close(mFd);
            mFd = -1;
        }
        mPort = mFd >= 0 ? BoundPort(mFd) : 0;
    }
    ~Listener()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int Port() const { return mPort; }
    std::string PortText() const { return std::to_string(mPort); }

    // The next client within the time; a closed channel when none came.
    Channel Accept(int timeoutMs)
    {
        pollfd readable{mFd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0) {
            return Channel();
        }
        return Channel(::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int mFd = -1;
    int mPort = 0;
};

// A client connected to 127.0.0.1 at the port, from another loopback address when
// one is given (a second host, as the server sees it).
inline Channel Connect(int port, const char* from = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_aton(from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    const sockaddr_in address = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return Channel();
    }
    return Channel(fd);
}

// A datagram socket on 127.0.0.1 (port 0: any free port).
class Datagrams {
public:
    explicit Datagrams(int port = 0) : mFd(BoundSocket(SOCK_DGRAM, port)) {}
    ~Datagrams()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Datagrams(const Datagrams&) = delete;
    Datagrams& operator=(const Datagrams&) = delete;

    bool IsOpen() const { return mFd >= 0; }
    int Port() const { return BoundPort(mFd); }
    bool SendTo(int port, const std::string& bytes) const
    {
        const sockaddr_in target = Loopback(port);
        return ::sendto(mFd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target) == static_cast<ssize_t>(bytes.size());
    }
    // One datagram within the time, or empty.
    std::string Receive(int timeoutMs) const
    {
        pollfd readable{mFd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0) {
            return {};
        }
        char datagram[65536];
        const ssize_t n = ::recv(mFd, datagram, sizeof datagram, 0);
        return n > 0 ? std::string(datagram, static_cast<size_t>(n)) : std::string();
    }

private:
    int mFd = -1;
};

// A port for a link to bind itself (see ZandorTest::FreePort).
inline int FreePort()
{
    return ZandorTest::FreePort();
}

// A pseudo-terminal pair: the tracer opens the slave by its path, the test plays the
// peer on the master.
class Pty {
public:
    Pty()
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            if (master >= 0) {
                ::close(master);
            }
            return;
        }
        mSlavePath = ::ptsname(master);
        mMaster = Channel(master);
    }
    Channel& Master() { return mMaster; }
    const std::string& SlavePath() const { return mSlavePath; }

private:
    Channel mMaster;
    std::string mSlavePath;
};

inline size_t CountEntries(const char* folder)
{
    DIR* directory = ::opendir(folder);
    if (directory == nullptr) {
        return 0;
    }
    size_t count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(directory);
    return count;
}

// The smallest of a few readings: a descriptor the log thread holds for a moment,
// or the one the count itself opens, does not count.
inline size_t SteadyCount(const char* folder)
{
    size_t least = CountEntries(folder);
    for (int i = 0; i < 5; ++i) {
        SleepMs(20);
        least = std::min(least, CountEntries(folder));
    }
    return least;
}

inline size_t CountThreads()
{
    return SteadyCount("/proc/self/task");
}

inline size_t CountDescriptors()
{
    return SteadyCount("/proc/self/fd");
}

// The process's network view for a test: one wired interface at 127.0.0.1, the
// discovery broadcast to 127.0.0.1, and "hostname -I" answering 127.0.0.1. The next
// test starts on the machine's own view again.
class LoopbackNetwork {
public:
    LoopbackNetwork()
    {
        NNetworkSettings::SetInterfaceList(
            std::make_shared<NFixedInterfaceList>(std::vector<NInterfaceAddress>{{"eth0", "127.0.0.1"}}));
        NNetworkSettings::SetBroadcastAddress("127.0.0.1");
        mRunner = std::make_shared<NScriptedCommandRunner>();
        mRunner->SetOutput({"hostname", "-I"}, "127.0.0.1 \n");
        NCommandRunner::Install(mRunner);
    }
    LoopbackNetwork(const LoopbackNetwork&) = delete;
    LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

    NScriptedCommandRunner& Runner() { return *mRunner; }

private:
    std::shared_ptr<NScriptedCommandRunner> mRunner;
};

} // namespace DcsLinkTest
