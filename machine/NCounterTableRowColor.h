/*
 * Packs the four components into one 64-bit word, 16 bits apiece, so that two colours compare with
 * a single integer test; Set builds the word and Component takes it apart.
 */
#pragma once

#include <cstdint>

// A row colour: red, green, blue and alpha, each 0 to 255, in one word with red in
// the lowest 16 bits.
class NCounterTableRowColor {
public:
    NCounterTableRowColor() = default;
    NCounterTableRowColor(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha) { Set(red, green, blue, alpha); }
    virtual ~NCounterTableRowColor() = default;
    NCounterTableRowColor(const NCounterTableRowColor&) = default;
    NCounterTableRowColor& operator=(const NCounterTableRowColor&) = default;

    // Each part is widened to 64 bits before its shift, since a 32-bit operand cannot be shifted
    // by 32 or 48. Nothing is clamped: Set(1, 2, 0, 0) stores 0x20001, and 300 stays 300.
    void Set(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha)
    {
        mValue = static_cast<uint64_t>(red) | static_cast<uint64_t>(green) << 16 |
                 static_cast<uint64_t>(blue) << 32 | static_cast<uint64_t>(alpha) << 48;
    }
    uint16_t GetRed() const { return Component(0); }
    uint16_t GetGreen() const { return Component(1); }
    uint16_t GetBlue() const { return Component(2); }
    uint16_t GetAlpha() const { return Component(3); }
    uint64_t GetValue() const { return mValue; }

    bool operator==(const NCounterTableRowColor& other) const { return mValue == other.mValue; }
    bool operator!=(const NCounterTableRowColor& other) const { return mValue != other.mValue; }

private:
    uint16_t Component(int index) const { return static_cast<uint16_t>(mValue >> (16 * index)); }

    // All four components are 255 until Set is called: white with full alpha.
    uint64_t mValue = 0x00FF00FF00FF00FFull;
};
