#pragma once

#include <cstdint>

namespace NUtils {

// One serial line setting. Baud index 0 to 4: 9600, 19200, 38400, 57600, 115200.
class NSerialPortSetting {
public:
    NSerialPortSetting() = default;
    NSerialPortSetting(int32_t baud, int32_t stopBits, int32_t parity, int32_t dataBits, int32_t flowControl)
        : mBaud(baud), mStopBits(stopBits), mParity(parity), mDataBits(dataBits), mFlowControl(flowControl) {}

    // The baud rate of the index, or 0 for an index outside the table.
    static int32_t BaudRate(int32_t index);

    int32_t mBaud = 0;
    int32_t mStopBits = 1;
    // 0 none, 1 odd, 2 even.
    int32_t mParity = 0;
    int32_t mDataBits = 8;
    // 0 only: no flow control.
    int32_t mFlowControl = 0;
};

} // namespace NUtils
