#include "utils/NIoStream.h"

#include "utils/NIoStream_Language.h"
#include "utils/NWUtilsException.h"

#include <cstring>

namespace NUtils {

void NIoStream_Language::DefineText()
{
    SetText("IO_STREAM_EMPTY", "Try to read into an empty IO stream.");
    SetText("IO_STREAM_OUT_OF_RANGE", "Try to read outside the IO stream range.");
}

namespace {

const NWClassID& StreamClass()
{
    static const NWClassID id("NUtils", "NIoStream");
    NIoStream_Language table;
    table.LoadText();
    return id;
}

} // namespace

NIoStream::NIoStream() : NSemaphore("IoStream", NSemaphore::LOCK), NWLanguage(StreamClass())
{
}

void NIoStream::Notify()
{
    mChanged = true;
    mHint = nullptr;
    NotifyObservers(this);
}

void NIoStream::Write(const uint8_t* data, uint64_t length)
{
    // The bytes go in as runs up to each end byte: a frame of kilobytes pushed byte by
    // byte costs more than cutting and decoding it. An observer told of an end byte
    // finds it queued and the byte before it as the last byte, as if written alone.
    uint64_t from = 0;
    while (from < length) {
        uint64_t to = length;
        if (mNotifyOnChar) {
            const void* end = std::memchr(data + from, mNotifyChar, length - from);
            to = end == nullptr ? length : static_cast<uint64_t>(static_cast<const uint8_t*>(end) - data) + 1;
        }
        mBuffer.insert(mBuffer.end(), data + from, data + to);
        if (to - from > 1) {
            mLastChar = data[to - 2];
        }
        const uint8_t byte = data[to - 1];
        const bool escaped = mCheckEscape && mLastChar == mEscapeChar;
        if (mNotifyOnChar && byte == mNotifyChar && !escaped) {
            Notify();
        }
        mLastChar = byte;
        from = to;
    }
    if (mNotifyOnWrite) {
        Notify();
    }
}

void NIoStream::WriteBinaryString(std::string text)
{
    Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const uint8_t terminator = 0;
    Write(&terminator, 1);
}

uint8_t NIoStream::ReadByte()
{
    if (mBuffer.empty()) {
        throw NWUtilsException(this, "IO_STREAM_EMPTY");
    }
    const uint8_t byte = mBuffer.front();
    mBuffer.pop_front();
    return byte;
}

std::string NIoStream::ReadAll()
{
    std::string bytes(mBuffer.begin(), mBuffer.end());
    mBuffer.clear();
    return bytes;
}

std::string NIoStream::ReadBinaryString()
{
    std::string result;
    for (uint8_t byte = ReadByte(); byte != 0; byte = ReadByte()) {
        result += static_cast<char>(byte);
    }
    return result;
}

} // namespace NUtils
