/*
 * Turns each UX call into one record and hands it to the shared service under a fixed message
 * name. Publishes, value writes and heartbeats go through Send, while GetValue keeps its own
 * producer because it must read the reply from it afterwards. The page calls are value reads and
 * writes on fixed URIs. Heartbeat counts are the one state kept here, guarded by their own mutex.
 */
#include "libhmi/connector/UxConnector.h"

#include "libhmi/connector/KervantaServiceTMessageProducer.h"

namespace Kervanta {
namespace Services {
namespace Ventrel {

using Connector::KervantaServiceSettings;
using Connector::KervantaServiceTMessageProducer;

UxConnector::UxConnector() : UxConnector(KervantaServiceSettings::FromEnvironment()) {}

// The delegated constructor has finished before Connect runs, so if Connect throws, the destructor
// still runs and the members are cleaned up.
UxConnector::UxConnector(KervantaServiceSettings settings) : UxConnector(std::move(settings), ConnectLater())
{
    service.Connect();
}

UxConnector::UxConnector(KervantaServiceSettings settings, ConnectLater) : service("ux", std::move(settings))
{
    service.producerQueueNames = {"publishPage", "publishString", "setValue", "getValue"};
}

UxConnector::~UxConnector() = default;

// The producer gets the record's address, so the record must live until SendMessageToService
// returns; callers pass locals or objects they hold for the whole call.
template <class T>
void UxConnector::Send(const std::string& name, const T& record, bool wait)
{
    service.Connect();
    KervantaServiceTMessageProducer<T> producer(name, &record, false);
    service.SendMessageToService(producer, wait);
}

void UxConnector::PublishPage(UxPage* page)
{
    // The page is dereferenced unchecked, so it must not be null.
    Send("publishPage", *page, true);
}

void UxConnector::PublishString(UxString* value)
{
    service.GetLog().Write(Connector::KervantaServiceLog::INFO, "UxConnector::PublishString for " + value->value_URI);
    Send("publishString", *value, true);
}

void UxConnector::SetValue(std::string uri, std::string value)
{
    UxGetSetValue record;
    record.__set_uri(uri);
    record.__set_valueString(value);
    Send("setValue", record, false);
}

std::string UxConnector::GetValue(std::string uri)
{
    UxGetSetValue record;
    record.__set_uri(uri);
    service.Connect();
    KervantaServiceTMessageProducer<UxGetSetValue> producer("getValue", &record, true);
    service.SendMessageToService(producer, true);
    // A second wait as long as the first, so that a late reply is still taken;
    // neither holds the send lock, so other senders go on meanwhile.
    producer.WaitForResponse();
    return producer.GetTResponse().valueString;
}

void UxConnector::SetCurrentPage(std::string pageId)
{
    SetValue("mem://currentPage", std::move(pageId));
}

void UxConnector::SetCurrentPageURI(std::string uri)
{
    // Logged first, because the move below may leave uri empty.
    service.GetLog().Write(Connector::KervantaServiceLog::INFO, "UxConnector::SetuCurrentPageURI to :" + uri);
    SetValue("mem://currentPageURI", std::move(uri));
}

std::string UxConnector::GetCurrentPage()
{
    return GetValue("mem://currentPage");
}

void UxConnector::RegisterHeartbeat(std::string appId)
{
    service.GetLog().Write(Connector::KervantaServiceLog::INFO, "UxConnector::RegisterHeartbeat");
    UxHeartbeat copy;
    {
        // The lock covers only the list and the copy; the send comes after it, so a slow broker
        // does not hold up other threads' heartbeats.
        std::lock_guard<std::mutex> lock(mHeartbeatMutex);
        UxHeartbeat* heartbeat = nullptr;
        for (auto& known : mHeartbeats) {
            if (known->appId == appId) {
                heartbeat = known.get();
            }
        }
        if (heartbeat == nullptr) {
            mHeartbeats.push_back(std::make_unique<UxHeartbeat>());
            heartbeat = mHeartbeats.back().get();
            heartbeat->__set_appId(appId);
        }
        heartbeat->__set_value(0);
        copy = *heartbeat;
    }
    Send("newHeartbeat", copy, true);
}

// An id that was never registered sends nothing. The count rises before the send and stays raised
// if that throws: after registering, pulses carry 1, 2, and if sending 2 fails the next carries 3.
void UxConnector::PulseHeartbeat(std::string appId)
{
    std::vector<UxHeartbeat> pulses;
    {
        std::lock_guard<std::mutex> lock(mHeartbeatMutex);
        for (auto& heartbeat : mHeartbeats) {
            if (heartbeat->appId == appId) {
                heartbeat->__set_value(heartbeat->value + 1);
                pulses.push_back(*heartbeat);
            }
        }
    }
    for (const UxHeartbeat& pulse : pulses) {
        Send("pulseHeartbeat", pulse, true);
    }
}

} // namespace Ventrel
} // namespace Services
} // namespace Kervanta
