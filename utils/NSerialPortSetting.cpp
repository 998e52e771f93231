/*
 * Looks up a baud index, so that index 4 gives 115200 and index 5 gives 0.
 */
#include "utils/NSerialPortSetting.h"

namespace NUtils {

int32_t NSerialPortSetting::BaudRate(int32_t index)
{
    static const int32_t rates[] = {9600, 19200, 38400, 57600, 115200};
    return index >= 0 && index < 5 ? rates[index] : 0;
}

} // namespace NUtils
