/*
 * Keeps a broker link for one service: senders publish through it, a reader thread hands
 * deliveries to registered consumers, and a lost link is rebuilt by the next Connect. Connect
 * takes the connect lock, then the send lock, opens the channels, declares the queues and, on a
 * later link, registers the consumers again. Methods ending in Locked expect the caller to hold
 * the send lock. The delivery code takes just the consumers lock, because a teardown waits for the
 * reader thread while holding the other two. Sends and registrations are refused until a Connect
 * has succeeded.
 */
#include "libhmi/connector/KervantaService.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "libhmi/UxRecordCodec.h"

namespace Kervanta {
namespace Services {
namespace Connector {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut off rather than rounded, on a clock that wall-clock changes do not move.
// A wait that tests for more than 5000 gives up at 5001 ms at the earliest, since 5000.9 counts as
// 5000.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Requests and replies both start from these. Each caller gets its own copy and adds the ids
// there, so those of one message cannot reach the next.
AMQP::TcpConnectionHandler::Properties FixedProperties()
{
    AMQP::TcpConnectionHandler::Properties properties;
    properties.mAppId = "kvConLibCpp";
    properties.mContentType = "binary";
    properties.mContentEncoding = "UTF-8";
    return properties;
}

} // namespace

// The full name is built from members, since the parameter has been moved from by then. This
// relies on the header declaring mPrefix and mServiceName before mServiceFQN; a service named "ux"
// gets "kervanta.services.ux". mSettings likewise has to come before mLog and mConsumerFailures.
KervantaService::KervantaService(std::string serviceName, KervantaServiceSettings settings)
    : mSettings(std::move(settings)),
      mLog(mSettings.mLog),
      mServiceName(std::move(serviceName)),
      mServiceFQN(mPrefix + "." + mServiceName),
      mConsumerFailures(mSettings.mLogClockMs)
{
    mLog.Write(KervantaServiceLog::INFO, "Kervanta::Services::Connectorfor: " + mServiceName);
}

KervantaService::~KervantaService()
{
    // The reader thread calls back into this object, so it has to stop before the members go away.
    Disconnect();
}

// Waits for the send lock, so it can block while a Connect or another caller's send is under way.
bool KervantaService::IsLinkUp() const
{
    std::lock_guard<std::mutex> lock(mSendMutex);
    return mConnected && mHandler && mHandler->IsReady();
}

// Connect copies the handler under this lock and calls the copy later, so a handler replaced here
// may still be called once by a Connect already past that point.
void KervantaService::SetReconnectHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mConnectMutex);
    mReconnectHandler = std::move(handler);
}

void KervantaService::Connect()
{
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> connectLock(mConnectMutex);
        std::unique_lock<std::mutex> sendLock(mSendMutex);
        if (mConnected && mHandler && !mHandler->IsBroken()) {
            return;
        }
        // Stays true through Disconnect, so a Connect after a deliberate Disconnect also registers
        // the consumers again and tells the reconnect handler.
        const bool again = mEverConnected;
        // A broker that is not there yet (it may start after the program) is tried
        // with the same back-off as one that went away.
        // The refusal names why the last attempt failed, whichever caller made it:
        // the first failure a caller tells is then the broker's absence, not the
        // back-off of an attempt another thread made a moment before.
        if (mNextDelayMs != 0 && Clock::now() < mNextAttempt) {
            // A refused call counts as failed but leaves mNextAttempt alone, so frequent callers
            // cannot push the next real attempt further away.
            ++mFailedCalls;
            throw KervantaServiceException(KervantaServiceException::NOT_CONNECTED,
                                           "No link to the broker, tried again after the back-off: " +
                                               mLastAttemptFailure);
        }
        // Told on the first attempt after the break: the teardown resets mHandler, so the retries
        // find none and stay quiet.
        if (again && mHandler) {
            mLog.Write(KervantaServiceLog::WARNING,
                       "KervantaService: link lost (" + mHandler->GetBrokenReason() + "), connecting again");
        }
        TearDownLocked();
        try {
            ConnectLocked();
            if (again) {
                // Inside the try, so a consumer that cannot be registered fails the whole attempt
                // and the new link is taken down with it.
                RegisterAgainLocked();
            }
        } catch (const std::exception& error) {
            mLastAttemptFailure = error.what();
            BackOffLocked();
            throw;
        } catch (...) {
            mLastAttemptFailure = "unknown failure";
            BackOffLocked();
            throw;
        }
        // Emptied on the first link too, so that failures from before it do not show up in a later
        // "link up again" line.
        const uint64_t failed = mFailedCalls.exchange(0);
        mEverConnected = true;
        mNextDelayMs = 0;
        if (again) {
            mLog.Write(KervantaServiceLog::INFO, "KervantaService: link up again, " + std::to_string(failed) +
                                                     " calls failed while it was down");
            tell = mReconnectHandler;
        }
    }
    // Outside the locks: the owner publishes through this service again.
    if (tell) {
        tell();
    }
}

