/*
 * Moves bytes between a connected TCP socket and a pair of in-memory streams, and supplies the
 * texts for the ETH_ error keys. Execute alternates Send and Read until a stop is requested, the
 * peer closes or an error is thrown, and then closes the socket. Outgoing bytes are taken from the
 * output stream under its lock and wait in mIoBuffer until the kernel accepts them; incoming bytes
 * pass through mReadBuffer into the input stream. Another thread ends the loop through
 * mStopRequested, which is looked at once per pass.
 */
#include "utils/NTcpConnection.h"

#include "utils/NSocketAddress.h"
#include "utils/NStreamLock.h"
#include "utils/NTcpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NUtils {

// NTcpCall fails with three of these keys and NTcpClient throws with them, so a renamed key has to
// change there as well.
void NTcpConnection_Language::DefineText()
{
    SetText("ETH_LIBRARY_STARTUP", "Failed to start WINSOCK API.");
    SetText("ETH_RESOLVER_FAILED", "Failed to resolve server name.");
    SetText("ETH_SOCKET_CREATE_FAILED", "Failed to create a socket.");
    SetText("ETH_SOCKET_OPEN_FAILED", "Failed to create a socket.");
    SetText("ETH_SOCKET_LISTEN_FAILED", "Failed to listen with this socket.");
    SetText("ETH_SOCKET_CONNECT_FAILED", "Failed to connect to server.");
    SetText("ETH_SOCKET_CLOSE_FAILED", "Failed to close active connection.");
    SetText("ETH_SOCKET_READ_FAILED", "Broken pipe. Failed to read on the socket.");
    SetText("ETH_SOCKET_WRITE_FAILED", "Broken pipe. Failed to write on the socket.");
}

const NWClassID& NTcpConnection_Language::LoadedClass()
{
    // The table is loaded on the first call only; threads that arrive during the load wait for it
    // and then share the same id.
    static const NWClassID id = [] {
        NTcpConnection_Language table;
        table.LoadText();
        return table.GetClassID();
    }();
    return id;
}

namespace {

// The longest sleep of an idle pass. Neither a stop request nor newly queued output wakes the
// poll, so each may wait this long to be noticed.
constexpr int IDLE_PASS_MS = 20;

bool WouldBlock(int error)
{
    // EINTR belongs here because an interrupted call has moved nothing and the next pass simply
    // tries again.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Failures are ignored: a socket that is no TCP socket has no half-open state to end.
void KeepAlive(int socket)
{
    const int on = 1;
    const int idle = NTcpConnection::KEEPALIVE_IDLE_S;
    const int interval = NTcpConnection::KEEPALIVE_INTERVAL_S;
    const int probes = NTcpConnection::KEEPALIVE_PROBES;
    const unsigned timeout = NTcpConnection::USER_TIMEOUT_MS;
    setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // Keepalive probes watch over a quiet line; this option bounds how long data already sent may
    // stay unacknowledged.
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

} // namespace

NTcpConnection::NTcpConnection(int socket, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output,
                               std::string name, NLog::LOG_CATEGORY category, std::shared_ptr<NLineThrottle> lines)
    : NThread(this, 1, "TCP/IP SERVER - CONNECTION"),
      NWLanguage(NTcpConnection_Language::LoadedClass()),
      mIoBuffer(mBufferSize, 0),
      mReadBuffer(mBufferSize, 0),
      mSocket(socket),
      mLogSource(std::move(name)),
      mLogCategory(category),
      mLines(lines ? std::move(lines) : std::make_shared<NLineThrottle>(0)),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
    // The kernel's own buffer sizes are kept: shrunk to nothing, every few kilobytes
    // wait for the peer's delayed acknowledgement and megabytes take minutes.
    NSocketAddress::SetNonBlocking(socket);
    KeepAlive(socket);
}

NTcpConnection::~NTcpConnection()
{
    std::printf("~NTcpConnection()\n");
    // A connection that was started closes its socket at the end of Execute instead.
    if (mSuspended.load()) {
        // Never started: no thread of its own will close the socket.
        Close();
    }
}

void NTcpConnection::StopRequested()
{
    std::printf("NTcpConnection::StopRequested\n");
    // Only the flag is set, and the socket is left to the thread. Closing it here could free the
    // descriptor number for reuse while Send or Read is still working with it.
    mStopRequested.store(true);
    mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Stop requested");
}

void NTcpConnection::Execute()
{
    // A missing stream does not stop the loop: without an output stream nothing is sent, and
    // without an input stream received bytes are read and dropped.
    if (!mOutputStream) {
        std::printf("NTcpConnection no output stream!\n");
    }
    if (!mInputStream) {
        std::printf("NTcpConnection no input stream!\n");
    }
    // Whatever Send or Read throws is caught below, so a broken connection still gets to Close and
    // no exception of theirs leaves the thread.
    try {
        bool peerClosed = false;
        while (!mStopRequested.load() && !peerClosed) {
            // Both directions get a turn in each pass and each moves at most one buffer, so heavy
            // traffic one way does not hold up the other.
            const bool sent = Send();
            const bool received = Read(peerClosed);
            // The thread sleeps only after a pass that moved nothing; while bytes flow, the next
            // pass follows at once.
            if (!sent && !received && !peerClosed) {
                WaitForSocket(IDLE_PASS_MS);
            }
        }
    } catch (const NWException& error) {
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Exception occurs in NTcpConnection: %s",
                  error.ToString().c_str());
        std::printf("NTcpConnection::Exeception %s\n", error.ToString().c_str());
    } catch (const std::exception& error) {
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Exception occurs in NTcpConnection: %s", error.what());
        std::printf("NTcpConnection::Exeception %s\n", error.what());
    } catch (...) {
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Unknown Exception occurs in NTcpConnection");
        std::printf("NTcpConnection:: unknown exception \n");
    }
    if (mStopRequested.load()) {
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "NTcpConnection thread stop requested");
    }
    std::printf("NTcpConnection::Execute() end so cleanup connection\n");
    // Called by the thread that did the sending and reading, so neither can be in progress on the
    // socket.
    Close();
}

