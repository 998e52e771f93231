#include "tests/support/BrokerStandIn.h"

#include <amqp_framing.h>
#include <amqp_tcp_socket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"

namespace {

std::string Text(amqp_bytes_t bytes)
{
    // An empty amqp_bytes_t may carry a null pointer, so it never reaches the string constructor.
    return bytes.len == 0 ? std::string() : std::string(static_cast<const char*>(bytes.bytes), bytes.len);
}

// Borrows the string's memory without copying it: the text must outlive the library call that gets
// the result.
amqp_bytes_t Bytes(const std::string& text)
{
    amqp_bytes_t bytes;
    bytes.len = text.size();
    bytes.bytes = const_cast<char*>(text.data());
    return bytes;
}

// A connection logged in as the connector's account, with channel 1 open.
amqp_connection_state_t Open(int port)
{
    amqp_connection_state_t connection = amqp_new_connection();
    amqp_socket_t* socket = amqp_tcp_socket_new(connection);
    if (socket == nullptr || amqp_socket_open(socket, "127.0.0.1", port) != AMQP_STATUS_OK) {
        amqp_destroy_connection(connection);
        throw std::runtime_error("stand-in cannot reach the broker");
    }
    // Heartbeat 0 turns heartbeats off, so the broker does not drop a connection that stays idle
    // while the reader sleeps.
    const bool ready =
        amqp_login(connection, "/", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "plumo", "plumo").reply_type ==
            AMQP_RESPONSE_NORMAL &&
        amqp_channel_open(connection, 1) != nullptr && amqp_get_rpc_reply(connection).reply_type == AMQP_RESPONSE_NORMAL;
    if (!ready) {
        amqp_destroy_connection(connection);
        throw std::runtime_error("stand-in: login or channel failed");
    }
    return connection;
}

// Takes null, because the constructor's clean-up may run before one or both connections were
// opened. Replies are ignored, so a link that is already gone can be closed too.
void Close(amqp_connection_state_t connection)
{
    if (connection != nullptr) {
        amqp_channel_close(connection, 1, AMQP_REPLY_SUCCESS);
        amqp_connection_close(connection, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(connection);
    }
}

} // namespace

int BrokerPort()
{
    if (const char* port = std::getenv("ZANDOR_BROKER_PORT")) {
        return std::atoi(port);
    }
    const char* dir = std::getenv("ZANDOR_BROKER_DIR");
    std::ifstream file(std::string(dir ? dir : ZANDOR_BROKER_DEFAULT_DIR) + "/port");
    int port = 0;
    // Fails alike for a missing file and for one that does not start with a number.
    if (!(file >> port)) {
        throw std::runtime_error("no broker port: start one with tools/broker start");
    }
    return port;
}

Kervanta::Services::Connector::KervantaServiceSettings BrokerSettings()
{
    Kervanta::Services::Connector::KervantaServiceSettings settings;
    settings.mHost = "127.0.0.1";
    settings.mPort = BrokerPort();
    return settings;
}

// The arguments reach the shell unquoted, so "a b" arrives as two arguments. Error output is
// merged into the result, which puts the script's own message into the exception.
std::string RunBrokerScript(const std::string& arguments)
{
    const std::string command = std::string("bash ") + ZANDOR_BROKER_SCRIPT + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::array<char, 4096> chunk;
    size_t got;
    // Reads to the end of the output before pclose, so that the script is never stuck on a full
    // pipe.
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        output.append(chunk.data(), got);
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error(command + " failed: " + output);
    }
    return output;
}

// The destructor does not run for a constructor that throws, so the catch block releases what was
// opened so far. The thread starts last: until then nothing else uses the connections, and
// ConsumeLocked needs no lock here.
BrokerStandIn::BrokerStandIn(const std::vector<std::string>& queues, int port, bool keep)
{
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mWakeFd < 0) {
        throw std::runtime_error("stand-in: no eventfd");
    }
    try {
        mConnection = Open(port);
        mPublisher = Open(port);
        for (const std::string& queue : queues) {
            // The last flag makes the queue auto-delete. If the queue already exists with other
            // attributes, the broker refuses the declaration and Check throws.
            amqp_queue_declare(mConnection, 1, Bytes(queue), 0, 0, 0, 1, amqp_empty_table);
            Check(amqp_get_rpc_reply(mConnection), "declare");
            // An earlier test's messages may wait in a queue nobody consumed yet.
            if (!keep) {
                amqp_queue_purge(mConnection, 1, Bytes(queue));
                Check(amqp_get_rpc_reply(mConnection), "purge");
            }
            // Must follow the purge, which removes only messages still waiting in the queue, not
            // those already delivered to a consumer.
            ConsumeLocked(queue);
        }
    } catch (...) {
        Close(mPublisher);
        Close(mConnection);
        close(mWakeFd);
        throw;
    }
    mThread = std::thread(&BrokerStandIn::Run, this);
}