// Doubles the wait up to the maximum. With a first delay of 100 and a maximum of 350, failures in
// a row wait 100, 200, 350 and 350 ms. Zero means that no back-off is pending, which is why a
// successful Connect sets it back to 0.
void KervantaService::BackOffLocked()
{
    TearDownLocked();
    mNextDelayMs =
        mNextDelayMs == 0 ? mSettings.mReconnectFirstDelayMs : std::min(mNextDelayMs * 2, mSettings.mReconnectMaxDelayMs);
    mNextAttempt = Clock::now() + std::chrono::milliseconds(mNextDelayMs);
    ++mFailedCalls;
}

// An exception may leave the link half built; Connect catches it and cleans up through
// BackOffLocked.
void KervantaService::ConnectLocked()
{
    mHandler = std::make_unique<AMQP::TcpConnectionHandler>(
        mSettings,
        [this](AMQP::TcpConnectionHandler& handler, const AMQP::TcpConnectionHandler::Delivery& message) {
            OnMessageReceived(handler, message);
        },
        [this](const std::string& routingKey) { return MaxBodyBytes(routingKey); });
    mHandler->Connect();
    CheckConnectionIsReady(5000);
    CheckHandlerIsReady(5000);

    const Clock::time_point created = Clock::now();
    mHandler->OpenChannel(PRODUCER_CHANNEL);
    // Set before the declarations below: DeclareBasicQueue waits for this flag and would otherwise
    // run into its timeout.
    mProducerChannelReady = true;
    mLog.Write(KervantaServiceLog::INFO, "channelToProduce onReady");
    for (const std::string& name : producerQueueNames) {
        const std::string queue = mServiceFQN + "." + name;
        mLog.Write(KervantaServiceLog::INFO,
                   "Try to declare queue for " + queue + " at " + std::to_string(MsSince(created)));
        try {
            DeclareQueueIfNeeded(PRODUCER_CHANNEL, queue);
        } catch (const KervantaServiceException& e) {
            mLog.Write(KervantaServiceLog::WARNING, "createQueue onError = " + e.GetMessage());
            // The broker's reason goes to the log; the caller, and later mLastAttemptFailure, get
            // this general text.
            throw KervantaServiceException(KervantaServiceException::NOT_READY, "Unalbe to declare producer queues.");
        }
    }
    mHandler->OpenChannel(CONSUMER_CHANNEL);
    mConsumerChannelReady = true;
    // Set last, because SendMessageToService tests it without a lock. It must still be true before
    // RegisterAgainLocked runs, as RegisterLocked refuses to work without it.
    mConnected = true;
}

