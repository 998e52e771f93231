/*
 * Gathers input records from a descriptor and converts them to and from events. Each Read polls
 * and reads at most once, adding bytes to mRecord until mFilled reaches the record size, and then
 * hands the record to Decode.
 */
#include "tracer/NInputEventSource.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// The time stamp fills bytes 0 to 15; type and code take two bytes each and the value four, ending
// at 24.
constexpr size_t kTypeOffset = 16;
constexpr size_t kCodeOffset = 18;
constexpr size_t kValueOffset = 20;

} // namespace

bool NInputEventSource::Read(Event& event, int timeoutMs)
{
    const int descriptor = GetDescriptor();
    if (descriptor < 0) {
        return false;
    }
    pollfd waiting{descriptor, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready <= 0 || (waiting.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return false;
    }
    // Asks only for the missing bytes: with 10 already held, at most 14, so a read never runs into
    // the next record.
    const ssize_t count = ::read(descriptor, mRecord + mFilled, RECORD_SIZE - mFilled);
    if (count <= 0) {
        return false;
    }
    mFilled += static_cast<size_t>(count);
    if (mFilled < RECORD_SIZE) {
        return false;
    }
    mFilled = 0;
    event = Decode(mRecord);
    return true;
}

NInputEventSource::Event NInputEventSource::Decode(const uint8_t* record)
{
    Event event;
    std::memcpy(&event.mType, record + kTypeOffset, sizeof(event.mType));
    std::memcpy(&event.mCode, record + kCodeOffset, sizeof(event.mCode));
    std::memcpy(&event.mValue, record + kValueOffset, sizeof(event.mValue));
    return event;
}

void NInputEventSource::Encode(const Event& event, uint8_t* record)
{
    std::memset(record, 0, RECORD_SIZE);
    std::memcpy(record + kTypeOffset, &event.mType, sizeof(event.mType));
    std::memcpy(record + kCodeOffset, &event.mCode, sizeof(event.mCode));
    std::memcpy(record + kValueOffset, &event.mValue, sizeof(event.mValue));
}
