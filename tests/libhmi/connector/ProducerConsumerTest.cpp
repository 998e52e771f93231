// Producers, consumers and the reply table, without a broker.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <thrift/transport/TTransportException.h>

#include "UxServerCommand_types.h"
#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/KervantaService.h"
#include "libhmi/connector/KervantaServiceTMessageConsumer.h"
#include "libhmi/connector/KervantaServiceTMessageProducer.h"

using namespace Kervanta::Services::Connector;

namespace {

// Keeps a copy of each record that was decoded, so the size of mSeen tells how many bodies got
// past the decoder. It has no lock, as these tests call it on their own thread.
class RecordingConsumer : public KervantaServiceTMessageConsumer<UxGetSetValue> {
public:
    RecordingConsumer() : KervantaServiceTMessageConsumer<UxGetSetValue>("dataChanged") {}
    void ProcessTMessage(UxGetSetValue* value) override { mSeen.push_back(*value); }
    std::vector<UxGetSetValue> mSeen;
};

// Goes through the generated setter and leaves the value fields unmarked, as in a request that
// only names what it asks for.
UxGetSetValue UriOnly(const std::string& uri)
{
    UxGetSetValue value;
    value.__set_uri(uri);
    return value;
}

} // namespace

TEST(KervantaProducer, CorrelationIdsAreDistinctVersionFourUuids)
{
    KervantaServiceMessageProducer first("getValue", "", true);
    KervantaServiceMessageProducer second("getValue", "", true);
    // The third group starts with the version digit 4, the fourth with 8, 9, a or b, whose top two
    // bits are binary 10, the variant. The whole text must match, so capitals or extra characters
    // fail.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first.GetCorrelationId(), uuid)) << first.GetCorrelationId();
    EXPECT_TRUE(std::regex_match(second.GetCorrelationId(), uuid));
    EXPECT_NE(first.GetCorrelationId(), second.GetCorrelationId());
}

TEST(KervantaProducer, WithoutCorrelationIdNeedsNoReply)
{
    KervantaServiceMessageProducer producer("setValue", "body", false);
    EXPECT_FALSE(producer.HasCorrelationId());
    // True means there is nothing to wait for, unlike the false of a wait that ran out.
    EXPECT_TRUE(producer.WaitForResponse());
    EXPECT_EQ(producer.GetFQN("kervanta.services.ux"), "kervanta.services.ux.setValue");
}

TEST(KervantaProducer, WaitWithoutReplyEndsAtItsTimeOut)
{
    KervantaServiceMessageProducer producer("getValue", "", true);
    // Nobody answers here, so the wait takes its full 300 ms; the short limit keeps the test
    // quick.
    producer.SetResponseTimeoutMs(300);
    EXPECT_FALSE(producer.WaitForResponse());
}

// The reader thread's reply wakes the sender; a lost wake-up would hold it for the
// whole (here very long) time-out.
TEST(KervantaProducer, ReplyFromTheReaderThreadEndsTheWait)
{
    KervantaServiceMessageProducer producer("getValue", "", true);
    producer.SetResponseTimeoutMs(600000);
    // The reply may come before the wait starts or during it. Both must end in true, so the
    // producer has to remember a reply and not merely signal it.
    std::thread reader([&producer] { producer.SetResponse("reply"); });
    EXPECT_TRUE(producer.WaitForResponse());
    // Joined before the producer goes out of scope, because the thread holds a reference to it.
    // The check above is an EXPECT so that a failure still gets here; leaving with an unjoined
    // thread would end the program.
    reader.join();
    EXPECT_EQ(producer.GetResponse(), "reply");
}

TEST(KervantaProducer, RecordBodyDecodesBackThroughTheReply)
{
    const UxGetSetValue record = UriOnly("amqp://system_Command_Value");
    KervantaServiceTMessageProducer<UxGetSetValue> producer("getValue", &record, true);
    EXPECT_EQ(producer.GetMessageBody(), UxRecordCodec::Encode(record));
    // The request's own body serves as the reply, which works because both carry the same kind of
    // record in the same encoding.
    producer.SetResponse(producer.GetMessageBody());
    EXPECT_EQ(producer.GetTResponse(), record);
}

TEST(KervantaProducer, EmptyReplyFailsToDecode)
{
    const UxGetSetValue record = UriOnly("u");
    KervantaServiceTMessageProducer<UxGetSetValue> producer("getValue", &record, true);
    // No reply was set, so the decoder runs out of input at the first byte. A get-value that
    // nobody answers ends in the same exception.
    EXPECT_THROW(producer.GetTResponse(), apache::thrift::transport::TTransportException);
}

TEST(KervantaConsumer, DecodesTheRecordAndRefusesMalformedBodies)
{
    RecordingConsumer consumer;
    consumer.ProcessMessage(UxRecordCodec::Encode(UriOnly("amqp://a")));
    // Stops the test if nothing was decoded, as the next line reads the first element.
    ASSERT_EQ(consumer.mSeen.size(), 1u);
    EXPECT_EQ(consumer.mSeen[0].uri, "amqp://a");

    // Bodies hold zero bytes, so lengths are given explicitly: made from the bare literal, the
    // seven-byte body would stop after its first byte.
    const std::vector<std::string> malformed = {
        std::string(1, '\0'),                  // only the field stop: the required uri is missing
        UxRecordCodec::Encode(UriOnly("amqp://a")).substr(0, 5), // cut short
        std::string("\x0b\x00\x01\x7f\xff\xff\xff", 7),          // a string longer than the body
    };
    for (const std::string& body : malformed) {
        EXPECT_ANY_THROW(consumer.ProcessMessage(body));
    }
    // Still the one good record: a body that fails to decode never reaches ProcessTMessage.
    EXPECT_EQ(consumer.mSeen.size(), 1u);
    EXPECT_EQ(consumer.GetFQN("kervanta.services.ux"), "kervanta.services.ux.dataChanged");
    EXPECT_FALSE(consumer.HasResponse());
}

