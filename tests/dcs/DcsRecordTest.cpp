/*
 * Checks single DCS records without a packet around them. A text line is decoded into a label and
 * a list of values, and ToString builds the line again, either from the values or from text kept
 * unchanged. The chiral and non-chiral records go the other way, filling themselves from
 * parameters through Parse. Decoding adds to a record's state instead of replacing it, so most
 * tests build a new record for each line. The last test pins the number formatting helper.
 */
#include "dcs/DCS2STR.h"
#include "dcs/NDcsRecord.h"
#include "dcs/NDcsRecordChiral.h"
#include "dcs/NDcsRecordNonChiral.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "params/NUIStringParam.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the values as plain strings so that a whole record can be compared at once; a record
// without values gives an empty vector.
std::vector<std::string> ValuesOf(const NDcsRecord& record)
{
    std::vector<std::string> values;
    for (int i = 0; i < record.GetNumValues(); ++i) {
        values.push_back(record.GetValue(i)->Get());
    }
    return values;
}

} // namespace

TEST(DcsRecord, LineSyntaxInBothDirections)
{
    // Only the first "=" divides label from values, so "JOB=A=B" holds the one value "A=B". Comma
    // and semicolon both separate, but writing uses semicolons. Empty values in the middle are
    // kept, while "X=x;;" ends up with the same two values as "X=x;". Without "=" there is a label
    // and no values, and an empty label writes an empty line even if a value was read.
    const struct {
        const char* line;
        const char* label;
        std::vector<std::string> values;
        const char* written;
    } cases[] = {
        {"JOB=123", "JOB", {"123"}, "JOB=123"},
        {"  crc = 5  ", "CRC", {"5"}, "CRC=5"},
        {"JOB=A=B", "JOB", {"A=B"}, "JOB=A=B"},
        {"X=1;2", "X", {"1", "2"}, "X=1;2"},
        {"X=1,2;3", "X", {"1", "2", "3"}, "X=1;2;3"},
        {"X=;x", "X", {"", "x"}, "X=;x"},
        {"X=x;", "X", {"x", ""}, "X=x;"},
        {"X=x;;", "X", {"x", ""}, "X=x;"},
        {"X=", "X", {""}, "X="},
        {"X=;;", "X", {"", ""}, "X=;"},
        {"X", "X", {}, "X="},
        {"=5", "", {"5"}, ""},
        {"X=?", "X", {"?"}, "X=?"},
        {"x=1,,2", "X", {"1", "", "2"}, "X=1;;2"},
        {"X = 1 ; 2 , 3 ", "X", {"1", "2", "3"}, "X=1;2;3"},
        // A text-format trace reads and writes the same way.
        {"A=1,2;3", "A", {"1", "2", "3"}, "A=1;2;3"},
    };
    for (const auto& c : cases) {
        const NDcsRecord record(c.line);
        EXPECT_EQ(record.GetLabel().Get(), c.label) << c.line;
        EXPECT_EQ(ValuesOf(record), c.values) << c.line;
        EXPECT_EQ(record.ToString(), c.written) << c.line;
    }
    // The source line is stored only if it contains "=".
    EXPECT_EQ(NDcsRecord("X").mRecordLine, "");
    EXPECT_EQ(NDcsRecord("X=1").mRecordLine, "X=1");
}

TEST(DcsRecord, FreeTextKeepsItsSeparatorsOnTheWire)
{
    // An operator's remark with a comma, a host's job number with a stray ";".
    const struct {
        // The written form and the free text can differ: "JOB=123;" goes out with its semicolon,
        // but the free text is "123". For a label that is not free text, such as LNAM, both come
        // from the joined values, so "a,b" turns into "a;b".
        const char* line;
        const char* written;
        const char* freeText;
    } cases[] = {
        {"REM=Hello, world", "REM=Hello, world", "Hello, world"},
        {"REM=a;b", "REM=a;b", "a;b"},
        {"JOB=123;", "JOB=123;", "123"},
        {"DO = B ", "DO=B", "B"},
        {"STATUS=1;\"JOB NOT FOUND\"", "STATUS=1;\"JOB NOT FOUND\"", "1;\"JOB NOT FOUND\""},
        // Other labels are joined as always.
        {"LNAM=a,b", "LNAM=a;b", "a;b"},
    };
    for (const auto& c : cases) {
        const NDcsRecord record(c.line);
        EXPECT_EQ(record.ToString(), c.written) << c.line;
        EXPECT_EQ(record.GetFreeText(), c.freeText) << c.line;
    }
    NDcsRecord remark("REM=a,b");
    // A second decode gives up the unchanged text: the comma is lost and the values a, b and c are
    // joined with semicolons.
    remark.DecodeLine("REM=c");
    EXPECT_EQ(remark.ToString(), "REM=a;b;c");
}

