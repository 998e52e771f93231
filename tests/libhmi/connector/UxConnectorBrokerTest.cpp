// The connector against the test run's RabbitMQ, with a stand-in for the UX server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator keeps its own books (the compiler ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <thrift/transport/TTransportException.h>

#include "tests/libhmi/connector/LogRecorder.h"
#include "tests/support/BrokerStandIn.h"
#include "tests/support/FreePort.h"
#include "tests/support/WaitUntil.h"
#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/KervantaServiceTMessageConsumer.h"
#include "libhmi/connector/KervantaServiceTMessageProducer.h"
#include "libhmi/connector/UxConnector.h"
#include "utils/NManualTickClock.h"

using namespace Kervanta::Services::Connector;
using Kervanta::Services::Ventrel::UxConnector;

namespace {

const std::string kQueue = "kervanta.services.ux.";
const std::vector<std::string> kOutbound = {kQueue + "publishPage",  kQueue + "publishString",
                                            kQueue + "setValue",     kQueue + "getValue",
                                            kQueue + "newHeartbeat", kQueue + "pulseHeartbeat"};

template <class T>
T Decoded(const BrokerStandIn::Received& received)
{
    T record;
    UxRecordCodec::Decode(received.mBody, record);
    return record;
}

void ExpectFixedProperties(const BrokerStandIn::Received& received)
{
    EXPECT_EQ(received.mProperties.at("app_id"), "kvConLibCpp");
    EXPECT_EQ(received.mProperties.at("content_type"), "binary");
    EXPECT_EQ(received.mProperties.at("content_encoding"), "UTF-8");
}

// The input broker of the program, in small: records what arrives; can block
// inside its processing, fail, or answer.
class InputConsumer : public KervantaServiceTMessageConsumer<UxGetSetValue> {
public:
    explicit InputConsumer(UxRecordCodec::Limits limits = UxRecordCodec::Limits())
        : KervantaServiceTMessageConsumer<UxGetSetValue>("dataChanged", limits)
    {
    }

    void ProcessTMessage(UxGetSetValue* value) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mSeen.push_back(*value);
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mHold; });
        if (value->uri == "amqp://fail") {
            throw std::runtime_error("consumer failed");
        }
    }

    std::vector<UxGetSetValue> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mSeen.size() >= count; });
        return mSeen;
    }

    void Hold(bool hold)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = hold;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<UxGetSetValue> mSeen;
    bool mHold = false;
};

std::string Body(const std::string& uri, const std::string& value)
{
    UxGetSetValue record;
    record.__set_uri(uri);
    record.__set_valueString(value);
    return UxRecordCodec::Encode(record);
}

// Free when asked for, and not one the kernel could meanwhile give another test's listener.
int PortNobodyListensOn()
{
    return ZandorTest::FreePort();
}

// What the process holds on its heap now, by the allocator in use.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Retries an operation that reconnects, as the program's heartbeat loop does.
template <class Operation>
bool SucceedsWithin(std::chrono::seconds limit, Operation operation)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        try {
            operation();
            return true;
        } catch (const KervantaServiceException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    return false;
}

// The printed lines that hold the text.
std::vector<std::string> LinesWith(const std::string& printed, const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

size_t LineCount(const std::string& printed)
{
    return static_cast<size_t>(std::count(printed.begin(), printed.end(), '\n'));
}

} // namespace

TEST(UxConnectorErrors, NoBrokerUnknownHostAndRefusedLogin)
{
    struct Case {
        std::string mHost;
        int mPort;
        std::string mPassword;
        std::string mText;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", PortNobodyListensOn(), "plumo", "Unable to connect to server!"},
        {"no-such-broker.invalid", 5672, "plumo", "Unable to resolve the hostname"},
        {"127.0.0.1", BrokerPort(), "wrong-pass-4711", "AMQP connection not ready."},
    };
    for (const Case& c : cases) {
        KervantaServiceSettings settings = BrokerSettings();
        settings.mHost = c.mHost;
        settings.mPort = c.mPort;
        settings.mPassword = c.mPassword;
        LogRecorder log;
        settings.mLog = log.Sink();
        try {
            UxConnector connector(settings);
            ADD_FAILURE() << c.mText;
        } catch (const KervantaServiceException& e) {
            const std::string printed = log.Text();
            EXPECT_EQ(e.GetErrorId(), KervantaServiceException::NOT_READY);
            EXPECT_EQ(e.GetMessage(), c.mText);
            EXPECT_EQ(printed.find(c.mPassword == "plumo" ? "\x01" : c.mPassword), std::string::npos) << printed;
        }
    }
}