void KervantaService::RegisterAgainLocked()
{
    // The map keeps every consumer until it is registered on the new link, so
    // that an attempt that fails half-way leaves nobody out of the next one.
    std::map<std::string, KervantaServiceMessageConsumer*> previous;
    {
        std::lock_guard<std::mutex> lock(mConsumersMutex);
        previous = mConsumers;
    }
    // Walks the copy because RegisterLocked takes mConsumersMutex itself; holding that lock across
    // the loop would deadlock.
    for (const auto& entry : previous) {
        if (entry.second == mResponseProcessor.get()) {
            // The broker named the old reply queue, which went with the old link.
            const std::string replyQueue = DeclareBasicQueue(CONSUMER_CHANNEL, "");
            mConsumerQueuesDeclared.push_back(replyQueue);
            // RegisterLocked asks the consumer for its queue name, so the new name has to be in
            // place first.
            mResponseProcessor->Rename(replyQueue);
            RegisterLocked(entry.second);
            std::lock_guard<std::mutex> lock(mConsumersMutex);
            mConsumers.erase(entry.first);
            continue;
        }
        RegisterLocked(entry.second);
    }
}

// Registered consumers, the response processor and a pending back-off survive this. A consumer
// must not call it from ProcessMessage, which runs on the very reader thread that the teardown
// joins.
void KervantaService::Disconnect()
{
    std::lock_guard<std::mutex> connectLock(mConnectMutex);
    std::lock_guard<std::mutex> sendLock(mSendMutex);
    TearDownLocked();
}

// Works at any stage, even without a handler: Connect calls it before an attempt and BackOffLocked
// after a failed one. Clearing mConnected first makes new sends fail at once instead of queueing
// for the send lock during the join.
void KervantaService::TearDownLocked()
{
    mConnected = false;
    if (mHandler) {
        // Joins the reader thread: it must not be waiting for either lock held here.
        mHandler->Disconnect();
    }
    mHandler.reset();
    mProducerChannelReady = false;
    mConsumerChannelReady = false;
    // Queues belong to the connection that declared them.
    mProducerQueuesDeclared.clear();
    mConsumerQueuesDeclared.clear();
}

AMQP::TcpConnectionHandler& KervantaService::HandlerLocked() const
{
    if (!mHandler) {
        throw KervantaServiceException(KervantaServiceException::NOT_CONNECTED, "Not Connected to AMQP Server");
    }
    return *mHandler;
}

// The unlocked test refuses a send at once while a Connect holds the lock. A link that goes
// between the test and the lock is caught by HandlerLocked. A failure while waiting for the reply
// is not counted in mFailedCalls, as the wait lies outside the try.
void KervantaService::SendMessageToService(KervantaServiceMessageProducer& producer, bool waitForResponse)
{
    try {
        if (!mConnected) {
            throw KervantaServiceException(KervantaServiceException::NOT_CONNECTED, "Not Connected to AMQP Server");
        }
        std::lock_guard<std::mutex> lock(mSendMutex);
        SendLocked(producer);
    } catch (...) {
        ++mFailedCalls;
        throw;
    }
    // The reply comes through the reader thread, which takes no send lock; a UX
    // server that does not answer keeps only this caller waiting.
    if (waitForResponse) {
        producer.WaitForResponse();
    }
}

void KervantaService::SendLocked(KervantaServiceMessageProducer& producer)
{
    // Called for its check alone: without a handler it throws before anything is declared or
    // tracked.
    HandlerLocked();
    const std::string queue = producer.GetFQN(mServiceFQN);
    DeclareQueueIfNeeded(PRODUCER_CHANNEL, queue);
    AMQP::TcpConnectionHandler::Properties properties = FixedProperties();
    if (producer.HasCorrelationId()) {
        // Tracked before publishing, so that the reply queue is already consumed when a quick
        // answer comes. The call also creates mResponseProcessor, whose name is needed two lines
        // down.
        TrackWithReponseProcessor(&producer);
        properties.mCorrelationId = producer.GetCorrelationId();
        properties.mReplyTo = mResponseProcessor->GetName();
    }
    PublishWithAck(properties, producer.GetMessageBody(), queue);
}