// mStop is set before the wake: the other way round, the reader could use up the wake, see no stop
// and sleep for good. The connections are closed after the join because the reader uses both of
// them.
BrokerStandIn::~BrokerStandIn()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    WakeReader();
    mThread.join();
    Close(mPublisher);
    Close(mConnection);
    close(mWakeFd);
}

// Pass it the reply fetched right after the call it belongs to: amqp_get_rpc_reply reports on the
// latest call only.
void BrokerStandIn::Check(amqp_rpc_reply_t reply, const char* what)
{
    if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
        throw std::runtime_error(std::string("stand-in: ") + what + " failed");
    }
}

// The caller holds mLibraryMutex, except in the constructor. Deliveries are requested with
// acknowledgement, which is why Run acknowledges each one it records.
void BrokerStandIn::ConsumeLocked(const std::string& queue)
{
    amqp_basic_consume(mConnection, 1, Bytes(queue), amqp_empty_bytes, 0, 0, 0, amqp_empty_table);
    Check(amqp_get_rpc_reply(mConnection), "consume");
}

std::string BrokerStandIn::DeclareOwnQueue()
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    const amqp_queue_declare_ok_t* ok =
        amqp_queue_declare(mConnection, 1, amqp_empty_bytes, 0, 0, 1, 1, amqp_empty_table);
    Check(amqp_get_rpc_reply(mConnection), "declare own");
    // The reply lies in memory the library owns, and is null after a failure. So the name is
    // copied after Check and before the next call on the connection.
    const std::string name = Text(ok->queue);
    ConsumeLocked(name);
    WakeReader();
    return name;
}

// Run files a delivery under its routing key, so what comes through this binding is found in
// WaitFor and Deliveries under the message's key, not under the queue's name.
void BrokerStandIn::Bind(const std::string& queue, const std::string& exchange, const std::string& key)
{
    std::lock_guard<std::mutex> lock(mLibraryMutex);
    amqp_queue_bind(mConnection, 1, Bytes(queue), Bytes(exchange), Bytes(key), amqp_empty_table);
    Check(amqp_get_rpc_reply(mConnection), "bind");
    WakeReader();
}

// Runs on the publishing connection, which has no consumer, so the reader needs no wake.
void BrokerStandIn::DeclareDurableLess(const std::string& queue)
{
    std::lock_guard<std::mutex> lock(mPublishMutex);
    amqp_queue_declare(mPublisher, 1, Bytes(queue), 0, 0, 0, 0, amqp_empty_table);
    Check(amqp_get_rpc_reply(mPublisher), "declare plain");
}

// Both conditions are off: the queue goes even if it has consumers or still holds messages.
void BrokerStandIn::DeleteQueue(const std::string& queue)
{
    std::lock_guard<std::mutex> lock(mPublishMutex);
    amqp_queue_delete(mPublisher, 1, Bytes(queue), 0, 0);
    Check(amqp_get_rpc_reply(mPublisher), "delete");
}

// Flag and value change under one lock, so the reader copies a matching pair. An empty value still
// counts as an answer.
void BrokerStandIn::AnswerGetValueWith(const std::string& value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAnswer = true;
    mAnswerValue = value;
}

// Called by tests and by the reader thread, hence the lock around the shared connection. Success
// means the message was handed over for sending, not that a queue received it.
void BrokerStandIn::Publish(const std::string& exchange, const std::string& routingKey, const std::string& body,
                            const std::string& correlationId, const std::string& replyTo)
{
    amqp_basic_properties_t props;
    std::memset(&props, 0, sizeof(props));
    // The flags decide which properties are sent: a field without its flag does not reach the
    // receiver.
    props._flags = AMQP_BASIC_CONTENT_TYPE_FLAG;
    props.content_type = amqp_cstring_bytes("binary");
    if (!correlationId.empty()) {
        props._flags |= AMQP_BASIC_CORRELATION_ID_FLAG;
        props.correlation_id = Bytes(correlationId);
    }
    if (!replyTo.empty()) {
        props._flags |= AMQP_BASIC_REPLY_TO_FLAG;
        props.reply_to = Bytes(replyTo);
    }
    std::lock_guard<std::mutex> lock(mPublishMutex);
    // An empty exchange is the default one, where the routing key is the name of the target queue.
    if (amqp_basic_publish(mPublisher, 1, exchange.empty() ? amqp_empty_bytes : Bytes(exchange), Bytes(routingKey),
                           0, 0, &props, Bytes(body)) != AMQP_STATUS_OK) {
        throw std::runtime_error("stand-in: publish failed");
    }
}

