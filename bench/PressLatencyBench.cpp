// A press as the UX server makes it, against the running program: the time from a
// "dataChanged" record on a watched value to the program's "setValue" of that value.
// It talks to the broker of ZANDOR_BROKER_PORT (bench/press_latency.sh starts the
// program and passes its broker) and presses ZANDOR_PRESS_URI, a text field whose
// setter shows the value again, ZANDOR_PRESSES times, each 300 ms after the last
// (past the input broker's 250 ms hold of repeats of one URI). It reports the
// median, the 99th percentile and the largest of the round trips in milliseconds.
//
// BM_FloodOfUxMessages is the burst the idle footprint is measured after: 40,000
// records on values nobody watches, then bodies of 20 MB, each larger than a body
// may be and refused unread. BM_OneLongBody sends one body of ZANDOR_BODY_MB.
#include <benchmark/benchmark.h>

#include <amqp.h>
#include <amqp_framing.h>
#include <amqp_tcp_socket.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"

using Kervanta::Services::Connector::UxRecordCodec;

namespace {

const char* const kDataChanged = "kervanta.services.ux.dataChanged";
const char* const kSetValue = "kervanta.services.ux.setValue";

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

amqp_bytes_t Bytes(const std::string& text)
{
    return amqp_bytes_t{text.size(), const_cast<char*>(text.data())};
}

// The UX server's side of one link: it publishes the presses and consumes what the
// program shows.
class UxServer {
public:
    // keep: the values the program showed before the link was opened stay queued.
    explicit UxServer(int port, bool keep = false)
    {
        mConnection = amqp_new_connection();
        amqp_socket_t* socket = amqp_tcp_socket_new(mConnection);
        if (socket == nullptr || amqp_socket_open(socket, "127.0.0.1", port) != AMQP_STATUS_OK) {
            amqp_destroy_connection(mConnection);
            throw std::runtime_error("cannot reach the broker");
        }
        Check(amqp_login(mConnection, "/", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "plumo", "plumo"), "login");
        amqp_channel_open(mConnection, 1);
        Check(amqp_get_rpc_reply(mConnection), "channel");
        amqp_queue_declare(mConnection, 1, amqp_cstring_bytes(kSetValue), 0, 0, 0, 1, amqp_empty_table);
        Check(amqp_get_rpc_reply(mConnection), "declare");
        if (!keep) {
            amqp_queue_purge(mConnection, 1, amqp_cstring_bytes(kSetValue));
            Check(amqp_get_rpc_reply(mConnection), "purge");
        }
        amqp_basic_consume(mConnection, 1, amqp_cstring_bytes(kSetValue), amqp_empty_bytes, 0, 1, 0,
                           amqp_empty_table);
        Check(amqp_get_rpc_reply(mConnection), "consume");
    }
    ~UxServer()
    {
        amqp_channel_close(mConnection, 1, AMQP_REPLY_SUCCESS);
        amqp_connection_close(mConnection, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(mConnection);
    }
    UxServer(const UxServer&) = delete;
    UxServer& operator=(const UxServer&) = delete;

    void Press(const std::string& uri, const std::string& value)
    {
        UxGetSetValue record;
        record.__set_uri(uri);
        record.__set_valueString(value);
        Publish(UxRecordCodec::Encode(record));
    }

    void Publish(const std::string& body)
    {
        amqp_basic_properties_t props;
        std::memset(&props, 0, sizeof(props));
        props._flags = AMQP_BASIC_CONTENT_TYPE_FLAG;
        props.content_type = amqp_cstring_bytes("binary");
        if (amqp_basic_publish(mConnection, 1, amqp_empty_bytes, amqp_cstring_bytes(kDataChanged), 0, 0, &props,
                               Bytes(body)) != AMQP_STATUS_OK) {
            throw std::runtime_error("publish failed");
        }
    }

    // Waits until the program shows the value on the URI; false after the time-out.
    // An empty URI takes none and prints every value shown meanwhile.
    bool WaitForShown(const std::string& uri, const std::string& value, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            amqp_maybe_release_buffers(mConnection);
            amqp_envelope_t envelope;
            struct timeval wait = {0, 50000};
            if (amqp_consume_message(mConnection, &envelope, &wait, 0).reply_type != AMQP_RESPONSE_NORMAL) {
                continue;
            }
            const std::string body(static_cast<const char*>(envelope.message.body.bytes), envelope.message.body.len);
            amqp_destroy_envelope(&envelope);
            UxGetSetValue shown;
            try {
                UxRecordCodec::Decode(body, shown);
            } catch (const std::exception&) {
                continue;
            }
            const std::string address = shown.uri.find("amqp://") == std::string::npos ? "amqp://" + shown.uri : shown.uri;
            if (uri.empty()) {
                std::printf("%s = %s\n", address.c_str(), shown.valueString.substr(0, 60).c_str());
            } else if (address == uri && shown.valueString == value) {
                return true;
            }
        }
        return false;
    }

private:
    static void Check(amqp_rpc_reply_t reply, const char* what)
    {
        if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
            throw std::runtime_error(std::string("UX server stand-in: ") + what + " failed");
        }
    }