// Asks the broker once per name and connection; the second send to a queue finds it listed. A
// failed declaration throws before the name is entered, so the next call tries again. An empty
// name does not belong here, since the name returned is the one passed in; callers wanting a
// broker-named queue use DeclareBasicQueue.
std::string KervantaService::DeclareQueueIfNeeded(uint16_t channel, const std::string& name)
{
    std::vector<std::string>* declared = nullptr;
    if (channel == PRODUCER_CHANNEL) {
        declared = &mProducerQueuesDeclared;
    } else if (channel == CONSUMER_CHANNEL) {
        declared = &mConsumerQueuesDeclared;
    } else {
        throw KervantaServiceException(KervantaServiceException::OPERATION_FAILED, "unknown channel");
    }
    if (std::find(declared->begin(), declared->end(), name) == declared->end()) {
        declared->push_back(DeclareBasicQueue(channel, name));
    }
    return name;
}

// Returns the name the broker reports, which for an empty request is the one it made up. The
// result is not entered in the declared lists; that is left to the caller.
std::string KervantaService::DeclareBasicQueue(uint16_t channel, const std::string& name)
{
    CheckHandlerIsReady(5000);
    CheckChannelIsReady(channel, 5000);
    mLog.Write(KervantaServiceLog::INFO, "DelcareBasicQueue for: " + name + " " + (mProducerChannelReady ? "1" : "0"));
    const Clock::time_point start = Clock::now();
    std::string reported;
    std::string reason;
    const AMQP::TcpConnectionHandler::Outcome outcome = HandlerLocked().DeclareQueue(channel, name, reported, reason);
    if (outcome == AMQP::TcpConnectionHandler::Outcome::OK) {
        mLog.Write(KervantaServiceLog::NOTICE, "DeclareQueue onSuccess for requestedname: " + name +
                                                   " with name: " + reported + " after " +
                                                   std::to_string(MsSince(start)) + " ms");
        return reported;
    }
    if (outcome == AMQP::TcpConnectionHandler::Outcome::TIMEOUT) {
        reason = "timeout creating queue after " + std::to_string(MsSince(start)) + " ms";
    }
    mLog.Write(KervantaServiceLog::WARNING, "createQueue onError = " + reason);
    throw KervantaServiceException(KervantaServiceException::OPERATION_FAILED,
                                   "Unable to declare a new queue , error: " + reason);
}

// Built on the first request and kept across links; RegisterAgainLocked later gives the same
// object a new queue.
void KervantaService::TrackWithReponseProcessor(KervantaServiceMessageProducer* producer)
{
    if (!mResponseProcessor) {
        const std::string replyQueue = DeclareBasicQueue(CONSUMER_CHANNEL, "");
        mResponseProcessor = std::make_unique<KervantaServiceResponseProcessor>(replyQueue);
        // Entered as declared, so that registering it does not declare the
        // broker-named queue a second time.
        mConsumerQueuesDeclared.push_back(replyQueue);
        RegisterLocked(mResponseProcessor.get());
    }
    mResponseProcessor->AddMessage(producer);
}

void KervantaService::PublishWithAck(const AMQP::TcpConnectionHandler::Properties& properties,
                                     const std::string& body, const std::string& routingKey)
{
    HandlerLocked().Publish(PRODUCER_CHANNEL, routingKey, properties, body);
}

// Needs an earlier successful Connect, and throws NOT_CONNECTED otherwise.
void KervantaService::RegisterMessageConsumer(KervantaServiceMessageConsumer* consumer)
{
    std::lock_guard<std::mutex> lock(mSendMutex);
    RegisterLocked(consumer);
}