std::vector<BrokerStandIn::Received> BrokerStandIn::WaitFor(const std::string& queue, size_t count,
                                                            std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_for(lock, timeout, [&] { return mReceived[queue].size() >= count; });
    return mReceived[queue];
}

std::vector<BrokerStandIn::Received> BrokerStandIn::Deliveries(const std::string& queue)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived[queue];
}

// The eventfd keeps a count, so a wake sent before the reader reaches its poll is not lost, and
// several wakes merge into one.
void BrokerStandIn::WakeReader()
{
    // A call on the consuming connection reads the socket until its answer: what came
    // meanwhile waits in the library, where the sleeping reader would not see it.
    const uint64_t one = 1;
    (void)!write(mWakeFd, &one, sizeof(one));
}

bool BrokerStandIn::ReadableLocked()
{
    if (mBroken) {
        return false;
    }
    // Bytes the library has already read no longer show on the socket, so its own buffers are
    // asked first.
    if (amqp_frames_enqueued(mConnection) || amqp_data_in_buffer(mConnection)) {
        return true;
    }
    // Does not wait. A hang-up counts as readable too, so the reader goes on to the library and
    // learns there that the link is gone.
    struct pollfd socket = {amqp_get_sockfd(mConnection), POLLIN, 0};
    return poll(&socket, 1, 0) > 0;
}

// Called without mLibraryMutex, or a sleeping reader would block DeclareOwnQueue and Bind. Reading
// the eventfd resets its count; otherwise the next poll would return at once.
void BrokerStandIn::WaitForData(int fd)
{
    struct pollfd waits[2] = {{mWakeFd, POLLIN, 0}, {fd, POLLIN, 0}};
    poll(waits, fd >= 0 ? 2 : 1, -1);
    if (waits[0].revents & POLLIN) {
        uint64_t count = 0;
        (void)!read(mWakeFd, &count, sizeof(count));
    }
}

void BrokerStandIn::Run()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStop) {
                return;
            }
        }
        Received received;
        {
            std::unique_lock<std::mutex> lock(mLibraryMutex);
            if (!ReadableLocked()) {
                // Another thread's call may have read the socket meanwhile; what it
                // left in the library was seen just now.
                const int fd = mBroken ? -1 : amqp_get_sockfd(mConnection);
                lock.unlock();
                WaitForData(fd);
                continue;
            }
            amqp_maybe_release_buffers(mConnection);
            amqp_envelope_t envelope;
            // Something has come: the rest of a message follows at once.
            const amqp_rpc_reply_t reply = amqp_consume_message(mConnection, &envelope, nullptr, 0);
            // The library leaves such a frame in place, so without taking it off the loop would
            // meet it again each round.
            if (reply.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION &&
                reply.library_error == AMQP_STATUS_UNEXPECTED_STATE) {
                amqp_frame_t frame; // not a delivery: taken off and dropped
                amqp_simple_wait_frame(mConnection, &frame);
                continue;
            }
            if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
                // The broker went away or closed the channel: the stand-in only waits for its end.
                mBroken = true;
                continue;
            }
            // This is the routing key, which equals the queue's name only for messages sent
            // through the default exchange.
            received.mQueue = Text(envelope.routing_key);
            received.mBody = Text(envelope.message.body);
            const amqp_basic_properties_t& p = envelope.message.properties;
            // An absent property gets no map entry, so a lookup can tell it from an empty one.
            auto keep = [&](amqp_flags_t flag, const char* name, amqp_bytes_t value) {
                if (p._flags & flag) {
                    received.mProperties[name] = Text(value);
                }
            };
            keep(AMQP_BASIC_APP_ID_FLAG, "app_id", p.app_id);
            keep(AMQP_BASIC_CONTENT_TYPE_FLAG, "content_type", p.content_type);
            keep(AMQP_BASIC_CONTENT_ENCODING_FLAG, "content_encoding", p.content_encoding);
            keep(AMQP_BASIC_CORRELATION_ID_FLAG, "correlation_id", p.correlation_id);
            keep(AMQP_BASIC_REPLY_TO_FLAG, "reply_to", p.reply_to);
            amqp_basic_ack(mConnection, 1, envelope.delivery_tag, 0);
            amqp_destroy_envelope(&envelope);
        }
        bool answer = false;
        std::string value;
        {
            // The delivery is recorded before any answer goes out, so a test can see a request
            // whose reply is not yet published.
            std::lock_guard<std::mutex> lock(mMutex);
            answer = mAnswer;
            value = mAnswerValue;
            mReceived[received.mQueue].push_back(received);
        }
        mChanged.notify_all();
        const auto cid = received.mProperties.find("correlation_id");
        const auto to = received.mProperties.find("reply_to");
        // Without a reply queue and a correlation id the asker could not be reached or could not
        // match the answer, so such a request is only recorded.
        if (answer && received.mQueue == "kervanta.services.ux.getValue" && cid != received.mProperties.end() &&
            to != received.mProperties.end()) {
            UxGetSetValue request;
            Kervanta::Services::Connector::UxRecordCodec::Decode(received.mBody, request);
            UxGetSetValue reply;
            reply.__set_uri(request.uri);
            reply.__set_valueString(value);
            Publish("", to->second, Kervanta::Services::Connector::UxRecordCodec::Encode(reply), cid->second);
        }
    }
}

