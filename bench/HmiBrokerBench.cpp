// The output side of the HMI binding against a local RabbitMQ: values per second
// from a parameter change to the broker, and the latency of one change at idle,
// both to be read against the output broker's 10 ms pass. Uses the broker of
// ZANDOR_BROKER_PORT or of build/broker/port, and starts one with tools/broker
// when neither is there.
#include <benchmark/benchmark.h>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hmi/NUxGenerator.h"
#include "hmi/ParamToHmiBroker.h"
#include "libhmi/connector/UxConnector.h"
#include "params/NIntParam.h"

using namespace Kervanta::Services;

namespace {

// Cuts the compile-time path before its last "/bench/", so "/src/zandor/bench/X.cpp" gives
// "/src/zandor". This needs a folder in front of bench: without that slash nothing is found and
// the whole path stays.
const std::string kSourceDir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/bench/"));

int ReadPortFile()
{
    const char* dir = std::getenv("ZANDOR_BROKER_DIR");
    std::ifstream file(dir ? std::string(dir) + "/port" : kSourceDir + "/build/broker/port");
    int port = 0;
    // 0 means no port, whether the file is absent or does not begin with a number.
    return (file >> port) ? port : 0;
}

int BrokerPort()
{
    // A port from the environment wins outright: the port file is not read and no broker is
    // started.
    if (const char* port = std::getenv("ZANDOR_BROKER_PORT")) {
        return std::atoi(port);
    }
    int port = ReadPortFile();
    if (port == 0) {
        const std::string command = "bash " + kSourceDir + "/tools/broker start >/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot start a broker with tools/broker");
        }
        // The first read found nothing, so the file is read again now that the start command has
        // returned.
        port = ReadPortFile();
    }
    return port;
}

// The UX server's part: counts what arrives on the set-value queue.
class Receiver {
public:
    // The connection is used by one thread at a time: the constructor sets it up, then Run has it
    // until the destructor has joined the thread. Callers touch only the count, under mLock.
    explicit Receiver(int port)
    {
        mConnection = amqp_new_connection();
        amqp_socket_t* socket = amqp_tcp_socket_new(mConnection);
        if (amqp_socket_open(socket, "127.0.0.1", port) != AMQP_STATUS_OK) {
            throw std::runtime_error("receiver cannot connect");
        }
        amqp_login(mConnection, "/", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "plumo", "plumo");
        amqp_channel_open(mConnection, 1);
        const amqp_bytes_t name = amqp_cstring_bytes("kervanta.services.ux.setValue");
        amqp_queue_declare(mConnection, 1, name, 0, 0, 0, 1, amqp_empty_table);
        // Messages left from an earlier run would be counted as arrivals, so they go before
        // consuming starts. The consumer is opened without acknowledgements, which is why Run
        // sends none.
        amqp_queue_purge(mConnection, 1, name);
        amqp_basic_consume(mConnection, 1, name, amqp_empty_bytes, 0, 1, 0, amqp_empty_table);
        // Started last, in the body, when the lock, condition and count declared after mThread
        // already exist.
        mThread = std::thread([this] { Run(); });
    }
    ~Receiver()
    {
        mStop = true;
        // Run sees the flag after at most one 20 ms wait; closing the connection before the join
        // would pull it from under that thread.
        mThread.join();
        amqp_connection_close(mConnection, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(mConnection);
    }

    uint64_t Count()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCount;
    }
    void WaitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> hold(mLock);
        // Returns after 30 seconds at the latest, whether or not the count was reached.
        mArrived.wait_for(hold, std::chrono::seconds(30), [&] { return mCount >= count; });
    }

private:
    void Run()
    {
        while (!mStop) {
            amqp_maybe_release_buffers(mConnection);
            amqp_envelope_t envelope;
            struct timeval timeout = {0, 20000};
            if (amqp_consume_message(mConnection, &envelope, &timeout, 0).reply_type != AMQP_RESPONSE_NORMAL) {
                // A timeout lands here too, and leads back to the check of mStop. No envelope was
                // filled, so there is none to destroy.
                continue;
            }
            amqp_destroy_envelope(&envelope);
            const std::lock_guard<std::mutex> hold(mLock);
            ++mCount;
            mArrived.notify_all();
        }
    }

    amqp_connection_state_t mConnection;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mLock;
    std::condition_variable mArrived;
    uint64_t mCount = 0;
};

constexpr int kParams = 100;

// The receiver comes first, so that the queue is declared and emptied before the connector and the
// parameters can publish to it.
struct Setup {
    Setup()
    {
        Connector::KervantaServiceSettings settings;
        settings.mHost = "127.0.0.1";
        settings.mPort = BrokerPort();
        receiver = std::make_unique<Receiver>(settings.mPort);
        connector = std::make_unique<Ventrel::UxConnector>(settings);
        ParamToHmiBroker::Settings quick;
        quick.mStartDelayMs = 0;
        ParamToHmiBroker::Configure(quick);
        const std::shared_ptr<ParamToHmiBroker> out = ParamToHmiBroker::Create();
        out->Resume();
        out->SetConnector(connector.get());
        for (int n = 0; n < kParams; ++n) {
            params.push_back(std::make_unique<NIntParam>());
            params.back()->Init(0, -1000000000, 1000000000, "P" + std::to_string(n));
            NUxGenerator::ConvertInteger(params.back().get(), "amqp://page_bench", NUxInput::Offered());
        }
    }
    // Runs before the members are destroyed, so the parameters and the receiver still exist during
    // the teardown.
    ~Setup() { ParamToHmiBroker::TearDownHmi(connector); }

    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<Ventrel::UxConnector> connector;
    std::vector<std::unique_ptr<NIntParam>> params;
    // Shared by both benchmarks and raised before each use, so every SetValue differs from the
    // last. The first burst sets 1 where the parameters start at 0.
    int next = 0;
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

// A burst of changes of 100 shown parameters, until all of them reached the broker.
void BM_ValuesPerSecondToTheBroker(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        // Read before the changes: an early arrival would otherwise be in the base, and the wait
        // would expect one message too many. From 200, the burst waits for 300.
        const uint64_t before = s.receiver->Count();
        ++s.next;
        for (const auto& param : s.params) {
            param->SetValue(s.next);
        }
        s.receiver->WaitFor(before + kParams);
    }
    state.SetItemsProcessed(state.iterations() * kParams);
}
// Wall time, because the sending and receiving happen on other threads while this one sleeps in
// WaitFor.
BENCHMARK(BM_ValuesPerSecondToTheBroker)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One change while nothing else is queued: the time until the broker holds it.
void BM_LatencyOfOneChangeAtIdle(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        const uint64_t before = s.receiver->Count();
        s.params.front()->SetValue(++s.next);
        s.receiver->WaitFor(before + 1);
        state.PauseTiming();
        // Left out of the measured time; it outlasts two 10 ms passes, so the next change again
        // meets an idle output.
        std::this_thread::sleep_for(std::chrono::milliseconds(23));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LatencyOfOneChangeAtIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
