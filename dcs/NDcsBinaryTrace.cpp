/*
 * Packs 16-bit trace values into the escaped bytes of formats 2, 3 and 4 and unpacks them again.
 * Writing runs from ConvertToBinaryData through a packer for the format to Escape; reading runs
 * from Unescape to ConvertFromBinaryData, with format 4 handed on to ExtractPackedBinaryData.
 * Writer and reader of format 4 are two copies of one state machine with word, byte and nibble
 * modes, so a change to one needs the same change in the other. During a format 4 decode the read
 * position lives in members, so one object can run one such decode at a time.
 */
#include "dcs/NDcsBinaryTrace.h"

#include "dcs/NDcsBinaryTrace_Language.h"
#include "dcs/NDcsElement.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NWException.h"

#include <cstring>

// ConvertToBinaryData throws by these keys; %VALUE% is filled from the variable it sets before the
// throw.
void NDcsBinaryTrace_Language::DefineText()
{
    SetText("ERR_TRACE_FORMAT", "Unable to convert trace data to appropriate format");
    SetText("ERR_TRACE_VALUE_NOT_PACKABLE", "The trace value %VALUE% cannot be written in the packed trace format.");
}

namespace {

// All lie below 0x80, so Escape can set the top bit and Unescape clear it without loss. ESC itself
// is among them, which is why a raw ESC in escaped data starts a pair.
constexpr unsigned char ESCAPED_BYTES[] = {0x06, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
// The readers look at most three bytes from where they start.
constexpr size_t READ_PADDING = 4;

// Codes that change the mode instead of giving a value. FitsByte, FitsNibble and the check on
// written words keep ordinary values clear of them, and the writer spells them as 0x80, 0x81 and
// 0x8, so all of these change together.
constexpr uint16_t SWITCH_WORD = 0x8000;
constexpr int SWITCH_TO_NIBBLES = -128; // byte 80
constexpr int SWITCH_TO_WORDS = -127;   // byte 81
constexpr int SWITCH_TO_BYTES = -8;     // nibble 8

uint16_t SignExtendNibble(unsigned nibble)
{
    // Nibble 9 is 9 - 16 = -7 and comes back as FFF9; nibble 7 stays 0007.
    return static_cast<uint16_t>(
        static_cast<int16_t>((nibble & 0x8) != 0 ? static_cast<int>(nibble) - 16 : static_cast<int>(nibble)));
}

uint16_t SignExtendByte(unsigned byte)
{
    return static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(byte)));
}

// -128 and -127 are the bytes 80 and 81, both switch codes, so differences start at -126.
bool FitsByte(int difference)
{
    return difference >= -126 && difference <= 127;
}

// -8 is the nibble that switches back to byte mode, which leaves seven on either side.
bool FitsNibble(int difference)
{
    return difference >= -7 && difference <= 7;
}

// Writes nibbles, high nibble of each byte first; a last half-filled byte keeps 0 in
// its low nibble.
class NibbleWriter {
public:
    // mHalf tells that the last byte still has its low nibble free. Nibble 1 followed by Byte 2A
    // gives the bytes 12 A0. The mask lets callers pass a negative difference cast to unsigned: -5
    // is written as FB.
    void Nibble(unsigned value)
    {
        value &= 0xF;
        if (mHalf) {
            mBytes.back() = static_cast<char>(static_cast<unsigned char>(mBytes.back()) | value);
        } else {
            mBytes.push_back(static_cast<char>(value << 4));
        }
        mHalf = !mHalf;
    }
    void Byte(unsigned value)
    {
        Nibble(value >> 4);
        Nibble(value);
    }
    // Low byte first, also when it starts in the middle of a byte, as the four-nibble readers
    // expect.
    void Word(uint16_t value)
    {
        Byte(value & 0xFF);
        Byte(value >> 8);
    }
    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
    bool mHalf = false;
};