TEST(UxConnectorLater, ABrokerThatComesLaterIsTriedWithTheBackOffAndNeedsNoRepublishing)
{
    const int port = PortNobodyListensOn();
    KervantaServiceSettings settings = BrokerSettings();
    settings.mHost = "127.0.0.1";
    settings.mPort = port;
    BrokerStandIn standIn(kOutbound);
    // Built without its link: nothing is tried yet.
    UxConnector connector(settings, UxConnector::ConnectLater());
    std::atomic<int> told{0};
    connector.SetReconnectHandler([&] { ++told; });
    EXPECT_FALSE(connector.service.IsConnected());

    std::string message;
    const auto errorOf = [&] {
        try {
            connector.SetValue("amqp://first", "1");
        } catch (const KervantaServiceException& e) {
            message = e.GetMessage();
            return e.GetErrorId();
        }
        return KervantaServiceException::ERROR_ID(-1);
    };
    // The first attempt fails; the next call within the back-off is not tried.
    EXPECT_EQ(errorOf(), KervantaServiceException::NOT_READY);
    const std::string attempt = message;
    EXPECT_EQ(errorOf(), KervantaServiceException::NOT_CONNECTED);
    // The refused call, which may be another thread's than the attempt's, tells why
    // the link is down: the owner tells only the first failure it sees.
    EXPECT_NE(message.find(attempt), std::string::npos) << message;
    EXPECT_EQ(message.find("Not Connected to AMQP Server"), std::string::npos) << message;

    TcpRelay broker(BrokerPort(), port);
    EXPECT_TRUE(SucceedsWithin(std::chrono::seconds(20), [&] { connector.SetValue("amqp://first", "1"); }));
    EXPECT_EQ(standIn.WaitFor(kQueue + "setValue", 1).size(), 1u);
    EXPECT_EQ(told.load(), 0) << "a first link is no rebuilt one";
}

TEST(UxConnectorLater, ARegisteredHeartbeatRegisteredAgainStartsAtZeroAndPulsesOnce)
{
    BrokerStandIn standIn(kOutbound);
    UxConnector connector(BrokerSettings());
    connector.RegisterHeartbeat("Zandor");
    connector.PulseHeartbeat("Zandor");
    connector.PulseHeartbeat("Zandor");
    connector.RegisterHeartbeat("Zandor");
    connector.PulseHeartbeat("Zandor");

    const auto registered = standIn.WaitFor(kQueue + "newHeartbeat", 2);
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(Decoded<UxHeartbeat>(registered[1]).appId, "Zandor");
    EXPECT_EQ(Decoded<UxHeartbeat>(registered[1]).value, 0);
    const auto pulses = standIn.WaitFor(kQueue + "pulseHeartbeat", 3);
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_EQ(Decoded<UxHeartbeat>(pulses[2]).value, 1) << "one pulse, counted from the new registration";
    EXPECT_TRUE(standIn.WaitFor(kQueue + "pulseHeartbeat", 4, std::chrono::milliseconds(300)).size() == 3u)
        << "no second pulse for the same application";
}

class UxConnectorBroker : public testing::Test {
protected:
    void SetUp() override
    {
        mStandIn = std::make_unique<BrokerStandIn>(kOutbound);
        KervantaServiceSettings settings = BrokerSettings();
        settings.mLog = mLog.Sink();
        mConnector = std::make_unique<UxConnector>(settings);
    }
    void TearDown() override
    {
        mConnector.reset();
        mStandIn.reset();
    }
    // The connector keeps a consumer's address without owning it and may be inside
    // one on its reader thread when a test ends, so the consumer outlives it.
    InputConsumer mInput;
    LogRecorder mLog;
    std::unique_ptr<BrokerStandIn> mStandIn;
    std::unique_ptr<UxConnector> mConnector;
};