// With listenPort 0 the kernel picks the port, and getsockname reads it back for Port().
// SO_REUSEADDR lets a fixed port be bound again soon after its last use.
TcpRelay::TcpRelay(int brokerPort, int listenPort) : mBrokerPort(brokerPort)
{
    mListen = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listenPort));
    socklen_t length = sizeof(address);
    if (bind(mListen, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(mListen, 8) != 0 ||
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("relay cannot listen");
    }
    mPort = ntohs(address.sin_port);
    mThread = std::thread(&TcpRelay::Run, this);
}

// Needs no wake: the poll in Run ends after at most 20 ms, and the next round sees mStop.
TcpRelay::~TcpRelay()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mThread.join();
    close(mListen);
}

// Takes effect from the next round of Run; bytes being carried at that moment still go through.
void TcpRelay::Freeze(bool frozen)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFrozen = frozen;
}

void TcpRelay::Run()
{
    // Pairs of (client, broker) sockets; a pair ends when either side closes.
    std::vector<std::pair<int, int>> pairs;
    for (;;) {
        bool frozen;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStop) {
                break;
            }
            frozen = mFrozen;
        }
        // The listener is entry 0 and stays in the list while frozen, so new connections are still
        // accepted although no bytes flow.
        std::vector<pollfd> fds{{mListen, POLLIN, 0}};
        if (!frozen) {
            for (const auto& pair : pairs) {
                fds.push_back({pair.first, POLLIN, 0});
                fds.push_back({pair.second, POLLIN, 0});
            }
        }
        poll(fds.data(), fds.size(), 20);
        if (fds[0].revents & POLLIN) {
            const int client = accept(mListen, nullptr, nullptr);
            const int broker = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(mBrokerPort));
            if (connect(broker, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                pairs.emplace_back(client, broker);
            } else {
                close(client);
                close(broker);
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            // Pair k sits at entries 2k+1 and 2k+2: i = 3 and i = 4 both give pair 1. A pair
            // accepted in this round is appended last, so it shifts no index.
            const auto& pair = pairs[(i - 1) / 2];
            const int from = fds[i].fd;
            const int to = from == pair.first ? pair.second : pair.first;
            char buffer[65536];
            const ssize_t got = read(from, buffer, sizeof(buffer));
            if (got <= 0) {
                // Shutting down both sockets passes the end on to the other side; the descriptors
                // themselves are closed when Run ends.
                shutdown(to, SHUT_RDWR);
                shutdown(from, SHUT_RDWR);
                continue;
            }
            // A write may take only part: of 5000 bytes, 3000 may go first and the other 2000 in
            // the next pass.
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t put = write(to, buffer + sent, got - sent);
                if (put <= 0) {
                    break;
                }
                sent += put;
            }
        }
    }
    for (const auto& pair : pairs) {
        close(pair.first);
        close(pair.second);
    }
}
