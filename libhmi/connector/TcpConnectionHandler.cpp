#include "libhmi/connector/TcpConnectionHandler.h"

#include <amqp_framing.h>
#include <amqp_tcp_socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "libhmi/connector/KervantaServiceException.h"

namespace AMQP {

using Kervanta::Services::Connector::KervantaServiceException;
using Kervanta::Services::Connector::KervantaServiceLog;
using Kervanta::Services::Connector::KervantaServiceSettings;

namespace {

// A send that the kernel cannot deliver for this long breaks the link, so that a
// peer that stopped reading cannot hold a sender (and the library lock) for the
// operating system's full retransmission time.
constexpr unsigned kSendGiveUpMs = 20000;
// How long one synchronous broker call (login, channel, declare, consume) may take.
constexpr int kRpcTimeoutSeconds = 5;
// A reader pass never takes more frames than this before it lets senders in.
constexpr int kFramesPerPass = 256;
// A reader without its wake looks at the link this often.
constexpr int kLookWithoutWakeMs = 100;

// How long an idle reader may sleep on the socket: rabbitmq-c sends our heartbeat,
// and notices the broker's missing ones, only inside a read, so the reader looks
// twice per heartbeat interval. Without heartbeats only the broker or the wake ends it.
int IdleWaitMs(amqp_connection_state_t connection)
{
    const int heartbeat = amqp_get_heartbeat(connection);
    return heartbeat > 0 ? heartbeat * 1000 / 2 : -1;
}

std::string Text(amqp_bytes_t bytes)
{
    return bytes.len == 0 ? std::string() : std::string(static_cast<const char*>(bytes.bytes), bytes.len);
}

amqp_bytes_t Bytes(const std::string& text)
{
    amqp_bytes_t bytes;
    bytes.len = text.size();
    bytes.bytes = const_cast<char*>(text.data());
    return bytes;
}

std::string ReplyText(const amqp_rpc_reply_t& reply)
{
    switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
        return std::string();
    case AMQP_RESPONSE_NONE:
        return "no reply";
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        return amqp_error_string2(reply.library_error);
    case AMQP_RESPONSE_SERVER_EXCEPTION:
        if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            const auto* close = static_cast<const amqp_channel_close_t*>(reply.reply.decoded);
            return Text(close->reply_text);
        }
        if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            const auto* close = static_cast<const amqp_connection_close_t*>(reply.reply.decoded);
            return Text(close->reply_text);
        }
        return "broker error";
    }
    return "unknown reply";
}

} // namespace

TcpConnectionHandler::TcpConnectionHandler(const KervantaServiceSettings& settings, DeliverySink sink,
                                           BodyLimit bodyLimit)
    : mSettings(settings), mLog(settings.mLog), mSink(std::move(sink)), mBodyLimit(std::move(bodyLimit)),
      mWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), mReader(&TcpConnectionHandler::ThreadRun, this)
{
}

TcpConnectionHandler::~TcpConnectionHandler()
{
    Disconnect();
    if (mWakeFd >= 0) {
        close(mWakeFd);
    }
}

void TcpConnectionHandler::WakeReader()
{
    const uint64_t one = 1;
    // A full counter still wakes the reader; nothing else can fail here.
    (void)!write(mWakeFd, &one, sizeof(one));
}

void TcpConnectionHandler::WakeForQueuedLocked()
{
    // A synchronous call reads until its answer, and a send that waits for the socket
    // past the broker's heartbeat deadline reads too (rabbitmq-c does so inside the
    // send): what came meanwhile (a delivery to a consumer already set up) now waits in
    // the library, not on the socket, where the sleeping reader would not see it.
    if (amqp_frames_enqueued(mConnection) || amqp_data_in_buffer(mConnection)) {
        WakeReader();
    }
}

