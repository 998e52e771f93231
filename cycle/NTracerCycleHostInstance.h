#pragma once

#include "cycle/DeviceConnectionAndEnvironment.h"
#include "dcs/NDcsDiscoveryLinks.h"
#include "dcs/NDcsUdpServer.h"
#include "utils/NLogSource.h"
#include "utils/NThreadNew.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class NCycleMachine;
class NCycleMessage;
class NDcsEnvironment;
class NDcsOptions;
class NTracerCycleStatus;

// The links in which processing devices use the tracer as their host: one over the
// serial line, one over the USB serial adapter, and on Ethernet the discovery server
// with a TCP link to each device that announces itself there. The start-up state,
// the store state and the cycle preferences page ask for them through six flags; the
// thread "TracerHostInstance" acts on the flags once a pass, in their order.
class NTracerCycleHostInstance final : public NThreadNew {
public:
    // The flags, in the order a pass serves them.
    enum REQUEST {
        BUILD_SERIAL_LINK = 0,
        DROP_SERIAL_LINK,
        START_DISCOVERY,
        REFUSE_ETHERNET,
        BUILD_USB_SERIAL_LINK,
        DROP_USB_SERIAL_LINK,
        REQUEST_COUNT,
    };
    static constexpr int PASS_MS = 1000;

    // The program's one instance, made and started on first use; null once the system
    // has dropped it.
    static NTracerCycleHostInstance* GetInstance();
    // The system's end: the thread ends and the instance goes while what it was given
    // (the cycle's message and status) is still there. None is made again until the
    // process state is brought back (ResetInstance).
    static void DropInstance();
    // The process state's reset: drops the instance, and the next GetInstance makes one.
    static void ResetInstance();

    // Not started. The discovery server listens on discoveryPort ("0": any free port).
    explicit NTracerCycleHostInstance(std::string discoveryPort = NDcsUdpServer::DISCOVERY_PORT,
                                      int passMs = PASS_MS);

    // Nothing is built until all three are given; none is owned.
    void SetMessage(NCycleMessage* message) { mMessage.store(message); }
    void SetStatus(NTracerCycleStatus* status) { mStatus.store(status); }
    void SetMachine(NCycleMachine* machine) { mMachine.store(machine); }

    // Raises a flag; the thread clears it when it acts on it.
    void Request(REQUEST request) { mRequests.at(request).store(true, std::memory_order_release); }
    bool IsPending(REQUEST request) const { return mRequests.at(request).load(std::memory_order_acquire); }

    void Execute() override;
    // Destroys every discovery link and the discovery server.
    void HandleRefuseEthernet();
    // The host role's identity, addresses and offers of a link on the options block.
    static void ConfigureEnvironment(NDcsEnvironment* environment, NCycleMachine* machine,
                                     const NDcsOptions* options);

    // What stands, as seen from other threads.
    bool HasSerialLink() const;
    bool HasUsbSerialLink() const;
    bool HasDiscoveryServer() const;
    // The port the discovery server is bound to, or -1 without one.
    int GetDiscoveryPort() const;
    size_t CountDiscoveryLinks() const;
    size_t CountPasses() const { return mPasses.load(); }
    // Requests whose action failed, and the last failure's text.
    size_t CountFailures() const { return mFailures.load(); }
    std::string GetLastFailure() const;

private:
    static std::unique_ptr<NTracerCycleHostInstance> mInstance;

    void Pass(NCycleMachine& machine);
    // Clears the flag; when it was raised, runs the action and reports its failure.
    void Serve(REQUEST request, const char* what, const std::function<void()>& action);
    void BuildLink(std::unique_ptr<DeviceConnectionAndEnvironment>& slot, NCycleMachine& machine,
                   NDcsOptions& options);
    void DropLink(std::unique_ptr<DeviceConnectionAndEnvironment>& slot);
    void StartDiscovery(NCycleMachine& machine, NDcsOptions& options);
    void ReportFailure(const char* what, const std::string& reason);
    // Once the thread, which alone changes them, has ended.
    void DropAllLinks();

    const std::string mDiscoveryPort;
    const int mPassMs;
    std::array<std::atomic<bool>, REQUEST_COUNT> mRequests{};
    std::atomic<NCycleMessage*> mMessage{nullptr};
    std::atomic<NTracerCycleStatus*> mStatus{nullptr};
    std::atomic<NCycleMachine*> mMachine{nullptr};
    NLogSource mLogSource{"TracerHostInstance"};

    // The thread alone changes the links; the lock lets other threads look at them.
    mutable std::mutex mLinksLock;
    std::unique_ptr<DeviceConnectionAndEnvironment> mSerialLink;
    std::unique_ptr<DeviceConnectionAndEnvironment> mUsbSerialLink;
    std::shared_ptr<NDcsUdpServer> mDiscoveryServer;
    std::unique_ptr<NDcsDiscoveryLinks> mDiscoveryLinks;

    std::atomic<size_t> mPasses{0};
    std::atomic<size_t> mFailures{0};
    mutable std::mutex mFailureLock;
    std::string mLastFailure;
    NWorker mWorker{*this, [this] { DropAllLinks(); }};
};
