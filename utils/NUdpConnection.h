#pragma once

#include "utils/NIoStream.h"
#include "utils/NLog.h"
#include "utils/NThreadNew.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace NUtils {

// The thread of one UDP peer: sends what its output stream holds to the peer and
// appends the peer's datagrams to its input stream, every 100 ms. It owns its
// socket and closes it once when it ends. The peer is fixed at construction:
// datagrams from any other sender are dropped, so no third host can redirect the
// replies. A peer at the broadcast address 255.255.255.255 is only sent to.
//
// A connection used as it is is made as NWithWorker<NUdpConnection>; a subclass
// whose members the thread reaches (an observer of the input stream) is final and
// holds the worker as its last member.
class NUdpConnection : public NThreadNew, public NWLanguage {
public:
    // The largest payload of one IPv4 datagram; longer batches go out in pieces.
    static constexpr size_t MAX_DATAGRAM = 65507;

    NUdpConnection(int socket, sockaddr_in peer, std::shared_ptr<NInputStream> input,
                   std::shared_ptr<NOutputStream> output, std::string name, NLog::LOG_CATEGORY category);
    ~NUdpConnection() override;

    void Execute() override;
    virtual void OnOpening() {}
    virtual void OnClosing() {}

    int GetSocket() const { return mSocket.load(); }
    bool IsClosed() const { return mSocket.load() == -1; }
    const sockaddr_in& GetPeer() const { return mPeer; }

    // One datagram, the most a receive can bring; a longer output goes in batches of it.
    const uint64_t mBufferSize = MAX_DATAGRAM;
    std::vector<uint8_t> mIoBuffer;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;

protected:
    void Send();
    void Receive();
    void SendDatagram(const uint8_t* data, size_t length);
    void CloseSocket();

    std::atomic<int> mSocket;
    const sockaddr_in mPeer;
    bool mClosed = false;
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory;
};

} // namespace NUtils
