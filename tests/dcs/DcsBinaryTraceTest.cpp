/*
 * Checks a codec that turns 16-bit trace values into the bytes of formats 2, 3 and 4 and back.
 * Most tests keep a trace as unsigned words, hand it to the encoder as shorts, and expect the
 * decoder to return the same words when told how many to read. Fixed vectors pin the exact bytes,
 * while round trips cover extremes and mixed steps. The escape layer and the nibble readers are
 * static and are also tested by themselves.
 */
#include "DcsTestSupport.h"
#include "dcs/NDcsBinaryTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// The range constructor takes the length from the iterators, so zero bytes inside the data
// survive.
std::string BytesOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Keeps each word's bit pattern: 65535 goes in as -1 and must come back as 65535.
std::vector<short> ShortsOf(const Words& words)
{
    return std::vector<short>(words.begin(), words.end());
}

struct CodecFixture : DcsTest::Fixture {
    NDcsBinaryTrace codec;
};

} // namespace

TEST_F(CodecFixture, EncodesTheKnownVectors)
{
    // In the format 4 vector, E8 03 is the word 1000 and 00 80 switches to byte steps. 01 then
    // gives 1001, 80 switches on to nibbles, and the two zero nibbles of 00 leave the step at 1,
    // giving 1002 and 1003.
    const struct {
        Words values;
        int format;
        Bytes bytes;
    } cases[] = {
        {{1000, 1001}, 2, {0xE8, 0x03, 0xE9, 0x03}},
        {{1000, 1001, 1500}, 3, {0xE8, 0x03, 0x01, 0x80, 0xDC, 0x05}},
        {{1000, 1001, 1002, 1003}, 4, {0xE8, 0x03, 0x00, 0x80, 0x01, 0x80, 0x00}},
        // A packed 0D travels as 1B 8D; 00 travels as it is.
        {{0x000D}, 2, {0x1B, 0x8D, 0x00}},
        {{}, 2, {}},
        {{}, 3, {}},
        {{}, 4, {}},
        // Format 3: a difference beyond a byte goes as 80 and the word.
        {{0, 127, 0, 200}, 3, {0x00, 0x00, 0x7F, 0x81, 0x80, 0xC8, 0x00}},
    };
    // The encoded bytes carry no count, so the decoder has to be given the number of values.
    for (const auto& c : cases) {
        EXPECT_EQ(codec.ConvertToBinaryData(ShortsOf(c.values), c.format), BytesOf(c.bytes)) << c.format;
        EXPECT_EQ(codec.ConvertFromBinaryData(BytesOf(c.bytes), c.format, static_cast<int>(c.values.size())), c.values)
            << c.format;
    }
}

