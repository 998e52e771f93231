#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct addrinfo;

namespace NUtils {

// One call to a TCP server that never waits: the socket is non-blocking and its
// connect is begun at once. Whoever makes the call waits for the socket to become
// writable (poll() for POLLOUT) as long as it allows, then asks the call how it went;
// each address of the host is tried in turn. NTcpClient::Connect() waits for one
// call; a thread that keeps many calls in flight waits for all of them at once, so
// that a host that never answers holds up no other.
class NTcpCall {
public:
    enum NState {
        CALLING,
        CONNECTED,
        FAILED,
    };
    enum NLookup {
        // The host may be a name, whose lookup may wait for a name server.
        NAMES,
        // The host and port must be numbers: nothing is looked up, nothing waits.
        NUMBERS_ONLY,
    };

    // Looks up the host and port and begins the call to the first address.
    NTcpCall(const std::string& host, const std::string& port, NLookup lookup);
    ~NTcpCall();
    NTcpCall(NTcpCall&& other) noexcept;
    NTcpCall& operator=(NTcpCall&& other) noexcept;
    NTcpCall(const NTcpCall&) = delete;
    NTcpCall& operator=(const NTcpCall&) = delete;

    NState GetState() const { return mState; }
    // The addresses called so far, the present one included: a caller that bounds each
    // address's wait sees from it that the call has moved on to the next.
    size_t CountAttempts() const { return mAttempts; }
    // While CALLING: the socket to wait on for POLLOUT; -1 otherwise.
    int GetSocket() const { return mState == CALLING ? mSocket : -1; }
    // Looks at the socket again once it became writable or reported an error: the call
    // has connected, or has failed and begun the next address, or has failed for good.
    // A socket still in its handshake stays CALLING.
    NState Advance();
    // The wait for the address being called is over: the next one is begun, or the
    // call fails.
    NState GiveUp();
    // Why the call failed, a key of NTcpConnection's text table ("ETH_..."); empty
    // unless FAILED.
    const std::string& GetFailureKey() const { return mFailureKey; }
    // The connected socket, which the caller owns from now on; -1 unless CONNECTED,
    // and -1 for every later taker.
    int TakeSocket();

private:
    // Begins the first address not yet tried from mNext on.
    void Begin();
    void CloseSocket();
    void Fail(const char* key);

    std::unique_ptr<addrinfo, void (*)(addrinfo*)> mAddresses;
    const addrinfo* mNext = nullptr;
    int mSocket = -1;
    size_t mAttempts = 0;
    NState mState = CALLING;
    std::string mFailureKey;
};

} // namespace NUtils
