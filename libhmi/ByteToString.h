#pragma once

// Included ahead of every generated record source (see CMakeLists.txt), never by
// hand. The generated printTo renders each field with apache::thrift::to_string,
// whose generic form streams an int8_t as a character: a numDigits of 3 would
// print as the control byte 0x03. Declared before the generated "using" of
// to_string, this exact-match overload makes i8 fields print as decimal numbers,
// like every other integer.

#include <cstdint>
#include <string>

#include <thrift/TToString.h>

namespace apache {
namespace thrift {

inline std::string to_string(const int8_t& value)
{
    return std::to_string(static_cast<int>(value));
}

} // namespace thrift
} // namespace apache
