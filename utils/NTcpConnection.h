#pragma once

#include "utils/NIoStream.h"
#include "utils/NLineThrottle.h"
#include "utils/NLog.h"
#include "utils/NThread.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUtils {

// The thread of one TCP connection: sends what its output stream holds and appends
// what arrives to its input stream, raw, without framing. It ends on a stop request,
// when the peer closes or resets the connection, or on a socket error; then its
// socket is closed and reads -1, which is how its owner notices.
//
// Bytes taken from the output stream are sent completely, in order: when the
// kernel's send buffer is full the rest waits for room while receiving goes on.
//
// A peer that vanishes without closing (a crash, a pulled cable) would leave the
// connection open for ever: the socket probes a quiet peer and gives up on one that
// does not answer, or that leaves sent bytes unacknowledged, after USER_TIMEOUT_MS.
class NTcpConnection final : public NThread, public NWLanguage {
public:
    static constexpr int KEEPALIVE_IDLE_S = 30;
    static constexpr int KEEPALIVE_INTERVAL_S = 10;
    static constexpr int KEEPALIVE_PROBES = 3;
    static constexpr unsigned USER_TIMEOUT_MS = (KEEPALIVE_IDLE_S + KEEPALIVE_INTERVAL_S * KEEPALIVE_PROBES) * 1000;

    // The lines of a connection go through the throttle when it is given: that of the
    // server whose callers may be strangers.
    NTcpConnection(int socket, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output,
                   std::string name, NLog::LOG_CATEGORY category, std::shared_ptr<NLineThrottle> lines = nullptr);
    ~NTcpConnection() override;

    void Execute() override;
    virtual void OnOpening() {}
    virtual void OnClosing() {}

    void StopRequested();
    void Close();

    int GetSocket() const { return mSocket.load(); }
    bool IsClosed() const { return mSocket.load() == -1; }

    // The most one pass sends or reads; the rest follows in the next passes. Every link
    // holds two of these, touched from the start.
    const uint64_t mBufferSize = 65536;
    // The batch being sent.
    std::vector<uint8_t> mIoBuffer;

protected:
    // True when bytes moved.
    bool Send();
    // True when bytes arrived; false with peerClosed set when the peer has closed.
    bool Read(bool& peerClosed);
    void WaitForSocket(int timeoutMs) const;

    std::vector<uint8_t> mReadBuffer;
    size_t mPendingBegin = 0;
    size_t mPendingEnd = 0;
    std::atomic<int> mSocket;
    std::atomic<bool> mStopRequested{false};
    bool mClosed = false;
    NLogSource mLogSource;
    NLog::LOG_CATEGORY mLogCategory;
    const std::shared_ptr<NLineThrottle> mLines;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;

private:
    void StopExecute() override { StopRequested(); }

    NWorker mWorker{*this};
};

} // namespace NUtils