TEST_F(UxConnectorBroker, ConnectDeclaresTheFourQueuesAndSetValueSendsOneRecord)
{
    const std::vector<std::string> declared = {kQueue + "publishPage", kQueue + "publishString",
                                               kQueue + "setValue", kQueue + "getValue"};
    EXPECT_EQ(mConnector->service.GetDeclaredQueues(KervantaService::PRODUCER_CHANNEL), declared);

    mConnector->SetValue("amqp://system_Command_Value", "TRACE");
    const auto got = mStandIn->WaitFor(kQueue + "setValue", 1);
    ASSERT_EQ(got.size(), 1u);
    ExpectFixedProperties(got[0]);
    EXPECT_EQ(got[0].mProperties.count("correlation_id"), 0u);
    EXPECT_EQ(got[0].mProperties.count("reply_to"), 0u);
    const auto value = Decoded<UxGetSetValue>(got[0]);
    EXPECT_EQ(value.uri, "amqp://system_Command_Value");
    EXPECT_EQ(value.valueString, "TRACE");
    EXPECT_TRUE(value.__isset.valueString);
    EXPECT_FALSE(value.__isset.valueBool || value.__isset.valueInt || value.__isset.valueDouble);
    EXPECT_EQ(mConnector->service.GetDeclaredQueues(KervantaService::PRODUCER_CHANNEL), declared);

    // Connected already: nothing is built again.
    mConnector->service.Connect();
    EXPECT_TRUE(mConnector->service.IsLinkUp());
}

TEST_F(UxConnectorBroker, PagesStringsAndCurrentPage)
{
    UxPage page;
    page.__set_id("connectionlost");
    mConnector->PublishPage(&page);
    UxString text;
    text.__set_value("cyclemessage");
    text.__set_value_URI("amqp://system_CurrentPage_Value");
    mConnector->PublishString(&text);
    mLog.Clear();
    mConnector->SetCurrentPageURI("amqp://system_CurrentPage_Value");
    EXPECT_NE(mLog.Text().find("UxConnector::SetuCurrentPageURI to :amqp://system_CurrentPage_Value"),
              std::string::npos);
    mConnector->SetCurrentPage("home");

    const auto pages = mStandIn->WaitFor(kQueue + "publishPage", 1);
    ASSERT_EQ(pages.size(), 1u);
    ExpectFixedProperties(pages[0]);
    EXPECT_EQ(Decoded<UxPage>(pages[0]), page);
    const auto strings = mStandIn->WaitFor(kQueue + "publishString", 1);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(Decoded<UxString>(strings[0]), text);
    const auto values = mStandIn->WaitFor(kQueue + "setValue", 2);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Decoded<UxGetSetValue>(values[0]).uri, "mem://currentPageURI");
    EXPECT_EQ(Decoded<UxGetSetValue>(values[0]).valueString, "amqp://system_CurrentPage_Value");
    EXPECT_EQ(Decoded<UxGetSetValue>(values[1]).uri, "mem://currentPage");
    EXPECT_EQ(Decoded<UxGetSetValue>(values[1]).valueString, "home");
}

TEST_F(UxConnectorBroker, HeartbeatCountsAndDeclaresItsQueuesOnce)
{
    mConnector->PulseHeartbeat("Zandor"); // never registered: nothing is sent
    mConnector->RegisterHeartbeat("Zandor");
    for (int i = 0; i < 3; ++i) {
        mConnector->PulseHeartbeat("Zandor");
    }
    const auto registered = mStandIn->WaitFor(kQueue + "newHeartbeat", 1);
    const auto pulses = mStandIn->WaitFor(kQueue + "pulseHeartbeat", 3);
    ASSERT_EQ(registered.size(), 1u);
    ASSERT_EQ(pulses.size(), 3u);
    EXPECT_EQ(Decoded<UxHeartbeat>(registered[0]).appId, "Zandor");
    EXPECT_EQ(Decoded<UxHeartbeat>(registered[0]).value, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Decoded<UxHeartbeat>(pulses[i]).value, i + 1);
    }
    const auto declared = mConnector->service.GetDeclaredQueues(KervantaService::PRODUCER_CHANNEL);
    EXPECT_EQ(std::count(declared.begin(), declared.end(), kQueue + "newHeartbeat"), 1);
    EXPECT_EQ(std::count(declared.begin(), declared.end(), kQueue + "pulseHeartbeat"), 1);
    EXPECT_EQ(declared.size(), 6u);
}