TEST(DcsRecord, EncodedTraceValueTravelsByteForByte)
{
    // The explicit length of 9 is needed because the text contains a zero byte, where a plain C
    // string would end. Separators, an equals sign and outer spaces are included since ordinary
    // decoding would split or trim at them.
    const std::string bytes = std::string(" \x01;, =\x00\x80 ", 9);
    const NDcsRecord record("R=" + bytes);
    EXPECT_TRUE(record.KeepsValueText());
    EXPECT_EQ(record.GetValueText(), bytes);
    EXPECT_EQ(record.ToString(), "R=" + bytes);
    // A text-format trace is written joined, like any record.
    const NDcsRecord text("R=2500, 2498 ");
    EXPECT_FALSE(text.KeepsValueText());
    EXPECT_EQ(text.ToString(), "R=2500;2498");
}

TEST(DcsRecord, DecodingAgainAppendsValues)
{
    NDcsRecord record("A=1;2");
    record.DecodeLine("A=1;2");
    EXPECT_EQ(ValuesOf(record), (std::vector<std::string>{"1", "2", "1", "2"}));
    EXPECT_EQ(record.mRecordLine, "A=1;2");
    // On a record that already has a label, text without "=" counts as a value: A stays and the
    // four values become five. In a new record the same kind of text would be the label.
    record.DecodeLine("3");
    EXPECT_EQ(record.GetLabel().Get(), "A");
    EXPECT_EQ(record.GetNumValues(), 5);
}

TEST(DcsRecord, ValuePresenceAndIndexErrors)
{
    // Two values, one empty and one "?". HasValue is false for both, and for an index out of range
    // it returns false where GetValue throws.
    const NDcsRecord record("R=;?");
    EXPECT_FALSE(record.HasValue(0));
    EXPECT_FALSE(record.HasValue(1));
    EXPECT_FALSE(record.HasValue(2));
    EXPECT_FALSE(record.HasValue(-1));
    EXPECT_EQ(record.GetValue(1)->Get(), "?");
    // Index 2 equals the number of values, the first one past the end.
    EXPECT_THROW(record.GetValue(2), NUtils::NWException);
    EXPECT_THROW(record.GetValue(-1), NUtils::NWException);
    // The throw itself is proved above; this block looks at the message id and the text.
    try {
        record.GetValue(2);
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetMessage().GetId().ToString(), "NDcs_NDcsRecord_ERR_INVALID_INDEX");
        EXPECT_NE(error.ToString().find("Index out of range."), std::string::npos);
    }
}

TEST(DcsRecord, CopyKeepsLabelValuesAndLine)
{
    const NDcsRecord source("REM=a, b");
    const NDcsRecord copy(source);
    EXPECT_EQ(copy.GetLabel().Get(), "REM");
    EXPECT_EQ(ValuesOf(copy), ValuesOf(source));
    EXPECT_EQ(copy.mRecordLine, "REM=a, b");
    // The comma and the space show that the kept text is copied too; joining the copied values
    // would give "REM=a;b".
    EXPECT_EQ(copy.ToString(), "REM=a, b");
}

TEST(DcsRecordChiral, FormatRecord)
{
    // One record serves all rows: FormatRecord gets both sides as arguments, and the flag is set
    // again before each call.
    NDcsRecordChiral record("L");
    // The flag allows one shared value only if both sides are equal, so "1" and "2" still give
    // "L=1;2". A single empty side keeps its place by the semicolon, but two empty sides under the
    // flag give no line at all, not even the label.
    const struct {
        bool single;
        const char* right;
        const char* left;
        const char* line;
    } cases[] = {
        {true, "1", "1", "L=1"},   {false, "1", "1", "L=1;1"}, {true, "", "", ""},
        {true, "1", "2", "L=1;2"}, {true, "", "2", "L=;2"},    {true, "1", "", "L=1;"},
    };
    for (const auto& c : cases) {
        record.mSingleValueForBoth = c.single;
        EXPECT_EQ(record.FormatRecord(c.right, c.left), c.line) << c.right << "|" << c.left;
    }
}

