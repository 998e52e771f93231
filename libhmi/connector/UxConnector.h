#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseTypes_types.h"
#include "Pages_types.h"
#include "UxServerCommand_types.h"
#include "libhmi/connector/KervantaService.h"

namespace Kervanta {
namespace Services {
namespace Ventrel {

// The program's way to the UX server: pages, strings, values by URI, the current
// page and application heartbeats, each one record sent through the service "ux".
class UxConnector {
public:
    // Connects at once: a connector exists only with its broker link and queues.
    UxConnector();
    explicit UxConnector(Connector::KervantaServiceSettings settings);
    // Builds the link on its first operation instead: a program that must run while
    // the broker is not there yet (it may start after the program) keeps trying
    // through its sends, with the service's back-off.
    struct ConnectLater {
        explicit ConnectLater() = default;
    };
    UxConnector(Connector::KervantaServiceSettings settings, ConnectLater);
    virtual ~UxConnector();
    UxConnector(const UxConnector&) = delete;
    UxConnector& operator=(const UxConnector&) = delete;

    void PublishPage(UxPage* page);
    void PublishString(UxString* value);
    void SetValue(std::string uri, std::string value);
    // The valueString of the UX server's reply; throws when none came. Other
    // threads' sends go on while it waits.
    std::string GetValue(std::string uri);
    void SetCurrentPage(std::string pageId);
    void SetCurrentPageURI(std::string uri);
    std::string GetCurrentPage();
    // Registering an application id again (the UX server may have lost it with the
    // broker) starts its count at 0 again; it still pulses once per PulseHeartbeat.
    void RegisterHeartbeat(std::string appId);
    void PulseHeartbeat(std::string appId);

    static void StaticSetValue(UxConnector* connector, std::string uri, std::string value)
    {
        connector->SetValue(std::move(uri), std::move(value));
    }

    // Told, on the thread that rebuilt it, when a broken broker link is up again
    // and the UX server may have lost what was published before.
    void SetReconnectHandler(std::function<void()> handler) { service.SetReconnectHandler(std::move(handler)); }

private:
    template <class T>
    void Send(const std::string& name, const T& record, bool wait);

    std::mutex mHeartbeatMutex;
    std::vector<std::unique_ptr<UxHeartbeat>> mHeartbeats;

public:
    Connector::KervantaService service;
};

} // namespace Ventrel
} // namespace Services
} // namespace Kervanta