TEST_F(UxConnectorBroker, GetValueByCorrelationIdWithOneReplyQueue)
{
    mStandIn->AnswerGetValueWith("production");
    EXPECT_EQ(mConnector->GetCurrentPage(), "production");
    EXPECT_EQ(mConnector->GetValue("amqp://x"), "production");

    const auto requests = mStandIn->WaitFor(kQueue + "getValue", 2);
    ASSERT_EQ(requests.size(), 2u);
    ExpectFixedProperties(requests[0]);
    const std::string replyQueue = mConnector->service.GetReplyQueueName();
    EXPECT_EQ(replyQueue.rfind("amq.gen-", 0), 0u) << replyQueue;
    EXPECT_EQ(requests[0].mProperties.at("reply_to"), replyQueue);
    EXPECT_EQ(requests[1].mProperties.at("reply_to"), replyQueue);
    EXPECT_NE(requests[0].mProperties.at("correlation_id"), requests[1].mProperties.at("correlation_id"));
    EXPECT_EQ(Decoded<UxGetSetValue>(requests[0]).uri, "mem://currentPage");
    // Declared once, by the broker's naming; a second declaration under the
    // broker's name would be refused and close the consumer channel.
    const auto consumerQueues = mConnector->service.GetDeclaredQueues(KervantaService::CONSUMER_CHANNEL);
    EXPECT_EQ(std::count(consumerQueues.begin(), consumerQueues.end(), replyQueue), 1);
    EXPECT_TRUE(mConnector->service.IsLinkUp());
}

TEST_F(UxConnectorBroker, GetValueWithoutAnswerThrowsTheDecodingFailure)
{
    EXPECT_THROW(mConnector->GetValue("amqp://nobody"), apache::thrift::transport::TTransportException);
    EXPECT_TRUE(mConnector->service.IsLinkUp());
}

// A UX server that never answers a request must not hold back what the program
// sends meanwhile.
TEST_F(UxConnectorBroker, AnUnansweredGetValueHoldsBackNoOtherSender)
{
    std::future<std::string> asked =
        std::async(std::launch::async, [this] { return mConnector->GetValue("amqp://asked"); });
    const auto requests = mStandIn->WaitFor(kQueue + "getValue", 1);
    ASSERT_EQ(requests.size(), 1u);

    // A failure on the thread is reported by the test, never ends the test program.
    std::exception_ptr failed;
    std::thread setter([this, &failed] {
        try {
            mConnector->SetValue("amqp://meanwhile", "1");
        } catch (...) {
            failed = std::current_exception();
        }
    });
    // Far below the 6 s that the request waits for its reply.
    const auto values = mStandIn->WaitFor(kQueue + "setValue", 1, std::chrono::seconds(2));
    setter.join();
    ASSERT_FALSE(failed) << "the set-value failed";
    EXPECT_EQ(values.size(), 1u) << "the set-value waited for the unanswered request";

    // The request still takes a reply that comes now.
    UxGetSetValue reply;
    reply.__set_uri("amqp://asked");
    reply.__set_valueString("late");
    mStandIn->Publish("", requests[0].mProperties.at("reply_to"), UxRecordCodec::Encode(reply),
                      requests[0].mProperties.at("correlation_id"));
    EXPECT_EQ(asked.get(), "late");
}