void TcpConnectionHandler::WaitForReader(int fd, int timeoutMs)
{
    struct pollfd waits[2] = {{mWakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (mWakeFd < 0) {
        // Without its wake (the kernel refused one) the reader looks again now and then.
        timeoutMs = timeoutMs < 0 || timeoutMs > kLookWithoutWakeMs ? kLookWithoutWakeMs : timeoutMs;
    }
    if (poll(waits, fd >= 0 ? 2 : 1, timeoutMs) > 0 && (waits[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        (void)!read(mWakeFd, &count, sizeof(count));
    }
}

std::string TcpConnectionHandler::GetBrokenReason() const
{
    std::lock_guard<std::mutex> lock(mReasonMutex);
    return mBrokenReason;
}

int TcpConnectionHandler::Connect()
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr) {
        mConnection = amqp_new_connection();
    }
    amqp_socket_t* socket = mConnection == nullptr ? nullptr : amqp_tcp_socket_new(mConnection);
    if (socket == nullptr) {
        throw KervantaServiceException(KervantaServiceException::NOT_READY, "Unable to create a socket.");
    }
    // The operating system's connect time-out can be minutes; a broker on this
    // machine answers at once or not at all.
    struct timeval connectTimeout = {kRpcTimeoutSeconds, 0};
    const int opened = amqp_socket_open_noblock(socket, mSettings.mHost.c_str(), mSettings.mPort, &connectTimeout);
    if (opened == AMQP_STATUS_HOSTNAME_RESOLUTION_FAILED) {
        throw KervantaServiceException(KervantaServiceException::NOT_READY, "Unable to resolve the hostname");
    }
    if (opened != AMQP_STATUS_OK) {
        throw KervantaServiceException(KervantaServiceException::NOT_READY, "Unable to connect to server!");
    }
    const int fd = amqp_get_sockfd(mConnection);
    mLog.Write(KervantaServiceLog::INFO, "Created tcp socket to " + std::to_string(fd) + " for " + mSettings.mHost +
                                             ":" + std::to_string(mSettings.mPort));
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        mLog.Write(KervantaServiceLog::WARNING, "setsockopt SO_REUSEADDR failed");
    }
    const unsigned giveUp = kSendGiveUpMs;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &giveUp, sizeof(giveUp));

    struct timeval rpcTimeout = {kRpcTimeoutSeconds, 0};
    amqp_set_handshake_timeout(mConnection, &rpcTimeout);
    amqp_set_rpc_timeout(mConnection, &rpcTimeout);
    // Heartbeats on: rabbitmq-c sends ours from inside the reader's passes and
    // reports a link on which the broker's stopped arriving.
    const amqp_rpc_reply_t login =
        amqp_login(mConnection, mSettings.mVirtualHost.c_str(), 0, 131072, mSettings.mHeartbeatSeconds,
                   AMQP_SASL_METHOD_PLAIN, mSettings.mUser.c_str(), mSettings.mPassword.c_str());
    if (login.reply_type != AMQP_RESPONSE_NORMAL) {
        mLog.Write(KervantaServiceLog::WARNING, "TcpConnectionHandler::onError");
        mLog.Write(KervantaServiceLog::WARNING, "OnErroMessage was " + ReplyText(login));
        throw KervantaServiceException(KervantaServiceException::NOT_READY, "AMQP connection not ready.");
    }
    mLog.Write(KervantaServiceLog::INFO, "TcpConnectionHandler::onProperties for " + mSettings.Describe() +
                                             " heartbeat " + std::to_string(amqp_get_heartbeat(mConnection)) + " s");
    mLog.Write(KervantaServiceLog::INFO, "TcpConnectionHandler::onReady() ");
    mSocket = fd;
    mReady = true;
    WakeReader();
    return fd;
}

void TcpConnectionHandler::Disconnect()
{
    if (mStop.exchange(true)) {
        return;
    }
    WakeReader();
    if (mReader.joinable()) {
        mReader.join();
    }
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr) {
        return;
    }
    if (mReady && !mBroken) {
        for (const uint16_t channel : mOpenChannels) {
            amqp_channel_close(mConnection, channel, AMQP_REPLY_SUCCESS);
        }
        amqp_connection_close(mConnection, AMQP_REPLY_SUCCESS);
    }
    amqp_destroy_connection(mConnection);
    mConnection = nullptr;
    mOpenChannels.clear();
    mSocket = -1;
    mReady = false;
}

