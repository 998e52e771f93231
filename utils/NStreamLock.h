#pragma once

#include "utils/NSemaphore.h"

namespace NUtils {

// Holds a byte stream's own lock for one scope, released also when an observer
// of the stream throws.
class NStreamLock {
public:
    explicit NStreamLock(const NSemaphore& stream) : mStream(stream) { mStream.P(); }
    ~NStreamLock() { mStream.V(); }
    NStreamLock(const NStreamLock&) = delete;
    NStreamLock& operator=(const NStreamLock&) = delete;

private:
    const NSemaphore& mStream;
};

} // namespace NUtils
