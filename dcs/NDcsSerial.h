#pragma once

#include "dcs/NDcsIo.h"
#include "utils/NSerialPort.h"

#include <memory>

// The transport of a serial line: the port's thread moves the bytes between the line
// and this transport's streams. A device that cannot be opened leaves a transport
// that moves nothing, as a line without a cable would.
class NDcsSerial : public NDcsIo {
public:
    static constexpr int IDLE_SLEEP_MS = 100;

    // Throws "COM_OPEN_FAILED" for a serial setting outside the port's table.
    explicit NDcsSerial(const NDcsEnvironment& environment);
    ~NDcsSerial() override;

    const std::shared_ptr<NUtils::NSerialPort>& GetPort() const { return mSerialPort; }

private:
    std::shared_ptr<NUtils::NSerialPort> mSerialPort;
};
