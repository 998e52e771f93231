/*
 * Drives a non-blocking TCP connect through the resolved addresses of a host. The constructor
 * resolves them and starts the first attempt in Begin; Advance and GiveUp act only while the state
 * is CALLING, and either settle that attempt or return to Begin for the next address. While an
 * attempt is pending, mNext already points past its address. The call ends CONNECTED, where
 * TakeSocket hands the descriptor over, or FAILED with a key.
 */
#include "utils/NTcpCall.h"

#include "utils/NSocketAddress.h"

#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace NUtils {

namespace {

void FreeAddresses(addrinfo* addresses)
{
    if (addresses != nullptr) {
        freeaddrinfo(addresses);
    }
}

} // namespace

NTcpCall::NTcpCall(const std::string& host, const std::string& port, NLookup lookup)
    : mAddresses(nullptr, FreeAddresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = lookup == NUMBERS_ONLY ? AI_NUMERICHOST | AI_NUMERICSERV : 0;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        Fail("ETH_RESOLVER_FAILED");
        return;
    }
    mAddresses.reset(found);
    mNext = found;
    Begin();
}

NTcpCall::~NTcpCall()
{
    CloseSocket();
}

// The source is left FAILED and without a socket, so its destructor closes nothing and the
// descriptor keeps one owner.
NTcpCall::NTcpCall(NTcpCall&& other) noexcept
    : mAddresses(std::move(other.mAddresses)),
      mNext(std::exchange(other.mNext, nullptr)),
      mSocket(std::exchange(other.mSocket, -1)),
      mAttempts(other.mAttempts),
      mState(std::exchange(other.mState, FAILED)),
      mFailureKey(std::move(other.mFailureKey))
{
}

NTcpCall& NTcpCall::operator=(NTcpCall&& other) noexcept
{
    if (this != &other) {
        // The own socket has to be closed before its number is overwritten, or it would leak.
        CloseSocket();
        mAddresses = std::move(other.mAddresses);
        mNext = std::exchange(other.mNext, nullptr);
        mSocket = std::exchange(other.mSocket, -1);
        mAttempts = other.mAttempts;
        mState = std::exchange(other.mState, FAILED);
        mFailureKey = std::move(other.mFailureKey);
    }
    return *this;
}

void NTcpCall::Begin()
{
    for (; mNext != nullptr; mNext = mNext->ai_next) {
        const addrinfo& address = *mNext;
        ++mAttempts;
        mSocket = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
        // Without a socket the whole call fails at once; only a connect that fails outright moves
        // the loop on to the next address.
        if (mSocket < 0) {
            Fail("ETH_SOCKET_CREATE_FAILED");
            return;
        }
        NSocketAddress::SetNonBlocking(mSocket);
        if (connect(mSocket, address.ai_addr, address.ai_addrlen) == 0) {
            mNext = address.ai_next;
            mState = CONNECTED;
            return;
        }
        // An interrupted non-blocking connect goes on in the background, as one in progress.
        if (errno == EINPROGRESS || errno == EINTR) {
            mNext = address.ai_next;
            mState = CALLING;
            return;
        }
        CloseSocket();
    }
    Fail("ETH_SOCKET_CONNECT_FAILED");
}

NTcpCall::NState NTcpCall::Advance()
{
    if (mState != CALLING) {
        return mState;
    }
    pollfd pending{mSocket, POLLOUT, 0};
    // The zero time-out makes this a mere look: a handshake still under way, or a failed poll,
    // leaves the state as it is.
    if (poll(&pending, 1, 0) <= 0) {
        return mState;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A refused connect makes the socket writable too, so only SO_ERROR tells success from
    // failure.
    if (getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        mState = CONNECTED;
        return mState;
    }
    return GiveUp();
}

NTcpCall::NState NTcpCall::GiveUp()
{
    if (mState != CALLING) {
        return mState;
    }
    CloseSocket();
    Begin();
    return mState;
}

int NTcpCall::TakeSocket()
{
    // Leaving -1 behind keeps the destructor from closing a socket that now belongs to the caller.
    return mState == CONNECTED ? std::exchange(mSocket, -1) : -1;
}

void NTcpCall::CloseSocket()
{
    if (mSocket >= 0) {
        close(mSocket);
        mSocket = -1;
    }
}

void NTcpCall::Fail(const char* key)
{
    CloseSocket();
    mState = FAILED;
    mFailureKey = key;
}

} // namespace NUtils