void AppendWord(std::string& bytes, uint16_t value)
{
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

std::string PackAbsolute(const std::vector<short>& values)
{
    std::string bytes;
    bytes.reserve(values.size() * 2);
    for (const short value : values) {
        AppendWord(bytes, static_cast<uint16_t>(value));
    }
    return bytes;
}

// The first value is a whole word, later ones a signed byte of difference, or 80 and the whole
// word when the difference does not fit. 300, 295, 600 becomes 2C 01, FB, 80 58 02.
std::string PackDifferential(const std::vector<short>& values)
{
    std::string bytes;
    // Three bytes per value is the worst case, a marker and a word each time.
    bytes.reserve(values.size() * 3);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto value = static_cast<uint16_t>(values[i]);
        if (i == 0) {
            AppendWord(bytes, value);
            continue;
        }
        // The difference wraps at 16 bits, and so does the reader's sum: from 32767 to -32768 is a
        // difference of 1.
        const int difference =
            static_cast<int16_t>(static_cast<uint16_t>(value - static_cast<uint16_t>(values[i - 1])));
        if (difference >= -127 && difference <= 127) {
            bytes.push_back(static_cast<char>(difference));
        } else {
            bytes.push_back(static_cast<char>(0x80));
            AppendWord(bytes, value);
        }
    }
    return bytes;
}

} // namespace

// The index is the width in nibbles. Widths without a reader keep a null entry, which Unpack tests
// before it calls.
NDcsBinaryTrace::NDcsBinaryTrace() : NWLanguage(NDcsTextTable<NDcsBinaryTrace_Language>())
{
    mEvenUnpack[1] = &EvenUnpack1Nibble;
    mEvenUnpack[2] = &EvenUnpack2Nibble;
    mEvenUnpack[4] = &EvenUnpack4Nibble;
    mOddUnpack[1] = &OddUnpack1Nibble;
    mOddUnpack[2] = &OddUnpack2Nibble;
    mOddUnpack[4] = &OddUnpack4Nibble;
}