bool NTcpConnection::Send()
{
    // New bytes are fetched only once the previous block is gone; an earlier refill would
    // overwrite bytes not yet sent.
    if (mPendingBegin == mPendingEnd && mOutputStream) {
        // The lock covers the copy and the erase but not the sending below, so writers to the
        // stream do not wait for the network.
        const NStreamLock hold(*mOutputStream);
        const size_t count = std::min<size_t>(mOutputStream->mBuffer.size(), mBufferSize);
        std::copy_n(mOutputStream->mBuffer.begin(), count, mIoBuffer.begin());
        mOutputStream->mBuffer.erase(mOutputStream->mBuffer.begin(),
                                     mOutputStream->mBuffer.begin() + static_cast<std::ptrdiff_t>(count));
        mPendingBegin = 0;
        mPendingEnd = count;
    }
    bool moved = false;
    while (mPendingBegin < mPendingEnd) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error return; without it
        // SIGPIPE would by default end the process.
        const ssize_t sent = send(mSocket.load(), mIoBuffer.data() + mPendingBegin, mPendingEnd - mPendingBegin,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // The kernel may accept only part: if it takes 600 of 1000 pending bytes,
            // mPendingBegin becomes 600 and the next turn offers the other 400.
            mPendingBegin += static_cast<size_t>(sent);
            moved = true;
            continue;
        }
        if (sent < 0 && WouldBlock(errno)) {
            // The rest waits for room in the kernel's buffer; nothing is dropped.
            break;
        }
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to write data. Broken pipe.");
        throw NWUtilsException(this, "ETH_SOCKET_WRITE_FAILED");
    }
    return moved;
}

bool NTcpConnection::Read(bool& peerClosed)
{
    const ssize_t received = recv(mSocket.load(), mReadBuffer.data(), mReadBuffer.size(), MSG_DONTWAIT);
    if (received > 0) {
        // The bytes have already left the socket, so without a stream they are gone, yet the pass
        // still counts as one that moved data.
        if (mInputStream) {
            // If an observer throws out of Write, the lock is released and the exception ends the
            // connection through Execute.
            const NStreamLock hold(*mInputStream);
            mInputStream->Write(mReadBuffer.data(), static_cast<uint64_t>(received));
        }
        return true;
    }
    if (received == 0) {
        // The peer has closed its side: nothing more will come, and the owner must see it.
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Connection closed by the peer");
        peerClosed = true;
        return false;
    }
    // Saved at once, because the log and print calls below may change errno.
    const int error = errno;
    if (WouldBlock(error)) {
        return false;
    }
    mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to read data. WSAGetLastError()=%d",
              static_cast<int>(received));
    std::printf("NTcpConnection::Read() recv Returned %d\n", static_cast<int>(received));
    std::printf("Error was %s (%d)\n", std::strerror(error), error);
    throw NWUtilsException(this, "ETH_SOCKET_READ_FAILED");
}

void NTcpConnection::WaitForSocket(int timeoutMs) const
{
    pollfd socket{mSocket.load(), POLLIN, 0};
    // POLLOUT is asked for only while bytes are pending: a socket with free room is writable at
    // any time and would end each idle wait immediately.
    if (mPendingBegin < mPendingEnd) {
        socket.events |= POLLOUT;
    }
    // The result is not needed, since the next pass tries both directions anyway.
    poll(&socket, 1, timeoutMs);
}

void NTcpConnection::Close()
{
    const int socket = mSocket.load();
    std::printf("NTcpConnection::Close() for socket %d\n", socket);
    // A second call only logs. Closing the same number twice could hit a descriptor that the
    // system has since given to something else.
    if (mClosed) {
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing already closed");
    } else {
        // Runs while the socket is still open, ahead of the shutdown.
        OnClosing();
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing connection");
        std::printf("NTcpConnection::Close() shutdown socket %d\n", socket);
        shutdown(socket, SHUT_RDWR);
        std::printf("NTcpConnection::Close() close socket %d\n", socket);
        close(socket);
        mLines->Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Connection closed");
        mClosed = true;
        std::printf("NTcpConnection::Close() finish closing %d\n", socket);
    }
    // A later send or recv on -1 fails with an error instead of reaching a reused descriptor.
    mSocket.store(-1);
}

} // namespace NUtils
