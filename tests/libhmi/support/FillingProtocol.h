#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <thrift/TBase.h>
#include <thrift/protocol/TVirtualProtocol.h>

namespace LibhmiTest {

// An input protocol that makes up a body with every field of a record filled,
// learning the record's fields from the record's own read: it offers each field
// id in turn with each wire type, and a type the record does not take is skipped
// by the record, so the protocol moves on to the next type. Nothing about the
// record is known in advance, which is what lets one filler serve all records.
//
// The values follow one rule that the Python cross-check repeats from the Python
// definitions: a counter n runs from 1 over the values in the order they are
// read (fields in id order, depth first), and a value is n % 2 == 1 (bool),
// n % 100 (i8), n % 30000 (i16), n (i32), n * 2^32 + n (i64), n + 0.25 (double)
// or "s" n "é" (string). A list holds two records when the record owning it is
// at most two levels deep, otherwise one.
class FillingProtocol : public apache::thrift::protocol::TVirtualProtocol<FillingProtocol> {
public:
    // The highest field id offered: above every record's last id, so that ids
    // no record declares are offered too.
    static constexpr int16_t kLastOfferedId = 24;

    // A top-level field id that is never offered (0 offers all).
    explicit FillingProtocol(int16_t withheldTopLevelId = 0);

    // Fills the record through its read; throws what the read throws.
    static void Fill(apache::thrift::TBase& record, int16_t withheldTopLevelId = 0);

    uint32_t readStructBegin(std::string& name);
    uint32_t readStructEnd();
    uint32_t readFieldBegin(std::string& name, apache::thrift::protocol::TType& fieldType, int16_t& fieldId);
    uint32_t readFieldEnd();
    uint32_t readListBegin(apache::thrift::protocol::TType& elemType, uint32_t& size);
    uint32_t readListEnd();
    uint32_t readBool(bool& value);
    uint32_t readBool(std::vector<bool>::reference value);
    uint32_t readByte(int8_t& value);
    uint32_t readI16(int16_t& value);
    uint32_t readI32(int32_t& value);
    uint32_t readI64(int64_t& value);
    uint32_t readDouble(double& value);
    uint32_t readString(std::string& value);
    uint32_t readBinary(std::string& value);
    uint32_t skip(apache::thrift::protocol::TType type);

private:
    struct Frame {
        int16_t mId = 1;
        size_t mTypeIndex = 0;
        bool mOffered = false;
        bool mSkipped = false;
    };

    int64_t Next();

    int16_t mWithheldTopLevelId;
    std::vector<Frame> mFrames;
    int64_t mCounter = 1;
};

} // namespace LibhmiTest
