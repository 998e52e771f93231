#pragma once

#include <cstddef>
#include <cstdint>

// The byte-level seam below the controller-board link: one chip select to write
// commands on, one to read replies from, and the board's reply-ready interrupt line.
// Everything above it (command table, transfer procedure, state read-out) is the
// same on the instrument and against the simulated board.
class NBoardLink {
public:
    enum class EdgeWait { EVENT, TIMEOUT, FAILURE };

    NBoardLink() = default;
    NBoardLink(const NBoardLink&) = delete;
    NBoardLink& operator=(const NBoardLink&) = delete;
    virtual ~NBoardLink() = default;

    // Opens the devices and the interrupt line; false when any step failed (the link
    // may still be partly usable, as on the instrument).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // One transfer of `length` bytes on the write device.
    virtual bool Write(const uint8_t* bytes, size_t length) = 0;
    // Waits up to `timeoutUs` for a falling edge of the interrupt line.
    virtual EdgeWait WaitForEdge(uint32_t timeoutUs) = 0;
    // Consumes up to `maxEvents` pending edge events; the number read, or -1.
    virtual int ReadEdgeEvents(int maxEvents) = 0;
    // One transfer of `length` bytes on the read device while `clockedOut` is shifted
    // out; `reply` may be null when the reply is discarded.
    virtual bool Read(const uint8_t* clockedOut, uint8_t* reply, size_t length) = 0;

    // Milliseconds on the link's own clock: the wall clock on the instrument, the
    // simulated board's clock in simulation. The core's waits are measured on it.
    virtual uint64_t GetTickMs() = 0;
    // The pause between two eyes of a trace.
    virtual void SleepSeconds(uint32_t seconds) = 0;
};