// Format 3 at the edges of a byte step. The byte 80 announces a word, so a step of
// -128 cannot be a byte: it and 128 go as 80 and the word, -127 and 127 as one byte.
TEST_F(CodecFixture, DifferentialFormatAtItsStepBoundaries)
{
    // From 1000, a step of -128 reaches 872, or 0368, sent as 80 68 03; -127 is the single byte
    // 81.
    const struct {
        int step;
        Bytes bytes;
    } cases[] = {
        {-128, {0xE8, 0x03, 0x80, 0x68, 0x03}},
        {-127, {0xE8, 0x03, 0x81}},
        {127, {0xE8, 0x03, 0x7F}},
        {128, {0xE8, 0x03, 0x80, 0x68, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const Words values = {1000, static_cast<uint16_t>(1000 + c.step)};
        const std::string encoded = codec.ConvertToBinaryData(ShortsOf(values), 3);
        EXPECT_EQ(encoded, BytesOf(c.bytes));
        EXPECT_EQ(codec.ConvertFromBinaryData(encoded, 3, 2), values);
    }
    // The same steps one after another, and from the smallest and largest words.
    const Words run = {1000, 872, 745, 872, 1000, 0x8000, 0x7FFF, 0x7F80, 0x8000, 0xFFFF, 0x0000, 0xFF80};
    // Taken as shorts, 8000 to 7FFF jumps from -32768 to 32767, and FFFF to 0000 is a step of 1,
    // so differences across the sign change are covered too. The count 12 must match the length of
    // the run.
    EXPECT_EQ(codec.ConvertFromBinaryData(codec.ConvertToBinaryData(ShortsOf(run), 3), 3, 12), run);
}

TEST_F(CodecFixture, EveryEscapedByteTravelsEscaped)
{
    const Bytes escaped = {0x06, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const bool inTable = std::find(escaped.begin(), escaped.end(), byte) != escaped.end();
        EXPECT_EQ(NDcsBinaryTrace::IsEscaped(byte), inTable) << b;
        const std::string packed(1, static_cast<char>(byte));
        // 1B is in the table itself and goes as 1B 9B. A plain 9B is not in it and travels
        // unchanged, so only a preceding 1B marks a byte as escaped.
        const std::string expected = inTable ? BytesOf({0x1B, static_cast<unsigned char>(byte | 0x80)}) : packed;
        EXPECT_EQ(NDcsBinaryTrace::Escape(packed), expected) << b;
        EXPECT_EQ(NDcsBinaryTrace::Unescape(expected), packed) << b;
    }
    // A raw line end ends the value; a lone escape at the end is dropped.
    EXPECT_EQ(NDcsBinaryTrace::Unescape(BytesOf({'a', 0x0D, 'b'})), "a");
    EXPECT_EQ(NDcsBinaryTrace::Unescape(BytesOf({'a', 0x0A, 'b'})), "a");
    EXPECT_EQ(NDcsBinaryTrace::Unescape(BytesOf({'a', 0x1B})), "a");
}

TEST_F(CodecFixture, AllFormatsRoundTripTracesAndExtremes)
{
    // The fixed seed gives the same traces on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<Words> traces = {
        {0, 65535, 1, 65534, 0x8000, 0x7FFF, 0x8001, 0},
        {0x0D0A, 0x1B1B, 0x1C1D, 0x1E06, 0x3B2C, 0x2020, 0x0000, 0x00FF},
        Words(50, 2500),
    };
    Words smooth;
    Words rough;
    for (int i = 0; i < 1000; ++i) {
        // The sine moves by less than 4 between samples and the noise adds 0 to 2, so this trace
        // exercises small steps. The rough one below jumps over the whole 16-bit range.
        smooth.push_back(static_cast<uint16_t>(2500 + 300 * std::sin(i * 0.0125) + (random() % 3)));
        rough.push_back(static_cast<uint16_t>(random()));
    }
    traces.push_back(smooth);
    traces.push_back(rough);
    for (int format = 2; format <= 4; ++format) {
        for (const Words& trace : traces) {
            // Format 4 reserves the word 8000 as its switch to bytes. The first trace reaches that
            // value by a jump too large for a byte, which the encoder refuses, and the random
            // trace might contain it as well.
            if (format == 4 && std::find(trace.begin(), trace.end(), 0x8000) != trace.end()) {
                continue;
            }
            const std::string bytes = codec.ConvertToBinaryData(ShortsOf(trace), format);
            for (const char c : bytes) {
                // 1B is allowed in the output because it introduces each escaped pair; the other
                // table bytes must not appear raw.
                EXPECT_FALSE(NDcsBinaryTrace::IsEscaped(static_cast<unsigned char>(c)) && c != 0x1B);
            }
            EXPECT_EQ(codec.ConvertFromBinaryData(bytes, format, static_cast<int>(trace.size())), trace) << format;
        }
    }
}

TEST_F(CodecFixture, AbsoluteFormatReadsTheWord8000AsAValue)
{
    // 327.68 degrees: in format 2 it is a value like any other, not a mode switch.
    const Words values = {100, 0x8000, 200, 300};
    // The bytes are 64 00 00 80 C8 00 2C 01, with 00 80 standing for the value itself.
    const std::string bytes = codec.ConvertToBinaryData(ShortsOf(values), 2);
    EXPECT_EQ(codec.ConvertFromBinaryData(bytes, 2, 4), values);
}

TEST_F(CodecFixture, PackedFormatRefusesAValueItCannotCarry)
{
    // 8000 is reachable as a difference...
    EXPECT_EQ(codec.ConvertFromBinaryData(codec.ConvertToBinaryData(ShortsOf({0x7FF0, 0x8000}), 4), 4, 2),
              (Words{0x7FF0, 0x8000}));
    // ...but never as a word, which the reader takes as the switch to bytes.
    for (const Words& values : {Words{0x8000}, Words{0, 0x8000}, Words{0, 1, 2, 0x8000}}) {
        // As a first value 8000 has no predecessor to differ from, and from 0 or 2 the step is too
        // large for a byte. From 7FF0 above, the step is only 16.
        EXPECT_DCS_ERROR(codec.ConvertToBinaryData(ShortsOf(values), 4), "ERR_TRACE_VALUE_NOT_PACKABLE");
    }
}

TEST_F(CodecFixture, UnknownFormatIsRefused)
{
    for (const int format : {0, 1, 5, -1}) {
        try {
            codec.ConvertToBinaryData(ShortsOf({1, 2}), format);
            // Leaves the test at once, so the remaining formats are not tried after a missing
            // exception.
            FAIL() << "no exception for " << format;
        } catch (const NUtils::NWException& error) {
            EXPECT_EQ(error.GetMessage().GetKey(), "ERR_TRACE_FORMAT");
            EXPECT_NE(error.ToString().find("Unable to convert trace data to appropriate format"), std::string::npos);
        }
        // Decoding does not throw for an unknown format: it returns no values at all, not the
        // three zeros that missing data would give.
        EXPECT_TRUE(codec.ConvertFromBinaryData("abc", format, 3).empty());
    }
}

TEST_F(CodecFixture, ShortOrHostileDataReadsZerosAndNeverMore)
{
    for (int format = 2; format <= 4; ++format) {
        EXPECT_EQ(codec.ConvertFromBinaryData("", format, 3), (Words{0, 0, 0})) << format;
        EXPECT_EQ(codec.ConvertFromBinaryData(BytesOf({0xE8}), format, 2).size(), 2U) << format;
    }
    // Endless mode switches run out of data and end in zeros.
    const std::string switches(4000, static_cast<char>(0x80));
    // The 4002 bytes hold 8004 nibbles, fewer than the 10000 values asked for, so the data must
    // run out first.
    EXPECT_EQ(codec.ConvertFromBinaryData(BytesOf({0x00, 0x80}) + switches, 4, 10000).size(), 10000U);
}

TEST(DcsNibbleUnpack, ReadersOfEachWidthAndParity)
{
    const unsigned char nine[] = {0x9C, 0x00, 0x00};
    // Even readers start at the high nibble of the byte, odd ones at the low nibble. A single
    // nibble is sign-extended: 9 becomes FFF9, which is -7 as a short. The next pointer stays on
    // this byte because its low nibble is still unread.
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack1Nibble(nine).mValue, 0xFFF9);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack1Nibble(nine).mNext, nine);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack1Nibble(nine).mValue, 0xFFFC);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack1Nibble(nine).mNext, nine + 1);

    const unsigned char bytes[] = {0x12, 0x34, 0x56};
    // The nibbles 2, 3, 4, 5 form the bytes 23 and 45, low byte first, hence 4523. The next
    // pointer lands on 56, whose low nibble is still unread, so the following read is odd again.
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack4Nibble(bytes).mValue, 0x4523);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack4Nibble(bytes).mNext, bytes + 2);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack4Nibble(bytes).mValue, 0x3412);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack4Nibble(bytes).mNext, bytes + 2);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack2Nibble(bytes).mValue, 0x0012);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack2Nibble(bytes).mNext, bytes + 1);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack2Nibble(bytes).mValue, 0x0023);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack2Nibble(bytes).mNext, bytes + 1);

    const unsigned char negative[] = {0xF8, 0x80, 0x00};
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack2Nibble(negative).mValue, 0xFFF8);
    // The low nibble of F8 and the high nibble of 80 join to 88, which is negative as a byte and
    // extends to FF88.
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack2Nibble(negative).mValue, 0xFF88);
    EXPECT_EQ(NDcsBinaryTrace::EvenUnpack1Nibble(negative).mValue, 0xFFFF);
    EXPECT_EQ(NDcsBinaryTrace::OddUnpack1Nibble(negative).mValue, 0xFFF8);
}
