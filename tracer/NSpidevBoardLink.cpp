/*
 * Talks to the board over two SPI devices, one for writing and one for reading, and waits on a
 * GPIO line whose falling edge signals the board. Open acquires the line and both devices, and
 * Close gives them back. Write and Read share one transfer routine and differ in the device and in
 * which buffers they pass. A handle of -1 or a null line marks what is not open, and the calls
 * that use it then report failure.
 */
#include "tracer/NSpidevBoardLink.h"

#include "tracer/TracerOutput.h"

#include <gpiod.h>
#include <linux/spi/spidev.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

NSpidevBoardLink::NSpidevBoardLink() : NSpidevBoardLink(Devices{})
{
}

NSpidevBoardLink::NSpidevBoardLink(Devices devices) : mDevices(std::move(devices))
{
}

NSpidevBoardLink::~NSpidevBoardLink()
{
    // Virtual calls in a destructor stop at this class, so this is the Close below and not one of
    // a derived class.
    Close();
}

bool NSpidevBoardLink::OpenInterruptLine()
{
    mGpiodChip = gpiod_chip_open_by_name(mDevices.chipName.c_str());
    if (mGpiodChip == nullptr) {
        return false;
    }
    // The line belongs to the chip, so the chip must stay open as long as the line is used. On
    // failure it is left open here for Close to release.
    mSPIInterruptLine = gpiod_chip_get_line(mGpiodChip, mDevices.interruptLine);
    if (mSPIInterruptLine == nullptr) {
        return false;
    }
    if (gpiod_line_request_falling_edge_events_flags(mSPIInterruptLine, "SPI_Consumer",
                                                     GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_UP) != 0) {
        // An unrequested line must not be waited on.
        mSPIInterruptLine = nullptr;
        return false;
    }
    return true;
}

bool NSpidevBoardLink::ConfigureDevice(int fd) const
{
    uint8_t mode = SPI_MODE_0;
    uint8_t bits = 8;
    uint32_t speed = mDevices.speedHz;
    // Each ioctl stands left of the && so that it runs even after an earlier one failed; the
    // result is true only if all five succeed.
    bool ok = ioctl(fd, SPI_IOC_WR_MODE, &mode) >= 0;
    ok = ioctl(fd, SPI_IOC_RD_MODE, &mode) >= 0 && ok;
    ok = ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) >= 0 && ok;
    ok = ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed) >= 0 && ok;
    ok = ioctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &speed) >= 0 && ok;
    return ok;
}

bool NSpidevBoardLink::Open()
{
    // Opening again starts from nothing, so earlier handles are not lost when the members are
    // overwritten.
    Close();
    bool ok = OpenInterruptLine();
    // A missing interrupt line does not stop the SPI devices from being opened, but it still makes
    // the final result false.
    if (!ok) {
        CorePrint("Can't open interrupt line %u of %s\n", mDevices.interruptLine, mDevices.chipName.c_str());
    }
    mSPIRdHandle = ::open(mDevices.readDevice.c_str(), O_RDWR | O_CLOEXEC);
    if (mSPIRdHandle < 0) {
        CorePrint("Can't open spidev1.0\n");
        return false;
    }
    mSPIWrHandle = ::open(mDevices.writeDevice.c_str(), O_RDWR | O_CLOEXEC);
    if (mSPIWrHandle < 0) {
        CorePrint("Can't open spidev1.1\n");
        return false;
    }
    const bool readConfigured = ConfigureDevice(mSPIRdHandle);
    const bool writeConfigured = ConfigureDevice(mSPIWrHandle);
    if (!readConfigured || !writeConfigured) {
        CorePrint("Couldn't configure SPI devices\n");
        return false;
    }
    return ok;
}

void NSpidevBoardLink::Close()
{
    if (mSPIRdHandle >= 0) {
        ::close(mSPIRdHandle);
        mSPIRdHandle = -1;
    }
    if (mSPIWrHandle >= 0) {
        ::close(mSPIWrHandle);
        mSPIWrHandle = -1;
    }
    // The line is released before its chip is closed, since closing the chip frees its lines.
    // Resetting each member makes a second Close do nothing.
    if (mSPIInterruptLine != nullptr) {
        gpiod_line_release(mSPIInterruptLine);
        mSPIInterruptLine = nullptr;
    }
    if (mGpiodChip != nullptr) {
        gpiod_chip_close(mGpiodChip);
        mGpiodChip = nullptr;
    }
}

bool NSpidevBoardLink::IsOpen() const
{
    return mSPIRdHandle >= 0 && mSPIWrHandle >= 0 && mSPIInterruptLine != nullptr;
}

bool NSpidevBoardLink::Transfer(int fd, const uint8_t* tx, uint8_t* rx, size_t length) const
{
    if (fd < 0) {
        return false;
    }
    // Zeroed fields leave speed and word size at what ConfigureDevice set for the device. A null
    // rx discards the incoming bytes.
    spi_ioc_transfer tr{};
    tr.tx_buf = reinterpret_cast<uintptr_t>(tx);
    tr.rx_buf = reinterpret_cast<uintptr_t>(rx);
    tr.len = static_cast<uint32_t>(length);
    // The ioctl returns the number of bytes transferred, or a negative value on failure.
    return ioctl(fd, SPI_IOC_MESSAGE(1), &tr) >= 1;
}

bool NSpidevBoardLink::Write(const uint8_t* bytes, size_t length)
{
    return Transfer(mSPIWrHandle, bytes, nullptr, length);
}

NBoardLink::EdgeWait NSpidevBoardLink::WaitForEdge(uint32_t timeoutUs)
{
    if (mSPIInterruptLine == nullptr) {
        return EdgeWait::FAILURE;
    }
    timespec timeout{};
    // Split because tv_nsec must stay below one second: 100000 us gives 0 s and 100000000 ns,
    // 1500000 us gives 1 s and 500000000 ns.
    timeout.tv_sec = timeoutUs / 1000000U;
    timeout.tv_nsec = static_cast<long>(timeoutUs % 1000000U) * 1000L;
    const int result = gpiod_line_event_wait(mSPIInterruptLine, &timeout);
    if (result > 0) {
        return EdgeWait::EVENT;
    }
    return result == 0 ? EdgeWait::TIMEOUT : EdgeWait::FAILURE;
}

int NSpidevBoardLink::ReadEdgeEvents(int maxEvents)
{
    if (mSPIInterruptLine == nullptr) {
        return -1;
    }
    gpiod_line_event events[8];
    // Clamped to the array's size: 0 asks for 1 event, 20 asks for 8.
    const unsigned int wanted = static_cast<unsigned int>(maxEvents < 1 ? 1 : (maxEvents > 8 ? 8 : maxEvents));
    return gpiod_line_event_read_multiple(mSPIInterruptLine, events, wanted);
}

bool NSpidevBoardLink::Read(const uint8_t* clockedOut, uint8_t* reply, size_t length)
{
    return Transfer(mSPIRdHandle, clockedOut, reply, length);
}

uint64_t NSpidevBoardLink::GetTickMs()
{
    // The steady clock does not jump when the system time is set, so differences between ticks
    // hold; the value itself is no time of day.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void NSpidevBoardLink::SleepSeconds(uint32_t seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
}