TEST_F(UxConnectorBroker, DataChangedIsAcknowledgedBeforeProcessingAndStraysAreRejected)
{
    InputConsumer& input = mInput;
    mConnector->service.RegisterMessageConsumer(&input);
    const std::string queue = kQueue + "dataChanged";

    // Reaches the queue under another routing key, which no consumer is entered for.
    mStandIn->Bind(queue, "amq.direct", "stray");
    mStandIn->Publish("amq.direct", "stray", Body("amqp://stray", ""));
    input.Hold(true);
    mStandIn->Publish("", queue, Body("amqp://fail", "1"));
    ASSERT_EQ(input.WaitFor(1).size(), 1u);

    // The consumer is still inside its processing, and stays there until the broker
    // holds the acknowledgement and has dropped the refused stray delivery: frames
    // the reader sent before it called the consumer, which a loaded broker may take
    // a moment to count.
    std::string listing;
    EXPECT_TRUE(ZandorTest::WaitUntil(
        [&] {
            listing = RunBrokerScript("ctl list_queues -q name messages_ready messages_unacknowledged");
            return listing.find(queue + "\t0\t0") != std::string::npos;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(200)))
        << listing;
    input.Hold(false);

    // A consumer that failed does not stop the next delivery.
    mStandIn->Publish("", queue, Body("amqp://page_production", "TRACE"));
    const auto seen = input.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].uri, "amqp://page_production");
    EXPECT_EQ(seen[1].valueString, "TRACE");
    EXPECT_TRUE(mConnector->service.IsLinkUp());
}

// A UX server (or anything on the broker) may send bodies far above what a record
// may be: refused, they must not leave the reader holding their size for good.
TEST_F(UxConnectorBroker, AHugeBodyIsReadWholeAndLeavesNoMemoryBehind)
{
    InputConsumer& input = mInput;
    mConnector->service.RegisterMessageConsumer(&input);
    const std::string queue = kQueue + "dataChanged";
    mStandIn->Publish("", queue, Body("amqp://before", "1"));
    ASSERT_EQ(input.WaitFor(1).size(), 1u);

    const size_t before = HeapInUse();
    mStandIn->Publish("", queue, std::string(20u * 1024u * 1024u, '\x0b'));
    mStandIn->Publish("", queue, Body("amqp://after", "2"));
    const auto seen = input.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    // Read past whole: the record after it arrives intact on the same link.
    EXPECT_EQ(seen[1].uri, "amqp://after");
    EXPECT_EQ(seen[1].valueString, "2");
    EXPECT_TRUE(mConnector->service.IsLinkUp());
    const size_t after = HeapInUse();
    EXPECT_LT(after > before ? after - before : 0, 4u * 1024u * 1024u) << "bytes held after the huge body";
}

// A body over the consumer's limit is refused by the length its header gives: the
// reader never holds it (the consumer is never handed it), and the link goes on.
TEST(UxConnectorBodyLimit, ABodyOverTheLimitIsRefusedUnreadAndTheLinkServesTheNext)
{
    constexpr uint32_t kLimit = 4096;
    class SizeWatch : public InputConsumer {
    public:
        explicit SizeWatch(UxRecordCodec::Limits limits) : InputConsumer(limits) {}
        void ProcessMessage(std::string body) override
        {
            {
                std::lock_guard<std::mutex> lock(mSizesMutex);
                mSizes.push_back(body.size());
            }
            InputConsumer::ProcessMessage(std::move(body));
        }
        std::vector<size_t> Sizes()
        {
            std::lock_guard<std::mutex> lock(mSizesMutex);
            return mSizes;
        }

    private:
        std::mutex mSizesMutex;
        std::vector<size_t> mSizes;
    };
    UxRecordCodec::Limits limits;
    limits.mMaxBodyBytes = kLimit;
    KervantaServiceSettings settings = BrokerSettings();
    LogRecorder log;
    settings.mLog = log.Sink();
    BrokerStandIn standIn(kOutbound);
    SizeWatch input(limits); // outlives the connector, which may be inside it
    UxConnector connector(settings);
    connector.service.RegisterMessageConsumer(&input);
    const std::string queue = kQueue + "dataChanged";

    const std::string atLimit = Body("amqp://edge", std::string(kLimit - Body("amqp://edge", "").size(), 'e'));
    ASSERT_EQ(atLimit.size(), kLimit);
    standIn.Publish("", queue, atLimit);
    standIn.Publish("", queue, std::string(kLimit + 1, '\x0b'));
    standIn.Publish("", queue, std::string(3u * 1024u * 1024u, '\x0b'));
    standIn.Publish("", queue, Body("amqp://after", "2"));
    const auto seen = input.WaitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].uri, "amqp://edge") << "a body of the limit itself is taken";
    EXPECT_EQ(seen[1].uri, "amqp://after");
    EXPECT_EQ(input.Sizes(), (std::vector<size_t>{kLimit, Body("amqp://after", "2").size()}))
        << "the consumer was handed a body over its limit";
    const std::string printed = log.Text();
    // Refused in the codec's words (the second within the minute is only counted).
    EXPECT_EQ(LinesWith(printed, "Consumer of " + queue + " failed: Body is larger than allowed").size(), 1u)
        << printed.substr(0, 2000);
    EXPECT_TRUE(connector.service.IsLinkUp());
}

