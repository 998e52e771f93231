/*
 * Carries out link requests that other threads raise as flags: Execute sleeps, Pass goes through
 * the six flags, and Serve runs the action of each raised one on the object's own thread. Links
 * are built and destroyed outside mLinksLock, which is held just to move or read the pointers, so
 * a query from another thread does not wait for a port to open or a session to end. Requests
 * raised before message, status and machine are all set stay pending. The one instance has a lock
 * of its own, apart from the links.
 */
#include "cycle/NTracerCycleHostInstance.h"

#include "cycle/NCycleMachine.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsOptions.h"
#include "machine/NCommPreferences.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NUdpClient.h"
#include "utils/NWException.h"

#include <cstdio>
#include <mutex>

std::unique_ptr<NTracerCycleHostInstance> NTracerCycleHostInstance::mInstance;

namespace {

std::mutex gInstanceLock;
// Made once a process: once the system object has dropped it, there is none until
// the process state is brought back.
bool gMade = false;

const NProcessState::Registrar gHostState(NProcessState::CYCLE, 0, "cycle host instance",
                                          &NTracerCycleHostInstance::ResetInstance);

} // namespace

NTracerCycleHostInstance* NTracerCycleHostInstance::GetInstance()
{
    // Held over both the test and the making, so that two threads calling for the first time get
    // the same instance.
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    // Tests gMade and not the pointer: after DropInstance the pointer is null but gMade is still
    // true, so the call returns null instead of making a second instance.
    if (!gMade) {
        mInstance = std::make_unique<NTracerCycleHostInstance>();
        // The constructor does not start the thread, this does. Should either throw, gMade is
        // still false and the next call tries again.
        mInstance->Resume();
        gMade = true;
    }
    return mInstance.get();
}

void NTracerCycleHostInstance::DropInstance()
{
    // It goes outside the lock, for its thread ends as it goes.
    std::unique_ptr<NTracerCycleHostInstance> gone;
    {
        const std::lock_guard<std::mutex> hold(gInstanceLock);
        gone = std::move(mInstance);
    }
}

void NTracerCycleHostInstance::ResetInstance()
{
    DropInstance();
    const std::lock_guard<std::mutex> hold(gInstanceLock);
    gMade = false;
}

NTracerCycleHostInstance::NTracerCycleHostInstance(std::string discoveryPort, int passMs)
    : NThreadNew("TracerHostInstance"), mDiscoveryPort(std::move(discoveryPort)), mPassMs(passMs)
{
    for (std::atomic<bool>& flag : mRequests) {
        flag.store(false);
    }
}

// Passed to mWorker as its closing action. Discovery goes first, then the USB and the serial link.
void NTracerCycleHostInstance::DropAllLinks()
{
    HandleRefuseEthernet();
    DropLink(mUsbSerialLink);
    DropLink(mSerialLink);
}

void NTracerCycleHostInstance::ConfigureEnvironment(NDcsEnvironment* environment, NCycleMachine* machine,
                                                    const NDcsOptions* options)
{
    // The options must not be null. A null machine is accepted and counts as not simulated.
    NDcsEnvironmentBuilder::ConfigureForHostRole(environment, *options, machine != nullptr && machine->IsSimulation());
}

void NTracerCycleHostInstance::Execute()
{
    // The sleep comes before the work, so with the default of 1000 ms a request can wait about a
    // second, plus the time the pass before it takes.
    while (SleepUnlessStopped(mPassMs)) {
        NCycleMachine* machine = mMachine.load();
        // Skips the pass without touching the flags or counting it in mPasses.
        if (machine == nullptr || mMessage.load() == nullptr || mStatus.load() == nullptr) {
            continue;
        }
        // Serve already catches what an action throws; this catches the rest of the pass, so that
        // an exception does not end the thread and later requests are still served.
        try {
            Pass(*machine);
        } catch (const NUtils::NWException& error) {
            ReportFailure("pass", error.ToString());
        } catch (const std::exception& error) {
            ReportFailure("pass", error.what());
        } catch (...) {
            ReportFailure("pass", "unknown error");
        }
        mPasses.fetch_add(1);
    }
}

void NTracerCycleHostInstance::Pass(NCycleMachine& machine)
{
    NCommPreferences* ports = machine.GetCommPreferences();
    if (ports == nullptr) {
        // A machine without DCS ports has nothing to build: the requests are taken all the same.
        for (std::atomic<bool>& flag : mRequests) {
            flag.store(false);
        }
        return;
    }
    // The order decides when opposite requests meet in one pass: with BUILD_SERIAL_LINK and
    // DROP_SERIAL_LINK both up, the link is built and then dropped, so none stands afterwards,
    // whichever was raised first.
    Serve(BUILD_SERIAL_LINK, "serial device link", [&] { BuildLink(mSerialLink, machine, ports->mSerial); });
    Serve(DROP_SERIAL_LINK, "serial device link drop", [&] { DropLink(mSerialLink); });
    Serve(START_DISCOVERY, "discovery server", [&] { StartDiscovery(machine, ports->mEthernet); });
    Serve(REFUSE_ETHERNET, "Ethernet refusal", [&] { HandleRefuseEthernet(); });
    Serve(BUILD_USB_SERIAL_LINK, "USB serial device link", [&] { BuildLink(mUsbSerialLink, machine, ports->mUsbSerial); });
    Serve(DROP_USB_SERIAL_LINK, "USB serial device link drop", [&] { DropLink(mUsbSerialLink); });
}