// The position stays on the same byte because its low nibble is still unread; Unpack flips the
// parity so that an odd reader takes it next.
NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack1Nibble(const unsigned char* p)
{
    return {SignExtendNibble(p[0] >> 4), p};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack2Nibble(const unsigned char* p)
{
    return {SignExtendByte(p[0]), p + 1};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::EvenUnpack4Nibble(const unsigned char* p)
{
    return {static_cast<uint16_t>(p[0] | (p[1] << 8)), p + 2};
}

NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack1Nibble(const unsigned char* p)
{
    return {SignExtendNibble(p[0] & 0xF), p + 1};
}

// From 12 A0 this gives 2A. The next read starts in the second byte, again at its low nibble, so
// the parity does not change.
NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack2Nibble(const unsigned char* p)
{
    return {SignExtendByte(((p[0] & 0xF) << 4) | (p[1] >> 4)), p + 1};
}

// Touches three bytes, the most of all the readers: 12 C0 10 holds the low byte 2C and the high
// byte 01, together 300.
NDcsBinaryTrace::NUnpackResultStruct NDcsBinaryTrace::OddUnpack4Nibble(const unsigned char* p)
{
    const unsigned low = ((p[0] & 0xF) << 4) | (p[1] >> 4);
    const unsigned high = ((p[1] & 0xF) << 4) | (p[2] >> 4);
    return {static_cast<uint16_t>(low | (high << 8)), p + 2};
}

bool NDcsBinaryTrace::IsEscaped(unsigned char byte)
{
    for (const unsigned char escaped : ESCAPED_BYTES) {
        if (byte == escaped) {
            return true;
        }
    }
    return false;
}

std::string NDcsBinaryTrace::Escape(const std::string& packed)
{
    std::string escaped;
    // An estimate only; the string grows when more bytes need escaping.
    escaped.reserve(packed.size() + packed.size() / 8 + 1);
    for (const char c : packed) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsEscaped(byte)) {
            escaped.push_back(static_cast<char>(ESC));
            // 1D travels as 1B 9D.
            escaped.push_back(static_cast<char>(byte | 0x80));
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string NDcsBinaryTrace::Unescape(const std::string& escaped)
{
    std::string bytes;
    bytes.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        // Escape leaves no raw CR or LF, so one here ends the record.
        if (byte == '\r' || byte == '\n') {
            break;
        }
        if (byte == ESC) {
            // An ESC with nothing behind it is dropped.
            if (++i == escaped.size()) {
                break;
            }
            bytes.push_back(static_cast<char>(static_cast<unsigned char>(escaped[i]) & 0x7F));
        } else {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    return bytes;
}

std::string NDcsBinaryTrace::ConvertToBinaryData(const std::vector<short>& values, int format)
{
    const std::string count = std::to_string(values.size());
    std::string packed;
    switch (format) {
    case 2:
        NDcsElement::Echo("Convert Trace Data from Integers to abs binary for " + count);
        packed = PackAbsolute(values);
        break;
    case 3:
        NDcsElement::Echo("Convert Trace Data from Integers to differential binary for " + count);
        packed = PackDifferential(values);
        break;
    // Starts with words, goes to byte differences and then to nibbles that hold the change of the
    // difference, as the values allow. 100, 105, 111 is written as word 0064, word 8000 with byte
    // 05 for the difference 5, then byte 80 with nibble 1, as 6 - 5 = 1: the bytes 64 00 00 80 05
    // 80 10.
    case 4: {
        NDcsElement::Echo("Convert Trace Data from Integers to packed binary for " + count);
        NibbleWriter writer;
        int mode = 16;
        int previousDifference = 0;
        uint16_t previous = 0;
        // The word 8000 tells the reader to switch to byte mode, so it can never be a
        // value written as a word.
        const auto word = [&](uint16_t value) {
            if (value == SWITCH_WORD) {
                NUtils::NWStringVar variables;
                variables.Set("VALUE", static_cast<int>(value));
                throw NUtils::NWException(NUtils::NWStringID(GetClassID(), "ERR_TRACE_VALUE_NOT_PACKABLE"), variables);
            }
            writer.Word(value);
        };
        for (size_t i = 0; i < values.size(); ++i) {
            const auto value = static_cast<uint16_t>(values[i]);
            // Wrapped to 16 bits like the reader's sums. The first value counts as its own
            // difference, which ExtractPackedBinaryData mirrors.
            const int difference =
                i == 0 ? static_cast<int16_t>(value) : static_cast<int16_t>(static_cast<uint16_t>(value - previous));
            const int second = static_cast<int16_t>(static_cast<uint16_t>(difference - previousDifference));
            if (mode == 16) {
                // The first value stays a word, even a small one, so that the differences have a
                // base.
                if (i > 0 && FitsByte(difference)) {
                    writer.Word(SWITCH_WORD);
                    writer.Byte(static_cast<unsigned>(difference));
                    mode = 8;
                } else {
                    word(value);
                }
            } else if (mode == 8) {
                if (FitsByte(difference) && FitsNibble(second)) {
                    writer.Byte(0x80);
                    writer.Nibble(static_cast<unsigned>(second));
                    mode = 4;
                } else if (FitsByte(difference)) {
                    writer.Byte(static_cast<unsigned>(difference));
                } else {
                    writer.Byte(0x81);
                    word(value);
                    mode = 16;
                }
            } else if (FitsNibble(second)) {
                writer.Nibble(static_cast<unsigned>(second));
            } else {
                // Nibble mode has no direct way to words: nibble 8 leads to byte mode, and byte 81
                // from there to words.
                writer.Nibble(0x8);
                if (FitsByte(difference)) {
                    writer.Byte(static_cast<unsigned>(difference));
                    mode = 8;
                } else {
                    writer.Byte(0x81);
                    word(value);
                    mode = 16;
                }
            }
            // Updated in every mode, as the reader does; otherwise the first difference after a
            // switch would have the wrong base.
            previousDifference = difference;
            previous = value;
        }
        packed = writer.Bytes();
        break;
    }
    default: throw NUtils::NWException(this, "ERR_TRACE_FORMAT");
    }
    NDcsElement::Echo("nbr_bytes_packed from omapackdata = " + std::to_string(packed.size()) +
                      " now add escape where needed");
    std::string escaped = Escape(packed);
    NDcsElement::Echo("Converted trace data into binary data of length = " + std::to_string(escaped.size()));
    if (format == 4) {
        // strlen stops at the first zero byte, which packed data may well hold, so this can be
        // less than the length echoed above.
        NDcsElement::Echo("strlen(Dst) = " + std::to_string(std::strlen(escaped.c_str())));
    }
    return escaped;
}

// Picks the reader by width and by the nibble the position stands on. An odd width moves the next
// read to the other half of a byte, an even one keeps the parity.
uint16_t NDcsBinaryTrace::Unpack(int width)
{
    const auto& table = mOddPosition ? mOddUnpack : mEvenUnpack;
    uint16_t value = 0;
    if (width > 0 && width < static_cast<int>(table.size()) && table[static_cast<size_t>(width)] != nullptr) {
        const NUnpackResultStruct result = table[static_cast<size_t>(width)](mCurrent);
        value = result.mValue;
        // Past the data the readers keep reading the zero padding.
        mCurrent = result.mNext > mEnd ? mEnd : result.mNext;
    }
    if (width % 2 != 0) {
        mOddPosition = !mOddPosition;
    }
    return value;
}

void NDcsBinaryTrace::ExtractPackedBinaryData(std::vector<double>* values, const unsigned char* data, size_t length,
                                              int count)
{
    // A copy with zeros behind it, so that a reader standing at mEnd may look at three bytes
    // without leaving the buffer.
    std::vector<unsigned char> buffer(data, data + length);
    buffer.resize(length + READ_PADDING, 0);
    mCurrent = buffer.data();
    mEnd = buffer.data() + length;
    mOddPosition = false;

    int mode = 16;
    int difference = 0;
    uint16_t previous = 0;
    for (int n = 0; n < count; ++n) {
        uint16_t value = 0;
        bool decoded = false;
        // A switch code yields no value, so the loop goes on in the new mode. Once the data is
        // used up it still ends, because the zero padding holds no switch code in any mode.
        while (!decoded) {
            if (mode == 16) {
                const uint16_t word = Unpack(4);
                if (word == SWITCH_WORD) {
                    mode = 8;
                    continue;
                }
                value = word;
                // Kept up to date in word mode too, since nibble mode adds to the last difference.
                difference =
                    n == 0 ? static_cast<int16_t>(word) : static_cast<int16_t>(static_cast<uint16_t>(word - previous));
                decoded = true;
            } else if (mode == 8) {
                const int byte = static_cast<int16_t>(Unpack(2));
                if (byte == SWITCH_TO_NIBBLES) {
                    mode = 4;
                } else if (byte == SWITCH_TO_WORDS) {
                    mode = 16;
                } else {
                    value = n == 0 ? static_cast<uint16_t>(byte) : static_cast<uint16_t>(previous + byte);
                    difference = byte;
                    decoded = true;
                }
            } else {
                const int nibble = static_cast<int16_t>(Unpack(1));
                if (nibble == SWITCH_TO_BYTES) {
                    mode = 8;
                    continue;
                }
                // With previous 105 and difference 5, nibble 1 makes the difference 6 and the
                // value 111.
                difference = static_cast<int16_t>(static_cast<uint16_t>(difference + nibble));
                value = static_cast<uint16_t>(previous + difference);
                decoded = true;
            }
        }
        (*values)[static_cast<size_t>(n)] = value;
        previous = value;
    }
    // The buffer dies with this call, so the position must not outlive it.
    mCurrent = nullptr;
    mEnd = nullptr;
}

// Values come back unsigned: a short of -1 that was packed reads as 65535. The result has count
// elements however short the record is.
std::vector<uint16_t> NDcsBinaryTrace::ConvertFromBinaryData(const std::string& escaped, int format, int count)
{
    std::vector<uint16_t> result;
    if (count <= 0 || format < 2 || format > 4) {
        return result;
    }
    const std::string bytes = Unescape(escaped);
    // Stands in for a length check: bytes beyond the end read as 0.
    const auto byteAt = [&bytes](size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U;
    };
    result.assign(static_cast<size_t>(count), 0);
    if (format == 2) {
        for (size_t i = 0; i < result.size(); ++i) {
            result[i] = static_cast<uint16_t>(byteAt(2 * i) | (byteAt(2 * i + 1) << 8));
        }
    } else if (format == 3) {
        size_t at = 0;
        const auto word = [&]() {
            const auto value = static_cast<uint16_t>(byteAt(at) | (byteAt(at + 1) << 8));
            at += 2;
            return value;
        };
        result[0] = word();
        for (size_t i = 1; i < result.size(); ++i) {
            // 80 announces a whole word, any other byte is a signed difference: after 300, FB
            // gives 295. Past the end the difference is 0, which repeats the last value.
            const unsigned byte = byteAt(at++);
            result[i] = byte == 0x80
                            ? word()
                            : static_cast<uint16_t>(result[i - 1] + static_cast<int8_t>(static_cast<uint8_t>(byte)));
        }
    } else {
        std::vector<double> values(static_cast<size_t>(count), 0.0);
        ExtractPackedBinaryData(&values, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), count);
        for (size_t i = 0; i < result.size(); ++i) {
            result[i] = static_cast<uint16_t>(values[i]);
        }
    }
    return result;
}
