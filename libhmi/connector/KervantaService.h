#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libhmi/connector/KervantaServiceException.h"
#include "libhmi/connector/KervantaServiceLog.h"
#include "libhmi/connector/KervantaServiceMessageConsumer.h"
#include "libhmi/connector/KervantaServiceMessageProducer.h"
#include "libhmi/connector/KervantaServiceResponseProcessor.h"
#include "libhmi/connector/KervantaServiceSettings.h"
#include "libhmi/connector/LineRateLimiter.h"
#include "libhmi/connector/TcpConnectionHandler.h"

namespace Kervanta {
namespace Services {
namespace Connector {

// The AMQP client of one named service on the broker: one connection, a channel
// to publish on and a channel to consume on, queues "kervanta.services.<service>."
// + message name on the default exchange, fixed message properties, consumers
// that are acknowledged before they run, and request and reply by correlation id.
//
// A link that broke, or that could not be built yet, is built by the next
// Connect no sooner than the back-off allows. After a broken link the queues and
// consumers are declared again and the reconnect handler is told, so that its
// owner can publish its state again. The link's failures are told once when it
// goes and once when it is back, with the number of calls that failed meanwhile.
class KervantaService {
public:
    // The two channels of the connection.
    static constexpr uint16_t PRODUCER_CHANNEL = 1;
    static constexpr uint16_t CONSUMER_CHANNEL = 2;

    explicit KervantaService(std::string serviceName,
                             KervantaServiceSettings settings = KervantaServiceSettings::FromEnvironment());
    virtual ~KervantaService();
    KervantaService(const KervantaService&) = delete;
    KervantaService& operator=(const KervantaService&) = delete;

    void Connect();
    // The connection and both channels exist (the link may still have broken).
    bool IsConnected() const { return mConnected.load(); }
    // Connected, and the link has not broken since.
    bool IsLinkUp() const;
    void Disconnect();

    // The wait for a reply comes after the send lock is let go, so that a request
    // that is not answered holds back no other sender.
    void SendMessageToService(KervantaServiceMessageProducer& producer, bool waitForResponse);
    // Declares the consumer's queue and consumes it; the consumer must outlive
    // the service's connection.
    void RegisterMessageConsumer(KervantaServiceMessageConsumer* consumer);

    // Runs on the reader thread for every delivery.
    void OnMessageReceived(AMQP::TcpConnectionHandler& handler, const AMQP::TcpConnectionHandler::Delivery& message);

    // Called with the send lock held.
    std::string DeclareBasicQueue(uint16_t channel, const std::string& name);
    std::string DeclareQueueIfNeeded(uint16_t channel, const std::string& name);
    void TrackWithReponseProcessor(KervantaServiceMessageProducer* producer);
    void PublishWithAck(const AMQP::TcpConnectionHandler::Properties& properties, const std::string& body,
                        const std::string& routingKey);

    void CheckHandlerIsReady(int timeoutMs) const;
    void CheckConnectionIsReady(int timeoutMs) const;
    void CheckChannelIsReady(uint16_t channel, int timeoutMs) const;

    // Called after a broken link was built again, on the thread whose Connect did it.
    void SetReconnectHandler(std::function<void()> handler);

    std::string GetServiceFQN() const { return mServiceFQN; }
    const KervantaServiceSettings& GetSettings() const { return mSettings; }
    // The settings' sink, or standard error: every line of the connector goes there.
    const KervantaServiceLog& GetLog() const { return mLog; }
    // The queues declared on the current connection, in order, per channel.
    std::vector<std::string> GetDeclaredQueues(uint16_t channel) const;
    // The reply queue's name, empty before the first request.
    std::string GetReplyQueueName() const;

    // Message names whose queues Connect declares; filled before Connect.
    std::vector<std::string> producerQueueNames;

private:
    void ConnectLocked();
    // After a failed attempt: the half-built link goes, and the next waits longer.
    void BackOffLocked();
    void RegisterLocked(KervantaServiceMessageConsumer* consumer);
    void RegisterAgainLocked();
    void TearDownLocked();
    AMQP::TcpConnectionHandler& HandlerLocked() const;
    void SendLocked(KervantaServiceMessageProducer& producer);
    // A consumer's failure, at most a line a minute for each queue.
    void ReportConsumerFailure(const std::string& queue, const std::string& reason);
    // The longest body the consumer of the routing key takes; 0 without one.
    uint64_t MaxBodyBytes(const std::string& routingKey) const;

    mutable std::mutex mConnectMutex; // Connect and Disconnect; taken before the send mutex
    mutable std::mutex mSendMutex;    // a whole send but its reply's wait, and every use of the handler by callers
    const KervantaServiceSettings mSettings;
    const KervantaServiceLog mLog;
    std::unique_ptr<AMQP::TcpConnectionHandler> mHandler;
    std::atomic<bool> mConnected{false};
    bool mProducerChannelReady = false;
    bool mConsumerChannelReady = false;
    std::vector<std::string> mProducerQueuesDeclared;
    std::vector<std::string> mConsumerQueuesDeclared;

    mutable std::mutex mConsumersMutex; // the reader looks consumers up
    std::map<std::string, KervantaServiceMessageConsumer*> mConsumers;

    const std::string mPrefix = "kervanta.services";
    const std::string mServiceName;
    const std::string mServiceFQN;
    std::unique_ptr<KervantaServiceResponseProcessor> mResponseProcessor;

    // Back-off of the attempts after a failed one (the first connect's included).
    bool mEverConnected = false;
    int mNextDelayMs = 0;
    std::chrono::steady_clock::time_point mNextAttempt;
    std::string mLastAttemptFailure;
    std::function<void()> mReconnectHandler;
    // Calls that failed since the last link was built.
    std::atomic<uint64_t> mFailedCalls{0};

    LineRateLimiter mConsumerFailures;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
