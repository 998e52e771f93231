/*
 * Turns scaled doubles into clamped integers, writes at most one bound integer variable, and has
 * the core store its setup record.
 */
#include "tracer/TracerBinding.h"

#include "tracer/TraceInterface.h"

#include <cmath>
#include <limits>
#include <memory>

namespace TracerBinding {

bool WriteFirstDiffering(uint8_t* u8, uint16_t* u16, uint32_t* u32, int8_t* s8, int16_t* s16, int32_t* s32,
                         uint32_t unsignedBits, uint32_t signedBits)
{
    // The || chain stops at the first write. With unsignedBits 0x1FF, a bound u8 already holding
    // 0xFF counts as equal, so u16 is tried next.
    return WriteIfDiffers(u8, unsignedBits & 0xFFU) || WriteIfDiffers(u16, unsignedBits & 0xFFFFU) ||
           WriteIfDiffers(u32, unsignedBits) || WriteIfDiffers(s8, static_cast<int8_t>(signedBits & 0xFFU)) ||
           WriteIfDiffers(s16, static_cast<int16_t>(signedBits & 0xFFFFU)) ||
           WriteIfDiffers(s32, static_cast<int32_t>(signedBits));
}

void StoreSetup()
{
    TraceInterface::GetInstance()->ExecuteCommand(std::make_shared<TRACER_COMMAND>(TraceInterface::STORE_SETUP, 0, 0),
                                                  true);
}

uint32_t ToUnsigned(double value)
{
    // Written as a negation so that NaN also gives 0.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(value);
}

int32_t ToSigned(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Limits are tested before the cast, because casting an out-of-range double is undefined. -3e9
    // gives -2147483648, and -2.7 gives -2.
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

} // namespace TracerBinding
