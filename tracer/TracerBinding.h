#pragma once

#include <cstdint>

// The write-back shared by the tracer-bound parameters: a bound core variable that
// differs from the parameter takes the new value, and the core stores its setup
// record and hands it to the board (worker command 18, waited for).
namespace TracerBinding {

// Writes value into field when field is bound and holds something else; true when
// it wrote.
template <typename Field, typename Value>
bool WriteIfDiffers(Field* field, Value value)
{
    if (field == nullptr) {
        return false;
    }
    const auto converted = static_cast<Field>(value);
    if (*field == converted) {
        return false;
    }
    *field = converted;
    return true;
}

// The integer bindings in their order: the first bound one that differs takes the
// low bits of its kind (unsigned kinds from unsignedBits, signed from signedBits).
bool WriteFirstDiffering(uint8_t* u8, uint16_t* u16, uint32_t* u32, int8_t* s8, int16_t* s16, int32_t* s32,
                         uint32_t unsignedBits, uint32_t signedBits);

// Queues command 18 and waits for it; a failure to store leaves as its exception.
void StoreSetup();

// Conversions of a scaled value toward zero, saturated at the variable's range.
uint32_t ToUnsigned(double value);
int32_t ToSigned(double value);

} // namespace TracerBinding