void KervantaService::RegisterLocked(KervantaServiceMessageConsumer* consumer)
{
    if (!mConnected || !mHandler) {
        throw KervantaServiceException(KervantaServiceException::NOT_CONNECTED, "Not connected to AMQP Server");
    }
    CheckHandlerIsReady(5000);
    CheckConnectionIsReady(5000);
    CheckChannelIsReady(CONSUMER_CHANNEL, 5000);
    const std::string queue = consumer->GetFQN(mServiceFQN);
    mLog.Write(KervantaServiceLog::INFO, "RegisterMessageConsumer for: " + queue);
    DeclareQueueIfNeeded(CONSUMER_CHANNEL, queue);
    {
        std::lock_guard<std::mutex> consumersLock(mConsumersMutex);
        // Entered before Consume, because deliveries can start right after it, and
        // OnMessageReceived rejects what it finds no consumer for. A second consumer with the same
        // queue name replaces the first.
        mConsumers[queue] = consumer;
    }
    mLog.Write(KervantaServiceLog::INFO, "Created queue for " + queue + " now consume messages for it ");
    std::string tag;
    std::string reason;
    if (mHandler->Consume(CONSUMER_CHANNEL, queue, tag, reason) != AMQP::TcpConnectionHandler::Outcome::OK) {
        mLog.Write(KervantaServiceLog::ERROR, "RegisterMessageConsumer.OnError for :" + reason);
        throw KervantaServiceException(KervantaServiceException::OPERATION_FAILED,
                                       "Failed to RegisterMessageConsumer");
    }
    mLog.Write(KervantaServiceLog::INFO, "RegisterMessageConsumer.OnSucess for :" + queue);
}

// Finds the consumer by routing key, which on the default exchange is the queue name. The lock is
// let go before the consumer runs, so a slow one holds up no registration. When ProcessMessage
// throws, no reply is sent.
void KervantaService::OnMessageReceived(AMQP::TcpConnectionHandler& handler,
                                        const AMQP::TcpConnectionHandler::Delivery& message)
{
    KervantaServiceMessageConsumer* consumer = nullptr;
    {
        std::lock_guard<std::mutex> lock(mConsumersMutex);
        auto found = mConsumers.find(message.mRoutingKey);
        if (found != mConsumers.end()) {
            consumer = found->second;
        }
    }
    if (consumer == nullptr) {
        // Nobody here handles it; left unacknowledged it would sit on the
        // channel for the connection's life.
        handler.Reject(message.mChannel, message.mDeliveryTag);
        return;
    }
    // Acknowledged first: a consumer that fails never sees the delivery again.
    handler.Ack(message.mChannel, message.mDeliveryTag);
    try {
        if (message.mBodyRefused) {
            // Read past unkept, refused in the codec's own words.
            UxRecordCodec::CheckBodySize(message.mBodySize, consumer->GetMaxBodyBytes());
            // Reached when the size fits the limit now but did not earlier: if nobody was
            // registered when the limit was asked, it was 0, and even a body of 200 bytes was
            // dropped. Throwing keeps the consumer from processing a body that was not kept.
            throw std::length_error("Body was larger than allowed when it came");
        }
        consumer->ProcessMessage(message.mBody);
    } catch (const std::exception& e) {
        ReportConsumerFailure(message.mRoutingKey, e.what());
        return;
    } catch (...) {
        ReportConsumerFailure(message.mRoutingKey, "");
        return;
    }
    const bool hasResponse = consumer->HasResponse();
    // A request made by SendLocked carries both a correlation id and a reply queue, while the
    // reply built here carries the id alone and so takes the second branch at its receiver. Other
    // combinations end after ProcessMessage.
    if (message.mHasCorrelationId && message.mHasReplyTo && hasResponse) {
        AMQP::TcpConnectionHandler::Properties properties = FixedProperties();
        properties.mCorrelationId = message.mCorrelationId;
        // Published here, on the reader thread, without the send lock.
        handler.Publish(PRODUCER_CHANNEL, message.mReplyTo, properties, consumer->GetResponse());
    } else if (message.mHasCorrelationId && !message.mHasReplyTo && !hasResponse) {
        try {
            consumer->ProcesseMessageResponse(message.mBody, message.mCorrelationId);
        } catch (const std::exception& e) {
            ReportConsumerFailure(message.mRoutingKey, e.what());
        }
    }
}

