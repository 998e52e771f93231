#pragma once

#include "utils/NWException.h"

namespace NUtils {

// What the foundation classes (streams, transports, serial port) throw, with a key
// of their own text table.
class NWUtilsException : public NWException {
public:
    NWUtilsException(const NWLanguage* thrower, const char* key) : NWException(thrower, key) {}
    using NWException::NWException;
};

} // namespace NUtils