TEST(DcsRecordChiral, ParseWritesSidesFromParameters)
{
    NDoubleParam right;
    NDoubleParam left;
    right.Init(4.0, 0.0, 20.0, "R");
    left.Init(4.0, 0.0, 20.0, "L");

    NDcsRecordChiral single("FCRV");
    // Has to be set before Parse, which builds the line and the values in one go.
    single.mSingleValueForBoth = true;
    single.Parse("FCRV", &right, &left);
    EXPECT_EQ(single.ToString(), "FCRV=4.000000");
    EXPECT_EQ(single.mRecordLine, "FCRV=4.000000");

    left.SetValue(5.25);
    NDcsRecordChiral pair("FCRV");
    pair.mSingleValueForBoth = true;
    pair.Parse("FCRV", &right, &left);
    EXPECT_EQ(pair.ToString(), "FCRV=4.000000;5.250000");

    NDcsRecordChiral rightOnly("SPH");
    // A null left parameter becomes an empty second value, so the 4.0 cannot be taken for a value
    // meant for both eyes.
    rightOnly.Parse("SPH", &right, nullptr);
    EXPECT_EQ(rightOnly.ToString(), "SPH=4.000000;");
    EXPECT_EQ(ValuesOf(rightOnly), (std::vector<std::string>{"4.000000", ""}));
}

TEST(DcsRecordChiral, TextSidesCannotShiftOrBreakTheLine)
{
    NUIStringParam right;
    NUIStringParam left;
    right.Init("", "R");
    left.Init("", "L");
    // Each separator and control character becomes a space. The comma, the space after it, CR and
    // LF make the four spaces before FS, and the space from the final \x1C is trimmed.
    right.SetValue("Hoya; Inc, \r\nFS\x1C");
    left.SetValue("Zeiss");
    NDcsRecordChiral record("LMFR");
    record.Parse("LMFR", &right, &left);
    EXPECT_EQ(record.ToString(), "LMFR=Hoya  Inc    FS;Zeiss");
    // A semicolon left in the right text would make three values and push the left one out of its
    // place.
    EXPECT_EQ(record.GetNumValues(), 2);
}

TEST(DcsRecordNonChiral, ParseWritesFlagsAsDigitsAndTextsClean)
{
    NBoolParam flag;
    flag.Init(true, "Polish");
    NDcsRecordNonChiral polish("POLISH");
    polish.Parse(&flag);
    EXPECT_EQ(polish.ToString(), "POLISH=1");

    NIntParam size;
    size.Init(52, 0, 100, "EyeSize");
    NDcsRecordNonChiral eyeSize("EYESIZ");
    eyeSize.Parse(&size);
    EXPECT_EQ(eyeSize.ToString(), "EYESIZ=52");

    NStringParam remark;
    remark.Init("", "Remarks");
    // REM is free text, so comma and semicolon stay, but CR and LF become spaces. That keeps
    // "JOB=999" inside the remark instead of starting a record of its own.
    remark.SetValue("two, parts; and\r\nJOB=999\x1D");
    NDcsRecordNonChiral rem("REM");
    rem.Parse(&remark);
    EXPECT_EQ(rem.ToString(), "REM=two, parts; and  JOB=999");
    // The stored line still ends with the space that replaced \x1D; ToString trims it.
    EXPECT_EQ(rem.mRecordLine, "REM=two, parts; and  JOB=999 ");
}

TEST(Dcs2Str, NumberTexts)
{
    EXPECT_EQ(DCS2STR<int>(-42), "-42");
    // Above the range of a signed 32-bit int, so a conversion through int would show up as a wrong
    // number.
    EXPECT_EQ(DCS2STR<unsigned int>(4000000000U), "4000000000");
    // Doubles get six significant digits, without trailing zeros and with an exponent for very
    // large or small values, so 52.345678 becomes 52.3457. The chiral records above write six
    // decimals instead, as in "4.000000".
    EXPECT_EQ(DCS2STR<double>(1234567.0), "1.23457e+06");
    EXPECT_EQ(DCS2STR<double>(0.00001), "1e-05");
    EXPECT_EQ(DCS2STR<double>(0.5), "0.5");
    EXPECT_EQ(DCS2STR<double>(10.0), "10");
    EXPECT_EQ(DCS2STR<double>(52.345678), "52.3457");
}