// Anyone on the broker can send bodies that do not decode, as fast as it can: a
// line a minute says so, with how many it left out, on the clock the test moves.
TEST(UxConnectorConsumerFailures, AFloodOfBadBodiesWritesALineAMinuteWithTheCountLeftOut)
{
    auto clock = std::make_shared<NManualTickClock>();
    KervantaServiceSettings settings = BrokerSettings();
    settings.mLogClockMs = [clock] { return clock->NowNs() / 1000000; };
    LogRecorder log;
    settings.mLog = log.Sink();
    BrokerStandIn standIn(kOutbound);
    InputConsumer input; // outlives the connector, which may be inside it
    UxConnector connector(settings);
    connector.service.RegisterMessageConsumer(&input);
    const std::string queue = kQueue + "dataChanged";
    const std::string cutShort = Body("amqp://bad", "1").substr(0, 5);
    // The good body comes after the bad ones: once it is seen, they were all handled.
    const auto flood = [&](int bad, const std::string& after, size_t seen) {
        for (int i = 0; i < bad; ++i) {
            standIn.Publish("", queue, cutShort);
        }
        standIn.Publish("", queue, Body(after, "1"));
        return input.WaitFor(seen).size() == seen;
    };

    log.Clear();
    const bool first = flood(500, "amqp://first", 1);
    clock->AdvanceMs(59999);
    const bool within = flood(10, "amqp://within", 2);
    clock->AdvanceMs(1);
    const bool next = flood(1, "amqp://next_minute", 3);
    const std::string printed = log.Text();
    ASSERT_TRUE(first && within && next);

    const auto lines = LinesWith(printed, "Consumer of " + queue + " failed");
    ASSERT_EQ(lines.size(), 2u) << printed.substr(0, 2000);
    EXPECT_EQ(lines[0].find("left out"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("(509 more failures of it left out since the last line)"), std::string::npos)
        << lines[1];
    EXPECT_TRUE(connector.service.IsLinkUp());
}

TEST_F(UxConnectorBroker, ConsumerWithResponseAnswersRequestsOnReplyTo)
{
    InputConsumer& input = mInput;
    input.SetResponse(Body("amqp://answer", "42"));
    mConnector->service.RegisterMessageConsumer(&input);
    const std::string replies = mStandIn->DeclareOwnQueue();
    mStandIn->Publish("", kQueue + "dataChanged", Body("amqp://question", ""), "cid-17", replies);
    const auto got = mStandIn->WaitFor(replies, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mProperties.at("correlation_id"), "cid-17");
    EXPECT_EQ(got[0].mProperties.count("reply_to"), 0u);
    ExpectFixedProperties(got[0]);
    EXPECT_EQ(Decoded<UxGetSetValue>(got[0]).valueString, "42");
}

TEST_F(UxConnectorBroker, RefusedDeclarationReportsTheBrokerAndTheLinkIsBuiltAgain)
{
    const std::string queue = kQueue + "refused";
    mStandIn->DeclareDurableLess(queue);
    UxString text;
    text.__set_value("v");
    KervantaServiceTMessageProducer<UxString> producer("refused", &text, false);
    try {
        mConnector->service.SendMessageToService(producer, false);
        ADD_FAILURE();
    } catch (const KervantaServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), KervantaServiceException::OPERATION_FAILED);
        EXPECT_EQ(e.GetMessage().rfind("Unable to declare a new queue , error: PRECONDITION_FAILED", 0), 0u)
            << e.GetMessage();
    }
    mStandIn->DeleteQueue(queue);
    EXPECT_FALSE(mConnector->service.IsLinkUp());
    mConnector->SetValue("amqp://after", "1");
    EXPECT_TRUE(mConnector->service.IsLinkUp());
    EXPECT_EQ(mStandIn->WaitFor(kQueue + "setValue", 1).size(), 1u);
}