TEST(KervantaResponseProcessor, HandsTheReplyOverOnceAndForgetsGoneProducers)
{
    KervantaServiceResponseProcessor processor("amq.gen-reply");
    // The reply queue's name is already complete and comes back without the service prefix, unlike
    // a consumer's or producer's name.
    EXPECT_EQ(processor.GetFQN("kervanta.services.ux"), "amq.gen-reply");
    KervantaServiceMessageProducer producer("getValue", "", true);
    processor.AddMessage(&producer);
    // Adding the same producer again must not make a second entry, or one would remain after the
    // reply.
    processor.AddMessage(&producer);
    EXPECT_EQ(processor.PendingCount(), 1u);

    // A reply with an unknown id is dropped, and the waiting entry stays for the right one.
    processor.ProcesseMessageResponse("reply", "another-id");
    EXPECT_FALSE(producer.HasResponse());
    processor.ProcesseMessageResponse("reply", producer.GetCorrelationId());
    EXPECT_EQ(producer.GetResponse(), "reply");
    // The first match removed the entry, so a second reply with the same id cannot overwrite the
    // first.
    processor.ProcesseMessageResponse("second", producer.GetCorrelationId());
    EXPECT_EQ(producer.GetResponse(), "reply");
    EXPECT_EQ(processor.PendingCount(), 0u);

    {
        // Goes out of scope unanswered, as a sender does that gave up waiting; the table must not
        // keep its address.
        KervantaServiceMessageProducer late("getValue", "", true);
        processor.AddMessage(&late);
        EXPECT_EQ(processor.PendingCount(), 1u);
    }
    // The producer is gone: its entry went with it, and a late reply finds nothing.
    EXPECT_EQ(processor.PendingCount(), 0u);
}

TEST(KervantaServiceErrors, NotConnectedAndUnknownChannel)
{
    KervantaService service("ux");
    KervantaServiceMessageProducer producer("setValue", "", false);
    try {
        // The service was never connected, so the send is refused.
        service.SendMessageToService(producer, false);
        FAIL();
    } catch (const KervantaServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), KervantaServiceException::NOT_CONNECTED);
        EXPECT_EQ(e.GetMessage(), "Not Connected to AMQP Server");
    }
    try {
        // The channel is checked before the link: without a connection, number 7 still gives
        // "unknown channel" and not the error for a missing link.
        service.DeclareQueueIfNeeded(7, "kervanta.services.ux.setValue");
        FAIL();
    } catch (const KervantaServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), KervantaServiceException::OPERATION_FAILED);
        EXPECT_EQ(e.GetMessage(), "unknown channel");
    }
    RecordingConsumer consumer;
    try {
        service.RegisterMessageConsumer(&consumer);
        FAIL();
    } catch (const KervantaServiceException& e) {
        EXPECT_EQ(e.GetErrorId(), KervantaServiceException::NOT_CONNECTED);
        // Spelled with a small c here and with a capital in the send's error; the comparison tells
        // them apart.
        EXPECT_EQ(e.GetMessage(), "Not connected to AMQP Server");
    }
}

// A broker that is away makes one of these for every call that fails: making one
// prints nothing, and a catcher of any standard exception still reads why.
TEST(KervantaServiceErrors, AnErrorPrintsNothingAndGivesItsTextThroughWhat)
{
    testing::internal::CaptureStdout();
    const KervantaServiceException error(KervantaServiceException::NOT_CONNECTED, "Not Connected to AMQP Server");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Read through the base class, so this holds only while the text is given by an overridden
    // what().
    const std::exception& caught = error;
    EXPECT_STREQ(caught.what(), "Not Connected to AMQP Server");
    EXPECT_EQ(error.GetErrorId(), KervantaServiceException::NOT_CONNECTED);
}

TEST(KervantaSettings, DefaultsEnvironmentAndNoPasswordInPrint)
{
    const KervantaServiceSettings defaults;
    EXPECT_EQ(defaults.mHost, "localhost");
    EXPECT_EQ(defaults.mPort, 5672);
    EXPECT_EQ(defaults.mUser, "plumo");
    EXPECT_EQ(defaults.mPassword, "plumo");
    EXPECT_EQ(defaults.mVirtualHost, "/");

    setenv("ZANDOR_BROKER_HOST", "broker.local", 1);
    setenv("ZANDOR_BROKER_PORT", "70000", 1); // out of range: the default stays
    setenv("ZANDOR_BROKER_USER", "tracer", 1);
    setenv("ZANDOR_BROKER_PASSWORD", "s3cret-word", 1);
    // The variables are removed right after this read and before the checks, so later tests in the
    // same process do not see them.
    const KervantaServiceSettings read = KervantaServiceSettings::FromEnvironment();
    unsetenv("ZANDOR_BROKER_HOST");
    unsetenv("ZANDOR_BROKER_PORT");
    unsetenv("ZANDOR_BROKER_USER");
    unsetenv("ZANDOR_BROKER_PASSWORD");
    EXPECT_EQ(read.mHost, "broker.local");
    // 70000 is above 65535, the highest port. Only this value falls back to its default; the other
    // three are still taken from the environment.
    EXPECT_EQ(read.mPort, 5672);
    EXPECT_EQ(read.mUser, "tracer");
    EXPECT_EQ(read.mPassword, "s3cret-word");
    // Looks for just the first part of the password, so a shortened one in the text would be found
    // too.
    EXPECT_EQ(read.Describe().find("s3cret"), std::string::npos);
}
