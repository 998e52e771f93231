#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the barcode reader gets its key events: an input-event device giving
// 24-byte records (seconds, microseconds, type, code, value, host byte order, as a
// 64-bit Linux delivers them) on a file descriptor. The instrument reads the
// scanner's event device; tests write records into a pipe.
class NInputEventSource {
public:
    static constexpr size_t RECORD_SIZE = 24;
    static constexpr uint16_t TYPE_KEY = 1;
    static constexpr int32_t VALUE_PRESS = 1;

    struct Event {
        uint16_t mType = 0;
        uint16_t mCode = 0;
        int32_t mValue = 0;
    };

    enum class OpenResult { OPENED, OPEN_FAILED, GRAB_FAILED };

    NInputEventSource() = default;
    NInputEventSource(const NInputEventSource&) = delete;
    NInputEventSource& operator=(const NInputEventSource&) = delete;
    virtual ~NInputEventSource() = default;

    // Opens the device read-only and takes it exclusively; nothing stays open when
    // either step failed.
    virtual OpenResult Open(const std::string& path) = 0;
    // Gives the device back and closes it.
    virtual void Close() = 0;

    // Waits up to timeoutMs for one complete record; false when none came (no data,
    // end of data or an error).
    bool Read(Event& event, int timeoutMs);

    // The event in one record.
    static Event Decode(const uint8_t* record);
    // One record for an event, with a zero time stamp.
    static void Encode(const Event& event, uint8_t* record);

protected:
    // The open descriptor, or -1.
    virtual int GetDescriptor() const = 0;
    // A record cut by a short read is kept until its rest arrives.
    void ForgetPartialRecord() { mFilled = 0; }

private:
    uint8_t mRecord[RECORD_SIZE] = {};
    size_t mFilled = 0;
};
