/*
 * Feeds encoded input records to a reader through a pipe in place of a device. Both pipe ends last
 * from constructor to destructor; Open and Close only switch whether the read end is handed out.
 * The list of paths is guarded by the mutex, and the open state, result and close count are
 * atomics.
 */
#include "tests/tracer/PipeInputEventSource.h"

#include <unistd.h>

namespace TracerTest {

PipeInputEventSource::PipeInputEventSource()
{
    int ends[2] = {-1, -1};
    if (::pipe(ends) == 0) {
        mRead = ends[0];
        mWrite = ends[1];
    }
}

PipeInputEventSource::~PipeInputEventSource()
{
    ::close(mRead);
    ::close(mWrite);
}

NInputEventSource::OpenResult PipeInputEventSource::Open(const std::string& path)
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // Recorded even when the configured result is a failure.
        mOpened.push_back(path);
    }
    const OpenResult result = mResult.load();
    mOpen.store(result == OpenResult::OPENED);
    return result;
}

void PipeInputEventSource::Close()
{
    // Only the first Close after a successful Open counts.
    if (mOpen.exchange(false)) {
        mCloses.fetch_add(1);
    }
}

void PipeInputEventSource::Type(std::initializer_list<uint16_t> keys)
{
    for (const uint16_t key : keys) {
        Write({TYPE_KEY, key, VALUE_PRESS});
        Write({TYPE_KEY, key, 0});
        // The synchronisation report after each key, as a keyboard sends it.
        Write({0, 0, 0});
    }
}

void PipeInputEventSource::Write(const Event& event)
{
    uint8_t record[RECORD_SIZE];
    Encode(event, record);
    WriteBytes(record, sizeof(record));
}

void PipeInputEventSource::WriteBytes(const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        // A write may take only part of the bytes, so the loop goes on with the rest; an error
        // drops what remains.
        const ssize_t written = ::write(mWrite, bytes, length);
        if (written <= 0) {
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

std::vector<std::string> PipeInputEventSource::OpenedPaths() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mOpened;
}

} // namespace TracerTest
