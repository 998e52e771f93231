#include "libhmi/UxRecordCodec.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TBufferTransports.h>

namespace Kervanta {
namespace Services {
namespace Connector {

namespace {

using apache::thrift::TConfiguration;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TBinaryProtocolT;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TMemoryBuffer;

// The binary protocol with one more check on every list that a record reads:
// generated code resizes its vector to the announced count before the elements
// arrive, so the count alone decides the allocation. Every element takes at least
// one byte of the body, and the whole body has a budget of elements.
class BoundedBinaryProtocol : public TBinaryProtocolT<TMemoryBuffer> {
public:
    BoundedBinaryProtocol(std::shared_ptr<TMemoryBuffer> buffer, int32_t stringLimit, int32_t listLimit,
                          uint32_t elementBudget)
        : TBinaryProtocolT<TMemoryBuffer>(buffer, stringLimit, listLimit, false, true),
          mBuffer(std::move(buffer)),
          mElementBudget(elementBudget)
    {
    }

    uint32_t readListBegin_virt(TType& elemType, uint32_t& size) override
    {
        const uint32_t consumed = TBinaryProtocolT<TMemoryBuffer>::readListBegin(elemType, size);
        if (size > mBuffer->available_read()) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "List count exceeds the rest of the body");
        }
        if (size > mElementBudget) {
            throw TProtocolException(TProtocolException::SIZE_LIMIT, "Lists of the body hold too many records");
        }
        mElementBudget -= size;
        return consumed;
    }

private:
    std::shared_ptr<TMemoryBuffer> mBuffer;
    uint32_t mElementBudget;
};

// The runtime reads 0 as "no limit", so a limit never drops below 1.
int32_t AsLimit(uint64_t value)
{
    const uint64_t capped = std::min<uint64_t>(value, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::max<uint64_t>(capped, 1));
}

} // namespace

std::string UxRecordCodec::Encode(const apache::thrift::TBase& record)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    record.write(&protocol);
    return buffer->getBufferAsString();
}

void UxRecordCodec::CheckBodySize(uint64_t bytes, uint32_t maxBodyBytes)
{
    if (bytes > maxBodyBytes || bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        throw TProtocolException(TProtocolException::SIZE_LIMIT, "Body is larger than allowed");
    }
}

uint32_t UxRecordCodec::Decode(const std::string& body, apache::thrift::TBase& record)
{
    return Decode(body, record, Limits());
}

uint32_t UxRecordCodec::Decode(const std::string& body, apache::thrift::TBase& record, const Limits& limits)
{
    CheckBodySize(body.size(), limits.mMaxBodyBytes);
    // The message size is what the runtime weighs counts of fixed-size elements
    // against; the body's own length is the honest bound.
    const int frameSize = TConfiguration::DEFAULT_MAX_FRAME_SIZE;
    auto configuration = std::make_shared<TConfiguration>(static_cast<int>(body.size()), frameSize, limits.mMaxDepth);
    // OBSERVE reads the body in place and never writes to it.
    auto buffer = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())),
                                                  static_cast<uint32_t>(body.size()), TMemoryBuffer::OBSERVE,
                                                  configuration);
    BoundedBinaryProtocol protocol(buffer, AsLimit(body.size()), AsLimit(limits.mMaxListElements),
                                   limits.mMaxTotalListElements);
    return record.read(&protocol);
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
