/*
 * Every number goes through BigEndian, and the larger builders only concatenate strings that are
 * already encoded, so a nested body is written from the inside out. No state is kept between
 * calls, and values and type codes are not checked against each other.
 */
#include "tests/libhmi/WireBytes.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace LibhmiTest {

using apache::thrift::protocol::TType;

namespace {

// Takes the highest of the wanted bytes first: for 0x0102 in 2 bytes the shifts are 8 and 0,
// giving 01 02.
std::string BigEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return out;
}

} // namespace

std::string WireBytes::Bool(bool value)
{
    return std::string(1, value ? '\x01' : '\x00');
}

std::string WireBytes::I8(int8_t value)
{
    return BigEndian(static_cast<uint8_t>(value), 1);
}

std::string WireBytes::I16(int16_t value)
{
    // The unsigned cast keeps the bit pattern, so -2 becomes FF FE.
    return BigEndian(static_cast<uint16_t>(value), 2);
}

std::string WireBytes::I32(int32_t value)
{
    return BigEndian(static_cast<uint32_t>(value), 4);
}

std::string WireBytes::I64(int64_t value)
{
    return BigEndian(static_cast<uint64_t>(value), 8);
}

std::string WireBytes::Double(double value)
{
    uint64_t bits = 0;
    // Copies the IEEE bits unconverted; 1.0 gives 3F F0 and six zero bytes.
    std::memcpy(&bits, &value, sizeof(bits));
    return BigEndian(bits, 8);
}

std::string WireBytes::String(const std::string& value)
{
    return I32(static_cast<int32_t>(value.size())) + value;
}

std::string WireBytes::Field(TType type, int16_t id, const std::string& value)
{
    return I8(static_cast<int8_t>(type)) + I16(id) + value;
}

std::string WireBytes::Struct(const std::vector<std::string>& fields)
{
    std::string out;
    for (const std::string& field : fields) {
        out += field;
    }
    // The explicit length is needed, since "\x00" as a C string would append nothing.
    return out + std::string(1, '\x00');
}

std::string WireBytes::List(TType elemType, const std::vector<std::string>& elements)
{
    std::string out = I8(static_cast<int8_t>(elemType)) + I32(static_cast<int32_t>(elements.size()));
    for (const std::string& element : elements) {
        out += element;
    }
    return out;
}

std::string WireBytes::UxString(const std::string& value)
{
    // "A" becomes 0B 00 01, 00 00 00 01, 41, 00.
    return Struct({Field(apache::thrift::protocol::T_STRING, 1, String(value))});
}

std::string WireBytes::UxBool(bool value)
{
    return Struct({Field(apache::thrift::protocol::T_BOOL, 1, Bool(value))});
}

std::string WireBytes::FromHex(const std::string& hex)
{
    std::istringstream in(hex);
    std::string out;
    std::string byte;
    while (in >> byte) {
        // Refuses unspaced input such as 0B0001.
        if (byte.size() != 2) {
            throw std::invalid_argument("not a hex byte: " + byte);
        }
        out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    }
    return out;
}

std::string WireBytes::ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 0x80 up cannot give a negative index.
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

} // namespace LibhmiTest