void NTracerCycleHostInstance::Serve(REQUEST request, const char* what, const std::function<void()>& action)
{
    // Reading and clearing in one step keeps a request raised during the action for the next pass,
    // while several raised before it count as one. The acquire pairs with the release in Request,
    // so the action sees what the requester wrote beforehand.
    if (!mRequests.at(request).exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    // The flag is down before the action: a failed request is not repeated, but it is
    // told, so that whoever asked can see why nothing came of it.
    try {
        action();
    } catch (const NUtils::NWException& error) {
        ReportFailure(what, error.ToString());
    } catch (const std::exception& error) {
        ReportFailure(what, error.what());
    } catch (...) {
        ReportFailure(what, "unknown error");
    }
}

void NTracerCycleHostInstance::ReportFailure(const char* what, const std::string& reason)
{
    {
        const std::lock_guard<std::mutex> hold(mFailureLock);
        mLastFailure = std::string(what) + ": " + reason;
    }
    mFailures.fetch_add(1);
    std::printf("TracerHostInstance: %s failed: %s\n", what, reason.c_str());
    NLog::Log(&mLogSource, NLog::LOG_DCS, NLog::LOG_LEVEL_1, "%s failed: %s", what,
              NLog::GetCStyleSafeString(reason).c_str());
}

std::string NTracerCycleHostInstance::GetLastFailure() const
{
    const std::lock_guard<std::mutex> hold(mFailureLock);
    return mLastFailure;
}

void NTracerCycleHostInstance::BuildLink(std::unique_ptr<DeviceConnectionAndEnvironment>& slot,
                                         NCycleMachine& machine, NDcsOptions& options)
{
    // The link it replaces lets go of its port before the new one opens it.
    DropLink(slot);
    // From here a failure leaves the slot empty: the old link is already gone, and the new one is
    // stored only once it is complete.
    NDcsEnvironment environment;
    ConfigureEnvironment(&environment, &machine, &options);
    auto link = std::make_unique<DeviceConnectionAndEnvironment>(environment, &options);
    const std::lock_guard<std::mutex> hold(mLinksLock);
    slot = std::move(link);
}

void NTracerCycleHostInstance::DropLink(std::unique_ptr<DeviceConnectionAndEnvironment>& slot)
{
    std::unique_ptr<DeviceConnectionAndEnvironment> dropped;
    {
        const std::lock_guard<std::mutex> hold(mLinksLock);
        dropped = std::move(slot);
    }
    // Its session's thread ends here, outside the lock.
    dropped.reset();
}

void NTracerCycleHostInstance::StartDiscovery(NCycleMachine& machine, NDcsOptions& options)
{
    // Clears away an earlier server and its links first, so that a repeated request does not find
    // the discovery port still taken by its own predecessor.
    HandleRefuseEthernet();
    NDcsEnvironment environment;
    ConfigureEnvironment(&environment, &machine, &options);
    char local[32] = "0.0.0.0";
    NUtils::NUdpClient::GetLocalIPAddress(local);
    auto server = std::make_shared<NDcsUdpServer>(local, mDiscoveryPort);
    server->Open();
    auto links = std::make_unique<NDcsDiscoveryLinks>(environment, &options);
    links->Listen(server);
    // Both are published together after Open and Listen have succeeded. If one of them throws, the
    // local objects go and no discovery stands.
    const std::lock_guard<std::mutex> hold(mLinksLock);
    mDiscoveryServer = std::move(server);
    mDiscoveryLinks = std::move(links);
}

void NTracerCycleHostInstance::HandleRefuseEthernet()
{
    // Both are moved out under one lock, so other threads see them vanish together. A second call
    // finds two null pointers and does nothing.
    std::unique_ptr<NDcsDiscoveryLinks> links;
    std::shared_ptr<NDcsUdpServer> server;
    {
        const std::lock_guard<std::mutex> hold(mLinksLock);
        links = std::move(mDiscoveryLinks);
        server = std::move(mDiscoveryServer);
    }
    if (links) {
        // No request reaches the links while they go, last to first.
        links->StopListening();
        links->Clear();
    }
    // The links go before the server they listened on.
    links.reset();
    server.reset();
}

bool NTracerCycleHostInstance::HasSerialLink() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mSerialLink != nullptr;
}

bool NTracerCycleHostInstance::HasUsbSerialLink() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mUsbSerialLink != nullptr;
}

bool NTracerCycleHostInstance::HasDiscoveryServer() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mDiscoveryServer != nullptr;
}

int NTracerCycleHostInstance::GetDiscoveryPort() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    return mDiscoveryServer ? mDiscoveryServer->GetBoundPort() : -1;
}

size_t NTracerCycleHostInstance::CountDiscoveryLinks() const
{
    const std::lock_guard<std::mutex> hold(mLinksLock);
    // 0 means either no discovery or no device linked yet; HasDiscoveryServer tells the two apart.
    return mDiscoveryLinks ? mDiscoveryLinks->CountLinks() : 0;
}
