#pragma once

#include "utils/NIoStream.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"
#include "utils/NWException.h"

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace ZandorTest {

// The same wait with its time-out in milliseconds.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

// 127.0.0.1 at the port.
inline sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// What a stream holds, read under its lock as a transport's user would.
inline std::string StreamContents(NUtils::NIoStream& stream)
{
    stream.P();
    const std::string bytes(stream.mBuffer.begin(), stream.mBuffer.end());
    stream.V();
    return bytes;
}

inline size_t StreamCount(NUtils::NIoStream& stream)
{
    stream.P();
    const size_t count = stream.mBuffer.size();
    stream.V();
    return count;
}

// Appends bytes to a stream under its lock.
inline void StreamWrite(NUtils::NIoStream& stream, const std::string& bytes)
{
    stream.P();
    stream.Write(bytes);
    stream.V();
}

// Takes everything out of a stream under its lock.
inline std::string StreamTake(NUtils::NIoStream& stream)
{
    stream.P();
    std::string bytes = stream.ReadAll();
    stream.V();
    return bytes;
}

} // namespace ZandorTest
