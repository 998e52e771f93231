#pragma once

#include "utils/NIoStream.h"

#include <memory>

namespace NUtils {

// Objects that write and read themselves on byte streams. The stream is taken by
// shared pointer, by value, so that it outlives the call.
class NSerializable {
public:
    virtual ~NSerializable() = default;
    virtual void WriteObject(std::shared_ptr<NOutputStream> stream) = 0;
    virtual void ReadObject(std::shared_ptr<NInputStream> stream) = 0;
};

} // namespace NUtils
