#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <thrift/protocol/TProtocol.h>

namespace LibhmiTest {

// Builds Thrift binary bodies by hand, byte by byte, so that expected bodies come
// from the encoding rules and not from the code under test.
class WireBytes {
public:
    static std::string Bool(bool value);
    static std::string I8(int8_t value);
    static std::string I16(int16_t value);
    static std::string I32(int32_t value);
    static std::string I64(int64_t value);
    static std::string Double(double value);
    // The length as i32, then the bytes.
    static std::string String(const std::string& value);

    // A field header (type, id) followed by its value.
    static std::string Field(apache::thrift::protocol::TType type, int16_t id, const std::string& value);
    // The given fields in order, then the field stop.
    static std::string Struct(const std::vector<std::string>& fields);
    // The list header (element type, count), then the elements.
    static std::string List(apache::thrift::protocol::TType elemType, const std::vector<std::string>& elements);

    // Shorthands for the value records: field 1 only.
    static std::string UxString(const std::string& value);
    static std::string UxBool(bool value);

    // "0B 00 01" to bytes and back.
    static std::string FromHex(const std::string& hex);
    static std::string ToHex(const std::string& bytes);
};

} // namespace LibhmiTest