void TcpConnectionHandler::OpenChannel(uint16_t channel)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection != nullptr && IsReady() && amqp_channel_open(mConnection, channel) != nullptr) {
        mOpenChannels.push_back(channel);
        WakeForQueuedLocked();
        return;
    }
    if (mConnection != nullptr && IsReady()) {
        std::string reason;
        FailureLocked(channel, reason);
        mLog.Write(KervantaServiceLog::ERROR, "channel on error " + reason);
    }
    throw KervantaServiceException(KervantaServiceException::NOT_READY, "AMQP channel not ready.");
}

TcpConnectionHandler::Outcome TcpConnectionHandler::DeclareQueue(uint16_t channel, const std::string& name,
                                                                 std::string& reportedName, std::string& reason)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr || !IsReady()) {
        reason = GetBrokenReason();
        return Outcome::BROKEN;
    }
    const amqp_bytes_t queue = name.empty() ? amqp_empty_bytes : Bytes(name);
    const amqp_queue_declare_ok_t* ok = amqp_queue_declare(mConnection, channel, queue, 0, 0, 0, 1, amqp_empty_table);
    if (ok != nullptr) {
        reportedName = Text(ok->queue);
        WakeForQueuedLocked();
        return Outcome::OK;
    }
    return FailureLocked(channel, reason);
}

TcpConnectionHandler::Outcome TcpConnectionHandler::Consume(uint16_t channel, const std::string& queue,
                                                            std::string& consumerTag, std::string& reason)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr || !IsReady()) {
        reason = GetBrokenReason();
        return Outcome::BROKEN;
    }
    const amqp_basic_consume_ok_t* ok =
        amqp_basic_consume(mConnection, channel, Bytes(queue), amqp_empty_bytes, 0, 0, 0, amqp_empty_table);
    if (ok != nullptr) {
        consumerTag = Text(ok->consumer_tag);
        WakeForQueuedLocked();
        return Outcome::OK;
    }
    return FailureLocked(channel, reason);
}

void TcpConnectionHandler::Publish(uint16_t channel, const std::string& routingKey, const Properties& properties,
                                   const std::string& body)
{
    amqp_basic_properties_t props;
    std::memset(&props, 0, sizeof(props));
    auto set = [&props](const std::string& value, amqp_flags_t flag, amqp_bytes_t& field) {
        if (!value.empty()) {
            props._flags |= flag;
            field = Bytes(value);
        }
    };
    set(properties.mAppId, AMQP_BASIC_APP_ID_FLAG, props.app_id);
    set(properties.mContentType, AMQP_BASIC_CONTENT_TYPE_FLAG, props.content_type);
    set(properties.mContentEncoding, AMQP_BASIC_CONTENT_ENCODING_FLAG, props.content_encoding);
    set(properties.mCorrelationId, AMQP_BASIC_CORRELATION_ID_FLAG, props.correlation_id);
    set(properties.mReplyTo, AMQP_BASIC_REPLY_TO_FLAG, props.reply_to);

    int status = AMQP_STATUS_CONNECTION_CLOSED;
    int error = 0;
    bool tried = false;
    {
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        if (mConnection != nullptr && IsReady()) {
            tried = true;
            // rabbitmq-c waits for the socket to take each frame: a socket that is
            // full for a moment only delays the publish.
            status = amqp_basic_publish(mConnection, channel, amqp_empty_bytes, Bytes(routingKey), 0, 0, &props,
                                        Bytes(body));
            error = errno;
            if (status != AMQP_STATUS_OK) {
                MarkBrokenLocked(amqp_error_string2(status));
            } else {
                WakeForQueuedLocked();
            }
        }
    }
    if (status == AMQP_STATUS_OK) {
        return;
    }
    // Told by the send that broke the link; a send on a link already broken only fails.
    if (tried) {
        mLog.Write(KervantaServiceLog::WARNING, "NTcpConnection::Write Broken pipe");
        mLog.Write(KervantaServiceLog::WARNING, std::string("Write Fail Error: ") + amqp_error_string2(status) +
                                                   " (errno: " + std::to_string(error) + ")");
    }
    throw KervantaServiceException(KervantaServiceException::OPERATION_FAILED, "Unable to send data");
}

