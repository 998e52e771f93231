#pragma once

#include "utils/NObservable.h"
#include "utils/NSemaphore.h"
#include "utils/NWLanguage.h"

#include <cstdint>
#include <deque>
#include <string>

namespace NUtils {

// The byte queue between a transport thread and its user, and the medium of binary
// objects. It is its own lock (P/V): whoever shares it with another thread holds the
// lock around every access to mBuffer. Writing the end byte notifies the observers
// on the writing thread, inside the writer's hold of the lock, so an observer must
// not take the lock itself.
class NIoStream : public NObservable, public NSemaphore, public NWLanguage {
public:
    NIoStream();
    NIoStream(const NIoStream&) = delete;
    NIoStream& operator=(const NIoStream&) = delete;
    ~NIoStream() override = default;

    void Write(const uint8_t* data, uint64_t length);
    void Write(const std::string& bytes) { Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
    // The text's bytes, then one 0x00.
    void WriteBinaryString(std::string text);
    std::string ReadBinaryString();

    // Reader conveniences: take bytes from the front; an empty queue throws
    // "IO_STREAM_EMPTY" and consumes nothing more.
    bool IsEmpty() const { return mBuffer.empty(); }
    size_t Count() const { return mBuffer.size(); }
    uint8_t ReadByte();
    std::string ReadAll();

    std::deque<uint8_t> mBuffer;
    uint8_t mNotifyChar = 0;
    bool mNotifyOnChar = false;
    bool mNotifyOnWrite = false;
    uint8_t mEscapeChar = 0;
    bool mCheckEscape = false;
    uint8_t mLastChar = 0;

private:
    void Notify();
};

class NInputStream : public NIoStream {};
class NOutputStream : public NIoStream {};

} // namespace NUtils
