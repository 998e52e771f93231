#pragma once

#include <amqp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libhmi/connector/KervantaServiceLog.h"
#include "libhmi/connector/KervantaServiceSettings.h"

namespace AMQP {

// The broker link under the service client: one rabbitmq-c connection, its
// socket, and the reader thread that takes the broker's frames off it. A
// rabbitmq-c connection is not thread-safe, so every call into the library, from
// the reader or from a sender, is made under the one library lock of this class.
//
// rabbitmq-c owns the socket and does its own framing, heartbeats and send
// waits; this class keeps the handler's contract around it: the texts and error
// ids of the connect, a reader thread from construction until Disconnect, and a
// link that, once broken, stays broken (the service client builds a new one).
class TcpConnectionHandler {
public:
    // One delivery, copied out of the library's buffers.
    struct Delivery {
        uint16_t mChannel = 0;
        uint64_t mDeliveryTag = 0;
        bool mRedelivered = false;
        std::string mRoutingKey;
        std::string mConsumerTag;
        std::string mBody;
        bool mHasCorrelationId = false;
        std::string mCorrelationId;
        bool mHasReplyTo = false;
        std::string mReplyTo;
        std::string mAppId;
        std::string mContentType;
        std::string mContentEncoding;
        // The length the content header gave. A body over the limit for its routing
        // key is read past unkept: mBody stays empty and mBodyRefused is set.
        uint64_t mBodySize = 0;
        bool mBodyRefused = false;
    };

    // The properties of one publish; the empty texts are left out.
    struct Properties {
        std::string mAppId;
        std::string mContentType;
        std::string mContentEncoding;
        std::string mCorrelationId;
        std::string mReplyTo;
    };

    enum class Outcome { OK, REFUSED, TIMEOUT, BROKEN };

    // Runs on the reader thread for every delivery, without the library lock.
    using DeliverySink = std::function<void(TcpConnectionHandler&, const Delivery&)>;
    // The longest body a delivery under this routing key may bring; asked on the
    // reader thread under the library lock, once the content header has come.
    using BodyLimit = std::function<uint64_t(const std::string& routingKey)>;

    TcpConnectionHandler(const Kervanta::Services::Connector::KervantaServiceSettings& settings, DeliverySink sink,
                         BodyLimit bodyLimit);
    ~TcpConnectionHandler();
    TcpConnectionHandler(const TcpConnectionHandler&) = delete;
    TcpConnectionHandler& operator=(const TcpConnectionHandler&) = delete;

    // Opens the socket and logs in; returns the socket's descriptor. Throws
    // KervantaServiceException id 1 when the broker cannot be reached.
    int Connect();
    // Stops the reader, closes the channels and the connection; a second call
    // does nothing. Never from the reader thread.
    void Disconnect();

    // Logged in, and not broken since.
    bool IsReady() const { return mReady.load() && !mBroken.load(); }
    bool IsBroken() const { return mBroken.load(); }
    std::string GetBrokenReason() const;

    // Throws id 1 "AMQP channel not ready." when the broker does not open it.
    void OpenChannel(uint16_t channel);
    // The queue's name as the broker reports it, auto-delete, no other flag.
    Outcome DeclareQueue(uint16_t channel, const std::string& name, std::string& reportedName, std::string& reason);
    // Consumes with acknowledgements; the consumer tag comes back.
    Outcome Consume(uint16_t channel, const std::string& queue, std::string& consumerTag, std::string& reason);
    // Throws id 2 "Unable to send data" when the link cannot take it.
    void Publish(uint16_t channel, const std::string& routingKey, const Properties& properties,
                 const std::string& body);
    void Ack(uint16_t channel, uint64_t deliveryTag);
    // Refused for good: nobody here handles it.
    void Reject(uint16_t channel, uint64_t deliveryTag);

    // The reader's pass: waits for the broker's socket (or, before the link is up
    // and after it broke, for the reader's wake alone), then takes every frame that
    // came and hands deliveries to the sink. Idle, it wakes only when a heartbeat
    // of ours falls due.
    void ProcessIncomingData();
    static void ThreadRun(TcpConnectionHandler* handler);

private:
    enum class ReadResult { NOTHING, DELIVERY, OTHER };

    ReadResult ReadOneLocked(Delivery& delivery);
    // The header and body of the delivery whose method frame was just read, one
    // frame at a time; false when the link broke on the way.
    bool ReadContentLocked(uint16_t channel, Delivery& delivery);
    // The body frames of a content of size bytes, appended to kept, or each dropped
    // once read when kept is null; false when the link broke on the way.
    bool ReadBodyLocked(uint16_t channel, uint64_t size, std::string* kept);
    // The next frame of a delivery's content on its channel; false (the link
    // marked broken) on a failure, a time-out or a frame of anything else.
    bool NextContentFrameLocked(uint16_t channel, uint8_t type, amqp_frame_t& frame);
    void HandleFrameLocked(const amqp_frame_t& frame);
    // The reason of a failed synchronous call; answers a broker's close.
    Outcome FailureLocked(uint16_t channel, std::string& reason);
    void MarkBrokenLocked(const std::string& reason);
    // Wakes the reader: the link came up, broke or stops, or a sender's call (a
    // synchronous one, or a send that read while it waited) left frames in the
    // library's queue for the reader to take.
    void WakeReader();
    void WakeForQueuedLocked();
    // Waits for the socket (fd >= 0) or the wake alone, at most timeoutMs (-1: no
    // limit); takes the wake's count when it rang.
    void WaitForReader(int fd, int timeoutMs);

    const Kervanta::Services::Connector::KervantaServiceSettings mSettings;
    const Kervanta::Services::Connector::KervantaServiceLog mLog;
    const DeliverySink mSink;
    const BodyLimit mBodyLimit;

    mutable std::mutex mLibraryMutex;   // every call into rabbitmq-c
    amqp_connection_state_t mConnection = nullptr;
    std::vector<uint16_t> mOpenChannels;

    std::atomic<int> mSocket{-1};
    const int mWakeFd; // an eventfd, closed once the reader is joined
    std::atomic<bool> mStop{false};
    std::atomic<bool> mReady{false};
    std::atomic<bool> mBroken{false};
    mutable std::mutex mReasonMutex;
    std::string mBrokenReason;

    std::thread mReader; // last: it starts once everything above exists
};

} // namespace AMQP