// May be asked while a sender holds the send lock, so it must not take that one.
uint64_t KervantaService::MaxBodyBytes(const std::string& routingKey) const
{
    std::lock_guard<std::mutex> lock(mConsumersMutex);
    const auto found = mConsumers.find(routingKey);
    // Nobody here takes it: it is refused whatever it holds, so none of it is kept.
    return found == mConsumers.end() ? 0 : found->second->GetMaxBodyBytes();
}

void KervantaService::ReportConsumerFailure(const std::string& queue, const std::string& reason)
{
    // Anyone on the broker can send bodies that do not decode, as fast as it likes.
    uint64_t leftOut = 0;
    // When 41 failures were held back since the last line, leftOut is 41 and the next admitted
    // line says so.
    if (!mConsumerFailures.Admit(queue, leftOut)) {
        return;
    }
    std::string line = "Consumer of " + queue + " failed";
    if (!reason.empty()) {
        line += ": " + reason;
    }
    if (leftOut > 0) {
        line += " (" + std::to_string(leftOut) + " more failures of it left out since the last line)";
    }
    mLog.Write(KervantaServiceLog::WARNING, line);
}

// Looks every 10 ms and returns at once when the handler is already ready.
void KervantaService::CheckHandlerIsReady(int timeoutMs) const
{
    const Clock::time_point start = Clock::now();
    while (!mHandler || !mHandler->IsReady()) {
        // A broken link never becomes ready again.
        if ((mHandler && mHandler->IsBroken()) || MsSince(start) > timeoutMs) {
            throw KervantaServiceException(KervantaServiceException::NOT_READY, "AMQP tcp handler not ready.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KervantaService::CheckConnectionIsReady(int timeoutMs) const
{
    // rabbitmq-c logs in inside the handler's Connect, so the connection is
    // ready when the handler is.
    for (int tests = 0; !mHandler || !mHandler->IsReady(); ++tests) {
        // Counts steps rather than time: 5000 allows 50 sleeps of 100 ms, and a timeout below 100
        // allows none.
        if ((mHandler && mHandler->IsBroken()) || tests >= timeoutMs / 100) {
            throw KervantaServiceException(KervantaServiceException::NOT_READY, "AMQP connection not ready.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// An unknown channel passes without a wait; DeclareQueueIfNeeded is what refuses it. The flags are
// plain bools that change under the send lock, so the caller should hold it.
void KervantaService::CheckChannelIsReady(uint16_t channel, int timeoutMs) const
{
    const bool* ready = channel == PRODUCER_CHANNEL   ? &mProducerChannelReady
                        : channel == CONSUMER_CHANNEL ? &mConsumerChannelReady
                                                      : nullptr;
    if (ready == nullptr) {
        return;
    }
    const Clock::time_point start = Clock::now();
    while (!*ready) {
        if (MsSince(start) > timeoutMs) {
            throw KervantaServiceException(KervantaServiceException::NOT_READY, "AMQP channel not ready.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns a copy, so the caller can use it after the lock is gone. Any channel other than the
// producer's gives the consumer list, which includes the broker-named reply queue.
std::vector<std::string> KervantaService::GetDeclaredQueues(uint16_t channel) const
{
    std::lock_guard<std::mutex> lock(mSendMutex);
    return channel == PRODUCER_CHANNEL ? mProducerQueuesDeclared : mConsumerQueuesDeclared;
}

// After a Disconnect this is still the old name, until a later Connect renames the processor.
std::string KervantaService::GetReplyQueueName() const
{
    std::lock_guard<std::mutex> lock(mSendMutex);
    return mResponseProcessor ? mResponseProcessor->GetName() : std::string();
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