TEST(UxConnectorLink, DeadLinkIsNoticedByHeartbeatsRebuiltWithBackOffAndAStalledSocketIsNot)
{
    TcpRelay relay(BrokerPort());
    BrokerStandIn standIn(kOutbound);
    KervantaServiceSettings settings = BrokerSettings();
    settings.mPort = relay.Port();
    settings.mHeartbeatSeconds = 1;
    UxConnector connector(settings);

    // Stalled for a moment while the sender writes more than the socket holds:
    // the sends wait, and the link stays up.
    const std::string big(64 * 1024, 'x');
    const int count = 300;
    relay.Freeze(true);
    std::exception_ptr failed;
    std::thread sender([&] {
        try {
            for (int i = 0; i < count; ++i) {
                connector.SetValue("amqp://big", big);
            }
        } catch (...) {
            failed = std::current_exception();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    relay.Freeze(false);
    sender.join();
    ASSERT_FALSE(failed) << "a set-value failed while the link was stalled";
    EXPECT_EQ(standIn.WaitFor(kQueue + "setValue", count, std::chrono::seconds(30)).size(), size_t(count));
    EXPECT_TRUE(connector.service.IsLinkUp());

    // Silent for good: the missing heartbeats break the link.
    relay.Freeze(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (connector.service.IsLinkUp() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(connector.service.IsLinkUp());

    // The first attempt to build it again fails (the relay still carries
    // nothing); the next call comes within the back-off and is not tried.
    const auto errorOf = [&] {
        try {
            connector.SetValue("amqp://again", "1");
        } catch (const KervantaServiceException& e) {
            return e.GetErrorId();
        }
        return KervantaServiceException::ERROR_ID(-1);
    };
    EXPECT_EQ(errorOf(), KervantaServiceException::NOT_READY);
    EXPECT_EQ(errorOf(), KervantaServiceException::NOT_CONNECTED);
    relay.Freeze(false);
    EXPECT_TRUE(SucceedsWithin(std::chrono::seconds(20), [&] { connector.SetValue("amqp://again", "1"); }));
}

// While the broker is away every call fails; the console hears once that the link
// went and once that it is back, with how many calls failed, however many did.
TEST(UxConnectorLink, ABrokerOutageWritesAFewLinesWhateverTheCallsThatFail)
{
    auto relay = std::make_unique<TcpRelay>(BrokerPort());
    const int port = relay->Port();
    BrokerStandIn standIn(kOutbound);
    KervantaServiceSettings settings = BrokerSettings();
    settings.mPort = port;
    // Attempts come close together, so that a short outage holds many of them.
    settings.mReconnectFirstDelayMs = 1;
    settings.mReconnectMaxDelayMs = 4;
    LogRecorder log;
    settings.mLog = log.Sink();
    UxConnector connector(settings);
    connector.SetValue("amqp://before", "1");
    ASSERT_EQ(standIn.WaitFor(kQueue + "setValue", 1).size(), 1u);

    log.Clear();
    relay.reset(); // the broker is gone, and nobody listens on its port
    int failed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (failed < 2000 && std::chrono::steady_clock::now() < end) {
        try {
            connector.SetValue("amqp://during", "1");
        } catch (const KervantaServiceException&) {
            ++failed;
        }
    }
    relay = std::make_unique<TcpRelay>(BrokerPort(), port);
    const bool back = SucceedsWithin(std::chrono::seconds(20), [&] { connector.SetValue("amqp://after", "1"); });
    const std::string printed = log.Text();
    ASSERT_EQ(failed, 2000);
    ASSERT_TRUE(back);

    EXPECT_EQ(LinesWith(printed, "Not Connected to AMQP Server").size(), 0u);
    EXPECT_EQ(LinesWith(printed, "KervantaService: link lost").size(), 1u) << printed;
    const auto up = LinesWith(printed, "KervantaService: link up again, ");
    ASSERT_EQ(up.size(), 1u) << printed;
    const long counted = std::stol(up[0].substr(std::string("KervantaService: link up again, ").size()));
    EXPECT_GE(counted, 2000) << up[0];
    // The new link's own lines (socket, login, channels, queues) and the two above.
    EXPECT_LT(LineCount(printed), 40u) << printed;
}

// An idle reader sleeps on the socket until its next heartbeat look, which with the
// longest heartbeat is far off: the end of the link must wake it, not wait for that.
TEST(UxConnectorLink, AnIdleLinkEndsAtOnceWhateverItsHeartbeat)
{
    KervantaServiceSettings settings = BrokerSettings();
    settings.mHeartbeatSeconds = 3600;
    auto connector = std::make_unique<UxConnector>(settings);
    connector->SetValue("amqp://idle", "1");
    ASSERT_TRUE(connector->service.IsLinkUp());

    // Ended on a thread of its own, so that a reader that is not woken fails the test
    // instead of holding it for the heartbeat's half.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([ended, owned = std::move(connector)]() mutable {
        owned.reset();
        ended->set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(UxConnectorRestart, BrokerRestartReconnectsDeclaresAgainAndTellsTheOwner)
{
    auto standIn = std::make_unique<BrokerStandIn>(kOutbound);
    InputConsumer input;
    UxConnector connector(BrokerSettings());
    std::atomic<int> told{0};
    connector.SetReconnectHandler([&] {
        ++told;
        UxPage page;
        page.__set_id("home");
        connector.PublishPage(&page);
    });
    connector.service.RegisterMessageConsumer(&input);
    connector.RegisterHeartbeat("Zandor");
    standIn.reset();

    RunBrokerScript("restart");

    EXPECT_TRUE(SucceedsWithin(std::chrono::seconds(60), [&] { connector.PulseHeartbeat("Zandor"); }));
    EXPECT_EQ(told.load(), 1);
    EXPECT_TRUE(connector.service.IsLinkUp());
    // The four of Connect, then each other one again on its first send.
    const std::vector<std::string> declared = {kQueue + "publishPage", kQueue + "publishString",
                                               kQueue + "setValue", kQueue + "getValue", kQueue + "pulseHeartbeat"};
    EXPECT_EQ(connector.service.GetDeclaredQueues(KervantaService::PRODUCER_CHANNEL), declared);

    standIn = std::make_unique<BrokerStandIn>(kOutbound);
    connector.PulseHeartbeat("Zandor");
    const auto pulses = standIn->WaitFor(kQueue + "pulseHeartbeat", 1);
    ASSERT_FALSE(pulses.empty());
    EXPECT_GE(Decoded<UxHeartbeat>(pulses.back()).value, 2);
    // The consumer is registered again on the new link.
    standIn->Publish("", kQueue + "dataChanged", Body("amqp://after_restart", "1"));
    const auto seen = input.WaitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uri, "amqp://after_restart");
    // And keeps receiving on the new link: several in a row, not only the first.
    for (const char* value : {"2", "3", "4"}) {
        standIn->Publish("", kQueue + "dataChanged", Body("amqp://after_restart", value));
    }
    const auto more = input.WaitFor(4);
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[3].valueString, "4");
    // And replies find the new reply queue.
    standIn->AnswerGetValueWith("home");
    EXPECT_EQ(connector.GetCurrentPage(), "home");
}
