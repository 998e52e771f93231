/*
 * Declares the board link that owns its file descriptors and GPIO handles from Open until Close or
 * destruction.
 */
#pragma once

#include "tracer/NBoardLink.h"

#include <string>

// Declared here so that users of this header need not include the libgpiod header.
struct gpiod_chip;
struct gpiod_line;

// The instrument's link: two spidev chip selects and a libgpiod edge line.
class NSpidevBoardLink : public NBoardLink {
public:
    // The defaults serve the constructor without arguments; the other constructor takes a changed
    // copy. The values are read at Open.
    struct Devices {
        std::string readDevice = "/dev/spidev1.0";
        std::string writeDevice = "/dev/spidev1.1";
        std::string chipName = "gpiochip0";
        unsigned int interruptLine = 14;
        uint32_t speedHz = 20000000;
    };

    NSpidevBoardLink();
    explicit NSpidevBoardLink(Devices devices);
    ~NSpidevBoardLink() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* bytes, size_t length) override;
    EdgeWait WaitForEdge(uint32_t timeoutUs) override;
    int ReadEdgeEvents(int maxEvents) override;
    bool Read(const uint8_t* clockedOut, uint8_t* reply, size_t length) override;
    uint64_t GetTickMs() override;
    void SleepSeconds(uint32_t seconds) override;

private:
    bool OpenInterruptLine();
    bool ConfigureDevice(int fd) const;
    bool Transfer(int fd, const uint8_t* tx, uint8_t* rx, size_t length) const;

    Devices mDevices;
    // -1 means closed; 0 is a valid descriptor, so tests compare with 0 or above.
    int mSPIRdHandle = -1;
    int mSPIWrHandle = -1;
    gpiod_chip* mGpiodChip = nullptr;
    // Null unless the edge request succeeded, so a non-null line may be waited on.
    gpiod_line* mSPIInterruptLine = nullptr;
};