    amqp_connection_state_t mConnection;
};

double Percentile(std::vector<double> sorted, double fraction)
{
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(fraction * static_cast<double>(sorted.size())));
    return sorted[at];
}

void BM_PressToSetValue(benchmark::State& state)
{
    const int port = std::atoi(Setting("ZANDOR_BROKER_PORT", "0").c_str());
    const std::string uri = Setting("ZANDOR_PRESS_URI", "amqp://page_cyclemessage_stringValueA_Value");
    const int presses = std::max(1, std::atoi(Setting("ZANDOR_PRESSES", "100").c_str()));
    if (port == 0) {
        state.SkipWithError("ZANDOR_BROKER_PORT names no broker");
        return;
    }
    UxServer server(port);
    std::vector<double> trips;
    int lost = 0;
    for (auto _ : state) {
        for (int n = 0; n < presses; ++n) {
            const std::string value = "press" + std::to_string(n);
            const auto start = std::chrono::steady_clock::now();
            server.Press(uri, value);
            if (server.WaitForShown(uri, value, std::chrono::seconds(2))) {
                trips.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            } else {
                ++lost;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    if (trips.empty()) {
        state.SkipWithError(("no press came back on " + uri).c_str());
        return;
    }
    state.counters["median_ms"] = Percentile(trips, 0.5);
    state.counters["p99_ms"] = Percentile(trips, 0.99);
    state.counters["max_ms"] = *std::max_element(trips.begin(), trips.end());
    state.counters["lost"] = lost;
}
BENCHMARK(BM_PressToSetValue)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloodOfUxMessages(benchmark::State& state)
{
    const int port = std::atoi(Setting("ZANDOR_BROKER_PORT", "0").c_str());
    if (port == 0) {
        state.SkipWithError("ZANDOR_BROKER_PORT names no broker");
        return;
    }
    UxServer server(port);
    for (auto _ : state) {
        for (int n = 0; n < 40000; ++n) {
            server.Press("amqp://bench_flood_" + std::to_string(n) + "_Value", std::string(64, 'x'));
        }
        const std::string huge(20u * 1024u * 1024u, '\x0b');
        for (int n = 0; n < 5; ++n) {
            server.Publish(huge);
        }
    }
    state.SetItemsProcessed(40005);
}
BENCHMARK(BM_FloodOfUxMessages)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One body of ZANDOR_BODY_MB megabytes (default 100), far over what a record may be,
// for bench/body_size_peak.sh, which watches the program's peak memory as it refuses it.
void BM_OneLongBody(benchmark::State& state)
{
    const int port = std::atoi(Setting("ZANDOR_BROKER_PORT", "0").c_str());
    if (port == 0) {
        state.SkipWithError("ZANDOR_BROKER_PORT names no broker");
        return;
    }
    const size_t megabytes = static_cast<size_t>(std::atoi(Setting("ZANDOR_BODY_MB", "100").c_str()));
    UxServer server(port);
    for (auto _ : state) {
        server.Publish(std::string(megabytes * 1024u * 1024u, '\x0b'));
    }
    state.SetBytesProcessed(static_cast<int64_t>(megabytes * 1024u * 1024u));
}
BENCHMARK(BM_OneLongBody)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a measure: prints what the program has shown so far, to choose a URI to press.
void BM_ListShownValues(benchmark::State& state)
{
    const int port = std::atoi(Setting("ZANDOR_BROKER_PORT", "0").c_str());
    if (port == 0) {
        state.SkipWithError("ZANDOR_BROKER_PORT names no broker");
        return;
    }
    UxServer server(port, true);
    for (auto _ : state) {
        server.WaitForShown("", "", std::chrono::seconds(3));
    }
}
BENCHMARK(BM_ListShownValues)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
