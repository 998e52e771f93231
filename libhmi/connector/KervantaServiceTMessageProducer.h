#pragma once

#include <string>

#include <thrift/TBase.h>

#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/KervantaServiceMessageProducer.h"

namespace Kervanta {
namespace Services {
namespace Connector {

// A producer whose body is one UX record in the Thrift binary protocol, and whose
// reply, for a request, decodes as a T.
template <class T>
class KervantaServiceTMessageProducer : public KervantaServiceMessageProducer {
public:
    // The record is read here only; the producer keeps no reference to it.
    KervantaServiceTMessageProducer(std::string name, const apache::thrift::TBase* record, bool expectsReply)
        : KervantaServiceMessageProducer(std::move(name), std::string(), expectsReply)
    {
        SetMessageBody(UxRecordCodec::Encode(*record));
    }
    virtual ~KervantaServiceTMessageProducer() = default;

    // The reply as a T. An empty reply (none came) fails with the transport's
    // end-of-data error; a reply that does not decode, with the protocol's.
    T GetTResponse() const
    {
        T record;
        UxRecordCodec::Decode(GetResponse(), record);
        return record;
    }
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