void TcpConnectionHandler::Ack(uint16_t channel, uint64_t deliveryTag)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr || !IsReady()) {
        return;
    }
    const int status = amqp_basic_ack(mConnection, channel, deliveryTag, 0);
    if (status != AMQP_STATUS_OK) {
        MarkBrokenLocked(amqp_error_string2(status));
    } else {
        WakeForQueuedLocked();
    }
}

void TcpConnectionHandler::Reject(uint16_t channel, uint64_t deliveryTag)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    if (mConnection == nullptr || !IsReady()) {
        return;
    }
    const int status = amqp_basic_reject(mConnection, channel, deliveryTag, 0);
    if (status != AMQP_STATUS_OK) {
        MarkBrokenLocked(amqp_error_string2(status));
    } else {
        WakeForQueuedLocked();
    }
}

void TcpConnectionHandler::ThreadRun(TcpConnectionHandler* handler)
{
    while (!handler->mStop) {
        try {
            handler->ProcessIncomingData();
        } catch (const std::exception& e) {
            handler->mLog.Write(KervantaServiceLog::WARNING,
                                std::string("TcpConnectionHandler::ThreadRun caught an error: ") + e.what());
        } catch (...) {
            handler->mLog.Write(KervantaServiceLog::WARNING,
                                "TcpConnectionHandler::ThreadRun caught an error: unknown");
        }
    }
}

void TcpConnectionHandler::ProcessIncomingData()
{
    const int fd = mSocket;
    if (fd < 0 || !IsReady()) {
        // Nothing to read until the link is up; a broken one waits for Disconnect.
        WaitForReader(-1, -1);
        return;
    }
    bool pending = false;
    int idleMs = -1;
    {
        std::lock_guard<std::mutex> lock(mLibraryMutex);
        pending = amqp_frames_enqueued(mConnection) || amqp_data_in_buffer(mConnection);
        idleMs = IdleWaitMs(mConnection);
    }
    if (!pending) {
        // The descriptor stays open until Disconnect, which joins this thread first.
        WaitForReader(fd, idleMs);
    }
    for (int frames = 0; frames < kFramesPerPass && !mStop && IsReady(); ++frames) {
        Delivery delivery;
        ReadResult result;
        {
            std::lock_guard<std::mutex> lock(mLibraryMutex);
            result = ReadOneLocked(delivery);
        }
        if (result == ReadResult::NOTHING) {
            return;
        }
        if (result == ReadResult::DELIVERY && mSink) {
            mSink(*this, delivery);
        }
    }
}

TcpConnectionHandler::ReadResult TcpConnectionHandler::ReadOneLocked(Delivery& delivery)
{
    amqp_maybe_release_buffers(mConnection);
    // Not zero: with a zero time-out rabbitmq-c never compares the time against
    // the broker's heartbeat deadline, and a dead link would go unnoticed.
    struct timeval timeout = {0, 1000};
    amqp_frame_t frame;
    const int status = amqp_simple_wait_frame_noblock(mConnection, &frame, &timeout);
    if (status == AMQP_STATUS_TIMEOUT) {
        return ReadResult::NOTHING;
    }
    if (status != AMQP_STATUS_OK) {
        MarkBrokenLocked(amqp_error_string2(status));
        return ReadResult::NOTHING;
    }
    if (frame.frame_type != AMQP_FRAME_METHOD || frame.payload.method.id != AMQP_BASIC_DELIVER_METHOD) {
        HandleFrameLocked(frame);
        return ReadResult::OTHER;
    }
    // Copied now: the frame lives in the channel's pool, which the content's
    // frames recycle.
    const auto* deliver = static_cast<const amqp_basic_deliver_t*>(frame.payload.method.decoded);
    delivery.mChannel = frame.channel;
    delivery.mDeliveryTag = deliver->delivery_tag;
    delivery.mRedelivered = deliver->redelivered != 0;
    delivery.mRoutingKey = Text(deliver->routing_key);
    delivery.mConsumerTag = Text(deliver->consumer_tag);
    return ReadContentLocked(frame.channel, delivery) ? ReadResult::DELIVERY : ReadResult::NOTHING;
}

