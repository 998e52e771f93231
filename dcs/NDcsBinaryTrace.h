#pragma once

#include "utils/NWLanguage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The codec of the encoded trace formats: 2 (absolute 16-bit words), 3 (byte
// differences) and 4 (a packed nibble stream of words, first and second
// differences). Encoded bytes are escaped so that no framing or line byte appears
// raw inside a record: each byte of the escape table travels as ESC (0x1B)
// followed by the byte with its top bit set.
//
// Decoding never reads outside the data it was given: values whose bytes are
// missing read as 0.
class NDcsBinaryTrace : public NUtils::NWLanguage {
public:
    static constexpr unsigned char ESC = 0x1B;

    // A value read from a nibble stream and where the next read starts.
    struct NUnpackResultStruct {
        uint16_t mValue;
        const unsigned char* mNext;
    };
    using NUnpackFunction = NUnpackResultStruct (*)(const unsigned char*);

    NDcsBinaryTrace();
    ~NDcsBinaryTrace() override = default;
    NDcsBinaryTrace(const NDcsBinaryTrace&) = delete;
    NDcsBinaryTrace& operator=(const NDcsBinaryTrace&) = delete;

    // The escaped bytes of the values in format 2, 3 or 4. Any other format throws
    // ERR_TRACE_FORMAT; a value format 4 cannot carry (the word 8000 outside a
    // difference) throws ERR_TRACE_VALUE_NOT_PACKABLE.
    std::string ConvertToBinaryData(const std::vector<short>& values, int format);
    // count values of an escaped record value in format 2, 3 or 4; any other format
    // gives none. The unescaping stops at a raw CR or LF.
    std::vector<uint16_t> ConvertFromBinaryData(const std::string& escaped, int format, int count);

    // Format 4 decoding of count values into values (which must hold count elements)
    // from length unescaped bytes.
    void ExtractPackedBinaryData(std::vector<double>* values, const unsigned char* data, size_t length, int count);
    // The next value of 1, 2 or 4 nibbles; another width gives 0 and only moves on.
    uint16_t Unpack(int width);

    static bool IsEscaped(unsigned char byte);
    static std::string Escape(const std::string& packed);
    static std::string Unescape(const std::string& escaped);

    // Nibble readers: high nibble of a byte first. Even readers start at a high
    // nibble, odd readers at a low nibble; 1 and 2 nibbles are sign-extended, 4
    // nibbles form an unsigned word, low byte first.
    static NUnpackResultStruct EvenUnpack1Nibble(const unsigned char* p);
    static NUnpackResultStruct EvenUnpack2Nibble(const unsigned char* p);
    static NUnpackResultStruct EvenUnpack4Nibble(const unsigned char* p);
    static NUnpackResultStruct OddUnpack1Nibble(const unsigned char* p);
    static NUnpackResultStruct OddUnpack2Nibble(const unsigned char* p);
    static NUnpackResultStruct OddUnpack4Nibble(const unsigned char* p);

private:
    // Readers by width (index 1, 2 and 4), one table per nibble parity.
    std::array<NUnpackFunction, 5> mEvenUnpack{};
    std::array<NUnpackFunction, 5> mOddUnpack{};
    // Where the next read starts, the first byte after the data (the readers may look
    // up to two bytes beyond it, into zero padding) and the nibble parity.
    const unsigned char* mCurrent = nullptr;
    const unsigned char* mEnd = nullptr;
    bool mOddPosition = false;
};
