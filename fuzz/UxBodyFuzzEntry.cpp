#include "fuzz/UxBodyFuzzEntry.h"

#include "fuzz/FuzzSupport.h"
#include "libhmi/UxRecordCodec.h"

#include "UxServerCommand_types.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <string>

namespace {

using Kervanta::Services::Connector::UxRecordCodec;

// Limits small enough that the fuzzer reaches them with short bodies, and the
// program's own.
UxRecordCodec::Limits Tight()
{
    UxRecordCodec::Limits limits;
    limits.mMaxBodyBytes = 4096;
    limits.mMaxListElements = 16;
    limits.mMaxTotalListElements = 32;
    limits.mMaxDepth = 4;
    return limits;
}

void Decode(const std::string& body, const UxRecordCodec::Limits& limits)
{
    UxGetSetValue value;
    try {
        if (UxRecordCodec::Decode(body, value, limits) > body.size()) {
            ZandorFuzz::Fail("a read consumed more bytes than the body holds");
        }
    } catch (const apache::thrift::protocol::TProtocolException&) {
        return;
    } catch (const apache::thrift::transport::TTransportException&) {
        return;
    }
    // What the program would pass on, written back.
    const std::string written = UxRecordCodec::Encode(value);
    UxGetSetValue again;
    if (UxRecordCodec::Decode(written, again) != written.size() || UxRecordCodec::Encode(again) != written) {
        ZandorFuzz::Fail("a record read from a body does not read back as itself");
    }
}

} // namespace

void ZandorFuzz::UxBodyFuzzOne(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    // Anything but the two Thrift exceptions leaves the fuzzer as a crash.
    Decode(body, UxRecordCodec::Limits());
    Decode(body, Tight());
}

void ZandorFuzz::UxBodySeeds(const std::string& folder)
{
    // A getValue request as sent (uri only), its reply, and value changes of each kind.
    UxGetSetValue request;
    request.__set_uri("amqp://pagehome_usr_Management__UserLevel_Value");
    UxGetSetValue reply = request;
    reply.__set_valueString("2");
    UxGetSetValue change;
    change.__set_uri("amqp://pagesetup_Speed_Value");
    change.__set_valueBool(true);
    change.__set_valueInt(-250);
    change.__set_valueDouble(0.125);
    change.__set_valueString("250");
    change.__set_useEventCall(false);
    int n = 0;
    for (const UxGetSetValue* record : {&request, &reply, &change}) {
        WriteFile(folder + "/body-" + std::to_string(n++), UxRecordCodec::Encode(*record));
    }
}
