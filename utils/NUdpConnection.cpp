/*
 * Runs the traffic of one UDP peer on a thread of its own, in passes that first empty the output
 * stream into datagrams and then move the waiting datagrams into the input stream. Other threads
 * meet this one at the two streams, whose locks are held just for the copying, and at the atomic
 * socket and stop flag. A send or receive error ends the loop, and the socket is closed on the way
 * out, which is how an owner sees that the connection is over.
 */
#include "utils/NUdpConnection.h"

#include "utils/NSocketAddress.h"
#include "utils/NStreamLock.h"
#include "utils/NUdpConnection_Language.h"
#include "utils/NWUtilsException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NUtils {

const NWClassID& NUdpConnection_Language::LoadedClass()
{
    // The texts are loaded on the first call; threads arriving at the same time wait until that
    // one load is done.
    static const NWClassID id = [] {
        NUdpConnection_Language table;
        table.LoadText();
        return table.GetClassID();
    }();
    return id;
}

namespace {

// Both the pause between two passes and the longest single wait for room in a full send buffer.
constexpr int PASS_MS = 100;

bool IsBroadcast(const sockaddr_in& peer)
{
    return peer.sin_addr.s_addr == htonl(INADDR_BROADCAST);
}

} // namespace

// Takes over the socket. mIoBuffer can be sized from mBufferSize because that member is declared,
// and so initialised, before it.
NUdpConnection::NUdpConnection(int socket, sockaddr_in peer, std::shared_ptr<NInputStream> input,
                               std::shared_ptr<NOutputStream> output, std::string name, NLog::LOG_CATEGORY category)
    : NThreadNew("UDP/IP SERVER - CONNECTION"),
      NWLanguage(NUdpConnection_Language::LoadedClass()),
      mIoBuffer(mBufferSize, 0),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output)),
      mSocket(socket),
      mPeer(peer),
      mLogSource(std::move(name)),
      mLogCategory(category)
{
}

NUdpConnection::~NUdpConnection()
{
    // The worker has joined the thread already; a connection that never ran still
    // owns its socket.
    CloseSocket();
}

// Makes one pass even if the stop was raised before the start. The handlers swallow what they
// catch, so an error here ends the thread through the log and not through the base's last error
// and error flag.
void NUdpConnection::Execute()
{
    try {
        do {
            Send();
            Receive();
        } while (SleepUnlessStopped(PASS_MS));
    } catch (const NWException& error) {
        std::printf("NUdpConnection Exceute error %s\n", error.ToString().c_str());
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Exception occurs in NUdpConnection: %s",
                  error.ToString().c_str());
    } catch (const std::exception& error) {
        std::printf("NUdpConnection Exceute error %s\n", error.what());
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Exception occurs in NUdpConnection: %s", error.what());
    } catch (...) {
        std::printf("NUdpConnection Exceute error \n");
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Unknown Exception occurs in NUdpConnection");
    }
    if (mStop.load()) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "NUdpConnection thread stop requested");
    }
    // Turns IsClosed() true from the connection's own thread, so an owner can drop the ended
    // connection without having asked it to stop.
    CloseSocket();
}

void NUdpConnection::Send()
{
    if (!mOutputStream) {
        return;
    }
    // An output longer than one datagram can carry goes out in datagram-sized pieces,
    // all of it in this pass.
    for (;;) {
        size_t count = 0;
        {
            const NStreamLock hold(*mOutputStream);
            // With 100000 bytes waiting, the first round takes 65507, the second 34493, and the
            // third finds nothing and ends the pass. The bytes leave the stream before they are
            // sent, so a failed send does not put them back.
            count = std::min<size_t>(mOutputStream->mBuffer.size(), mBufferSize);
            std::copy_n(mOutputStream->mBuffer.begin(), count, mIoBuffer.begin());
            mOutputStream->mBuffer.erase(mOutputStream->mBuffer.begin(),
                                         mOutputStream->mBuffer.begin() + static_cast<std::ptrdiff_t>(count));
        }
        if (count == 0) {
            return;
        }
        // Sent with the stream lock released, so a writer is not held up while the socket waits
        // for room.
        SendDatagram(mIoBuffer.data(), count);
    }
}

void NUdpConnection::SendDatagram(const uint8_t* data, size_t length)
{
    // A full buffer gets one more try after a wait of at most PASS_MS. The result of poll() is not
    // needed, since the next sendto() tells whether there is room. Other errors, or a second full
    // buffer, lead to the exception.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t sent = sendto(mSocket.load(), data, length, MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*>(&mPeer), sizeof mPeer);
        if (sent == static_cast<ssize_t>(length)) {
            return;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            pollfd room{mSocket.load(), POLLOUT, 0};
            poll(&room, 1, PASS_MS);
            continue;
        }
        break;
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to write data. Broken pipe.");
    const NWUtilsException error(this, "ETH_SOCKET_WRITE_FAILED");
    std::printf("UdpConnection Write error %s\n", error.ToString().c_str());
    throw error;
}

// Shares mIoBuffer with Send() without a lock, because Execute() calls the two in turn on one
// thread.
void NUdpConnection::Receive()
{
    if (IsBroadcast(mPeer)) {
        return;
    }
    // Everything that waits is taken, so a burst is not cut to one datagram a pass.
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t received = recvfrom(mSocket.load(), mIoBuffer.data(), mIoBuffer.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&sender), &length);
        if (received < 0) {
            // Kept at once, since the logging and printing below may change errno.
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
                return;
            }
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_1, "Failed to read data. WSAGetLastError()=%d",
                      static_cast<int>(received));
            std::printf("udpconnection::Read() recv Returned %d\n", static_cast<int>(received));
            std::printf("Error was %s (%d)\n", std::strerror(error), error);
            throw NWUtilsException(this, "ETH_SOCKET_READ_FAILED");
        }
        if (!NSocketAddress::SameEndpoint(sender, mPeer)) {
            NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_2, "Datagram from %s dropped: not the peer %s",
                      NSocketAddress::ToTextWithPort(sender).c_str(), NSocketAddress::ToTextWithPort(mPeer).c_str());
            // Goes on to the next datagram, so a stranger's does not hold back the peer's queued
            // behind it.
            continue;
        }
        // An empty datagram has nothing to append; without an input stream the datagrams are still
        // taken off the socket and discarded.
        if (received > 0 && mInputStream) {
            try {
                const NStreamLock hold(*mInputStream);
                mInputStream->Write(mIoBuffer.data(), static_cast<uint64_t>(received));
            } catch (const NWException& error) {
                std::printf("UdpConnection Read error %s\n", error.ToString().c_str());
                // A stream that refuses the data costs this datagram and the rest of the pass, but
                // the thread goes on and reads again in the next one.
                return;
            } catch (const std::exception& error) {
                std::printf("UdpConnection Read error %s\n", error.what());
                return;
            }
        }
    }
}

// Called when the thread ends and again by the destructor, where mClosed turns the second call
// into a log line. The plain bool is enough because the thread is joined before the destructor
// gets here. For a connection that never ran, the call comes from the destructor, so OnClosing()
// is then this class's own and not a subclass's.
void NUdpConnection::CloseSocket()
{
    if (mClosed) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing already closed");
        return;
    }
    OnClosing();
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Closing connection");
    // The member becomes -1 before the close, so GetSocket() does not hand out a number the system
    // may already have given to another descriptor.
    const int socket = mSocket.exchange(-1);
    if (socket >= 0) {
        close(socket);
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LOG_LEVEL_4, "Connection closed");
    mClosed = true;
}

} // namespace NUtils