bool TcpConnectionHandler::ReadContentLocked(uint16_t channel, Delivery& delivery)
{
    // rabbitmq-c keeps every page its frame pool ever grew to until the connection
    // ends; read whole in one call (amqp_consume_message) a message of 20 MB grows
    // the pool to 20 MB for good. Each frame's page goes back to the pool as soon
    // as what it holds is copied out, so the pool stays at a page or two.
    amqp_frame_t frame;
    if (!NextContentFrameLocked(channel, AMQP_FRAME_HEADER, frame)) {
        return false;
    }
    const uint64_t size = frame.payload.properties.body_size;
    const auto* props = static_cast<const amqp_basic_properties_t*>(frame.payload.properties.decoded);
    if (props->_flags & AMQP_BASIC_CORRELATION_ID_FLAG) {
        delivery.mHasCorrelationId = true;
        delivery.mCorrelationId = Text(props->correlation_id);
    }
    if (props->_flags & AMQP_BASIC_REPLY_TO_FLAG) {
        delivery.mHasReplyTo = true;
        delivery.mReplyTo = Text(props->reply_to);
    }
    if (props->_flags & AMQP_BASIC_APP_ID_FLAG) {
        delivery.mAppId = Text(props->app_id);
    }
    if (props->_flags & AMQP_BASIC_CONTENT_TYPE_FLAG) {
        delivery.mContentType = Text(props->content_type);
    }
    if (props->_flags & AMQP_BASIC_CONTENT_ENCODING_FLAG) {
        delivery.mContentEncoding = Text(props->content_encoding);
    }
    amqp_maybe_release_buffers_on_channel(mConnection, channel);
    delivery.mBodySize = size;
    if (mBodyLimit && size > mBodyLimit(delivery.mRoutingKey)) {
        // Anyone on the broker may send a body of any length: one over the limit
        // is never held, only read past, so that the link serves the next message.
        delivery.mBodyRefused = true;
        return ReadBodyLocked(channel, size, nullptr);
    }
    return ReadBodyLocked(channel, size, &delivery.mBody);
}

bool TcpConnectionHandler::ReadBodyLocked(uint16_t channel, uint64_t size, std::string* kept)
{
    if (kept != nullptr) {
        kept->reserve(size);
    }
    uint64_t read = 0;
    while (read < size) {
        amqp_frame_t frame;
        if (!NextContentFrameLocked(channel, AMQP_FRAME_BODY, frame)) {
            return false;
        }
        const amqp_bytes_t& fragment = frame.payload.body_fragment;
        if (fragment.len > size - read) {
            MarkBrokenLocked("a delivery's body is longer than its header says");
            return false;
        }
        if (kept != nullptr) {
            kept->append(static_cast<const char*>(fragment.bytes), fragment.len);
        }
        read += fragment.len;
        amqp_maybe_release_buffers_on_channel(mConnection, channel);
    }
    return true;
}

