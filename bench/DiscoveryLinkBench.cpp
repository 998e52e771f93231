// What a discovery link costs: ten devices on loopback announce themselves at the
// discovery server and are called, and the growth of the resident size and of the
// thread count is shared out among their links. Counters: per_link_MB (goal: at most
// about 1), ten_links_MB, threads_per_link. bench/discovery_link_memory.sh runs it on
// the release build and checks the goal.

#include "dcs/NDcsDiscoveryLinks.h"
#include "dcs/NDcsElement.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "dcs/NDcsPacket.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NLog.h"

#include "bench/ResidentSize.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t DEVICES = 10;

using ZandorBench::ResidentKilobytes;

long CountThreads()
{
    DIR* tasks = opendir("/proc/self/task");
    long count = 0;
    while (tasks != nullptr && readdir(tasks) != nullptr) {
        ++count;
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return count - 2;
}

// The links print as they work; the benchmark's report is written after.
class QuietStdout {
public:
    QuietStdout() : mSaved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int mSaved;
};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int PortOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A device: the TCP listener the tracer calls and the datagram socket it announces from.
class Device {
public:
    Device()
        : mListener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          mAnnouncer(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        const sockaddr_in any = Loopback(0);
        bind(mListener, reinterpret_cast<const sockaddr*>(&any), sizeof any);
        listen(mListener, 4);
        bind(mAnnouncer, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    }
    ~Device()
    {
        for (const int fd : {mCall, mListener, mAnnouncer}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Announces itself until the tracer calls, at most for ten seconds.
    bool Join(int discoveryPort)
    {
        NDcsPacket packet;
        for (const std::string& line : {std::string("REQ=CON"), std::string("IP=127.0.0.1"),
                                        "PORT=" + std::to_string(PortOf(mListener)), std::string("DEV=EDG")}) {
            packet.addRecord(std::make_unique<NDcsRecord>(line));
        }
        const std::string frame = packet.GetFrame();
        const sockaddr_in server = Loopback(discoveryPort);
        for (int attempt = 0; attempt < 20 && mCall < 0; ++attempt) {
            sendto(mAnnouncer, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&server),
                   sizeof server);
            pollfd call{mListener, POLLIN, 0};
            if (poll(&call, 1, 500) > 0) {
                mCall = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            }
        }
        return mCall >= 0;
    }

private:
    int mListener;
    int mAnnouncer;
    int mCall = -1;
};

// The tracer as host on Ethernet with its discovery server on loopback.
struct Tracer {
    Tracer()
    {
        options.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
        options.mConnection.GoToID(NDcsOptions::CONNECTION_AUTO);
        NDcsEnvironmentBuilder::ConfigureForHostRole(&environment, options, false);
        server = std::make_shared<NDcsUdpServer>("127.0.0.1", "0");
        server->Open();
        links = std::make_unique<NDcsDiscoveryLinks>(environment, &options);
        links->Listen(server);
    }
    ~Tracer()
    {
        links.reset();
        server.reset();
    }

    NDcsOptions options{DCS_OPTIONS_ETHERNET};
    NDcsEnvironment environment;
    std::shared_ptr<NDcsUdpServer> server;
    std::unique_ptr<NDcsDiscoveryLinks> links;
};

// Links devices.size() devices; false when one was not called.
bool LinkAll(Tracer& tracer, std::vector<std::unique_ptr<Device>>& devices)
{
    for (auto& device : devices) {
        if (!device->Join(tracer.server->GetBoundPort())) {
            return false;
        }
    }
    // The sessions' and connections' threads are running and have taken their first pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return tracer.links->CountLinks() == devices.size();
}

void TenDiscoveryLinks(benchmark::State& state)
{
    NDcsElement::SetConsoleEcho(false);
    NLog::mMinLogLevel = 0;
    char folder[] = "/tmp/zandor-discovery-bench-XXXXXX";
    std::error_code failed;
    if (mkdtemp(folder) == nullptr || (std::filesystem::current_path(folder, failed), failed)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const QuietStdout quiet;
    for (auto _ : state) {
        {
            // Once first, so that code, allocator arenas and the log are in place before the count.
            Tracer warm;
            std::vector<std::unique_ptr<Device>> one;
            one.push_back(std::make_unique<Device>());
            if (!LinkAll(warm, one)) {
                state.SkipWithError("the warm-up device was not called");
                return;
            }
        }
        const long residentBefore = ResidentKilobytes();
        const long threadsBefore = CountThreads();
        Tracer tracer;
        std::vector<std::unique_ptr<Device>> devices;
        for (size_t i = 0; i < DEVICES; ++i) {
            devices.push_back(std::make_unique<Device>());
        }
        if (!LinkAll(tracer, devices)) {
            state.SkipWithError("a device was not called");
            return;
        }
        const double grown = static_cast<double>(ResidentKilobytes() - residentBefore) / 1024.0;
        state.counters["ten_links_MB"] = grown;
        state.counters["per_link_MB"] = grown / DEVICES;
        state.counters["threads_per_link"] = static_cast<double>(CountThreads() - threadsBefore) / DEVICES;
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(TenDiscoveryLinks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
