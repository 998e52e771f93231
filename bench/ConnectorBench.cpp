// The UX connector against a local RabbitMQ: publishes per second of small value
// records, and the round trip of one get-value request once the values sent before
// it are through. Uses the broker of ZANDOR_BROKER_PORT or of build/broker/port,
// and starts one with tools/broker when neither is there.
#include <benchmark/benchmark.h>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/UxConnector.h"

using namespace Kervanta::Services;

namespace {

const std::string kSourceDir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));

int ReadPortFile()
{
    const char* dir = std::getenv("ZANDOR_BROKER_DIR");
    std::ifstream file(dir ? std::string(dir) + "/port" : kSourceDir + "/build/broker/port");
    int port = 0;
    return (file >> port) ? port : 0;
}

int BrokerPort()
{
    if (const char* port = std::getenv("ZANDOR_BROKER_PORT")) {
        return std::atoi(port);
    }
    int port = ReadPortFile();
    if (port == 0) {
        const std::string command = "bash " + kSourceDir + "/tools/broker start >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot start a broker with tools/broker");
        }
        port = ReadPortFile();
    }
    return port;
}

amqp_bytes_t Bytes(const std::string& text)
{
    return amqp_bytes_t{text.size(), const_cast<char*>(text.data())};
}

std::string Text(amqp_bytes_t bytes)
{
    return std::string(static_cast<const char*>(bytes.bytes), bytes.len);
}

// The UX server's part: drains the set-value queue and answers get-value.
class Responder {
public:
    explicit Responder(int port)
    {
        mConnection = amqp_new_connection();
        amqp_socket_t* socket = amqp_tcp_socket_new(mConnection);
        if (amqp_socket_open(socket, "127.0.0.1", port) != AMQP_STATUS_OK) {
            throw std::runtime_error("responder cannot connect");
        }
        amqp_login(mConnection, "/", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "plumo", "plumo");
        amqp_channel_open(mConnection, 1);
        for (const char* name : {"kervanta.services.ux.setValue", "kervanta.services.ux.getValue"}) {
            amqp_queue_declare(mConnection, 1, amqp_cstring_bytes(name), 0, 0, 0, 1, amqp_empty_table);
            amqp_queue_purge(mConnection, 1, amqp_cstring_bytes(name));
            amqp_basic_consume(mConnection, 1, amqp_cstring_bytes(name), amqp_empty_bytes, 0, 1, 0, amqp_empty_table);
        }
        mThread = std::thread([this] { Run(); });
    }
    ~Responder()
    {
        mStop = true;
        mThread.join();
        amqp_connection_close(mConnection, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(mConnection);
    }

    // Waits until the responder has taken this many set-values; false when the time ran out.
    bool WaitForSetValues(uint64_t count, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mCountMutex);
        return mTaken.wait_for(lock, limit, [&] { return mSetValues >= count; });
    }

private:
    void Run()
    {
        while (!mStop) {
            amqp_maybe_release_buffers(mConnection);
            amqp_envelope_t envelope;
            struct timeval timeout = {0, 50000};
            if (amqp_consume_message(mConnection, &envelope, &timeout, 0).reply_type != AMQP_RESPONSE_NORMAL) {
                continue;
            }
            const amqp_basic_properties_t& p = envelope.message.properties;
            if ((p._flags & AMQP_BASIC_REPLY_TO_FLAG) && (p._flags & AMQP_BASIC_CORRELATION_ID_FLAG)) {
                UxGetSetValue reply;
                reply.__set_uri("mem://currentPage");
                reply.__set_valueString("production");
                const std::string body = Connector::UxRecordCodec::Encode(reply);
                amqp_basic_properties_t props = {};
                props._flags = AMQP_BASIC_CORRELATION_ID_FLAG;
                props.correlation_id = p.correlation_id;
                amqp_basic_publish(mConnection, 1, amqp_empty_bytes, p.reply_to, 0, 0, &props, Bytes(body));
            } else if (Text(envelope.routing_key) == "kervanta.services.ux.setValue") {
                std::lock_guard<std::mutex> lock(mCountMutex);
                ++mSetValues;
                mTaken.notify_all();
            }
            amqp_destroy_envelope(&envelope);
        }
    }

    amqp_connection_state_t mConnection;
    std::atomic<bool> mStop{false};
    std::mutex mCountMutex;
    std::condition_variable mTaken;
    uint64_t mSetValues = 0;
    std::thread mThread;
};

struct Setup {
    Setup()
    {
        settings.mHost = "127.0.0.1";
        settings.mPort = BrokerPort();
        responder = std::make_unique<Responder>(settings.mPort);
        connector = std::make_unique<Ventrel::UxConnector>(settings);
    }
    Connector::KervantaServiceSettings settings;
    std::unique_ptr<Responder> responder;
    std::unique_ptr<Ventrel::UxConnector> connector;
    // Set-values sent so far by every run of BM_SetValuePublish.
    uint64_t published = 0;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_SetValuePublish(benchmark::State& state)
{
    Ventrel::UxConnector& connector = *Shared().connector;
    int i = 0;
    for (auto _ : state) {
        connector.SetValue("amqp://page_production_Trace_Value", std::to_string(++i));
    }
    Shared().published += state.iterations();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetValuePublish)->UseRealTime();

void BM_GetValueRoundTrip(benchmark::State& state)
{
    Ventrel::UxConnector& connector = *Shared().connector;
    // The set-values of the benchmark before are still on their way (in the broker,
    // ahead of the request on the same link and at the responder): this one measures
    // its round trip only once they are through.
    if (!Shared().responder->WaitForSetValues(Shared().published, std::chrono::seconds(300))) {
        state.SkipWithError("the set-values sent before did not drain");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(connector.GetCurrentPage());
    }
}
BENCHMARK(BM_GetValueRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