bool TcpConnectionHandler::NextContentFrameLocked(uint16_t channel, uint8_t type, amqp_frame_t& frame)
{
    // The broker sends a message's frames one after the other; the wait is bounded
    // like a synchronous call, so a broker that stops half-way cannot hold the lock.
    struct timeval timeout = {kRpcTimeoutSeconds, 0};
    const int status = amqp_simple_wait_frame_noblock(mConnection, &frame, &timeout);
    if (status != AMQP_STATUS_OK) {
        MarkBrokenLocked(amqp_error_string2(status));
        return false;
    }
    if (frame.channel == channel && frame.frame_type == type) {
        return true;
    }
    // A close or a cancel in the middle of a message ends the link as it would
    // anywhere else; anything else leaves the content incomplete, and the
    // deliveries not yet acknowledged come again on the link built anew.
    HandleFrameLocked(frame);
    MarkBrokenLocked("a delivery's content was interrupted by another frame");
    return false;
}

void TcpConnectionHandler::HandleFrameLocked(const amqp_frame_t& frame)
{
    if (frame.frame_type != AMQP_FRAME_METHOD) {
        return; // stray content of a delivery that failed half-way
    }
    switch (frame.payload.method.id) {
    case AMQP_CONNECTION_CLOSE_METHOD: {
        const auto* close = static_cast<const amqp_connection_close_t*>(frame.payload.method.decoded);
        const std::string text = Text(close->reply_text);
        amqp_connection_close_ok_t ok;
        amqp_send_method(mConnection, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
        mLog.Write(KervantaServiceLog::WARNING, "TcpConnectionHandler::onClosed");
        MarkBrokenLocked("connection closed by the broker: " + text);
        break;
    }
    case AMQP_CHANNEL_CLOSE_METHOD: {
        const auto* close = static_cast<const amqp_channel_close_t*>(frame.payload.method.decoded);
        const std::string text = Text(close->reply_text);
        amqp_channel_close_ok_t ok;
        amqp_send_method(mConnection, frame.channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
        mLog.Write(KervantaServiceLog::ERROR, "channel on error " + text);
        // A channel the broker closed has lost its consumers or its queues:
        // the service client builds the whole link again.
        MarkBrokenLocked("channel " + std::to_string(frame.channel) + " closed by the broker: " + text);
        break;
    }
    case AMQP_BASIC_CANCEL_METHOD: {
        const auto* cancel = static_cast<const amqp_basic_cancel_t*>(frame.payload.method.decoded);
        mLog.Write(KervantaServiceLog::ERROR, "RegisterMessageConsumer.OnCancelled for :" + Text(cancel->consumer_tag));
        MarkBrokenLocked("consumer cancelled by the broker");
        break;
    }
    default:
        break;
    }
}

TcpConnectionHandler::Outcome TcpConnectionHandler::FailureLocked(uint16_t channel, std::string& reason)
{
    const amqp_rpc_reply_t reply = amqp_get_rpc_reply(mConnection);
    reason = ReplyText(reply);
    if (reply.reply_type == AMQP_RESPONSE_SERVER_EXCEPTION) {
        // The broker closed the channel (or the connection) over the refusal and
        // waits for our confirmation.
        if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            amqp_channel_close_ok_t ok;
            amqp_send_method(mConnection, channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
        } else if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            amqp_connection_close_ok_t ok;
            amqp_send_method(mConnection, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
        }
        MarkBrokenLocked("refused by the broker: " + reason);
        return Outcome::REFUSED;
    }
    // After a library failure (a time-out included) the connection's state is
    // unknown: it is not used again.
    MarkBrokenLocked(reason);
    if (reply.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && reply.library_error == AMQP_STATUS_TIMEOUT) {
        return Outcome::TIMEOUT;
    }
    return Outcome::BROKEN;
}

void TcpConnectionHandler::MarkBrokenLocked(const std::string& reason)
{
    if (mBroken.exchange(true)) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mReasonMutex);
        mBrokenReason = reason;
    }
    WakeReader();
    mLog.Write(KervantaServiceLog::WARNING, "TcpConnectionHandler::onError");
    mLog.Write(KervantaServiceLog::WARNING, "OnErroMessage was " + reason);
}

} // namespace AMQP
