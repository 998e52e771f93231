#pragma once

#include <cstdint>
#include <string>

#include <thrift/TBase.h>

namespace Kervanta {
namespace Services {
namespace Connector {

// Turns one UX record into one message body and back: the Thrift binary protocol
// over a memory buffer, no envelope, nothing after the record's field stop.
//
// Bodies come from another process, so decoding puts bounds on what a body may
// make the runtime allocate: a length or count larger than the whole body is
// refused before anything is reserved, each list and all lists of a body together
// hold a limited number of records, and the nesting depth is limited. Every
// failure is a Thrift exception (TProtocolException or TTransportException) and
// leaves the fields read so far in the record, as the generated read does.
class UxRecordCodec {
public:
    struct Limits {
        // A longer body is refused unread.
        uint32_t mMaxBodyBytes = 16u * 1024u * 1024u;
        // Records that one list may announce. A list resizes to its count before
        // its records arrive, and a record can be kilobytes, so this bounds memory.
        uint32_t mMaxListElements = 4096;
        // Records that all lists of one body may announce together.
        uint32_t mMaxTotalListElements = 16384;
        // Records nested in records, the body's own record counting as one.
        int mMaxDepth = 64;
    };

    // The body of a record, as the growing memory buffer holds it after write.
    static std::string Encode(const apache::thrift::TBase& record);

    // Throws what Decode throws for a body of this length over the limit: the
    // reader refuses such a body by the length its header gives, before reading it.
    static void CheckBodySize(uint64_t bytes, uint32_t maxBodyBytes);

    // Reads one record from the body into the given record (without clearing it
    // first) and returns the bytes consumed.
    static uint32_t Decode(const std::string& body, apache::thrift::TBase& record);
    static uint32_t Decode(const std::string& body, apache::thrift::TBase& record, const Limits& limits);
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
