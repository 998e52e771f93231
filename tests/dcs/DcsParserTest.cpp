/*
 * Checks how a packet moves values between DCS records and parameter objects, in both directions.
 * Reading builds a packet from text lines with PacketOf and calls Parse with four arguments:
 * label, right target, left target and alternative label. Writing calls Parse with three
 * arguments, which appends a record built from the parameters, and LinesOf then lists the record
 * texts in order. The fixture's parameters live for a whole test, so a value set or read by one
 * call is still there for the next.
 */
#include "DcsTestSupport.h"
#include "dcs/NDcsParser.h"
#include "dcs/NDcsRecordLTYPE.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NStringParam.h"

#include <set>

using DcsTest::LinesOf;
using DcsTest::PacketOf;

namespace {

// Right and left targets in three parameter types; the test framework builds a new set for each
// test.
struct ParserFixture : DcsTest::Fixture {
    ParserFixture()
    {
        for (NDoubleParam* param : {&right, &left}) {
            param->Init(0.0, -100.0, 100.0, "Value");
            // Starting at 7.0 rather than the initial 0.0 makes an untouched value recognisable
            // after a read.
            param->SetValue(7.0);
        }
        for (NIntParam* param : {&rightInt, &leftInt}) {
            // The lower limit of -1 matters to the writing test, where -5 has to be out of range.
            param->Init(0, -1, 0x7FFFFFFF, "Type");
        }
        for (NListParam* list : {&rightList, &leftList}) {
            // Id 9 is left out; the position tables below use only ids from this list.
            for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) {
                list->AddItem("Position", "", id);
            }
        }
    }
    NDoubleParam right;
    NDoubleParam left;
    NIntParam rightInt;
    NIntParam leftInt;
    NListParam rightList;
    NListParam leftList;
};

} // namespace

TEST(DcsParser, LabelTableHoldsTheKindsOfEveryLabel)
{
    const auto& table = NDcsParser::LabelTable();
    // An exact count, so adding or removing a label means changing this number too.
    EXPECT_EQ(table.size(), 111U);
    std::set<unsigned> kinds;
    for (const auto& [label, kind] : table) {
        kinds.insert(kind);
        // Keys are stored already normalised: normalising one again must not alter it.
        EXPECT_EQ(label, NDcsLabel::Normalise(label));
    }
    // Kinds 6 and 8 belong to no label; a label given either of them fails here.
    EXPECT_EQ(kinds, (std::set<unsigned>{0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(table.at("FCRV"), 4U);
    EXPECT_EQ(table.at("_SHLFH"), 20U);
    EXPECT_EQ(table.count("SWIDTH"), 0U);
    EXPECT_EQ(NDcsParser::TracerDefRecords(),
              (std::vector<std::string>{"JOB", "STATUS", "DO", "BSIZ", "CIRC", "CSIZ", "DBL", "FCRV", "FTYP", "HBOX",
                                        "TNORM", "VBOX", "ZTILT"}));
}

TEST_F(ParserFixture, ReadingPlainParameterLabels)
{
    // A lone value fills both sides for FCRV, DBL and ETYP, but only the right side for SPH. A
    // missing value or "?" marks the side empty and keeps its old number, so "FCRV=;5" leaves
    // right at 7.0 but empty. The unknown label XYZ changes nothing, while a known label without a
    // record, as in the last row, empties both sides.
    const struct {
        const char* line;
        const char* label;
        double right;
        bool rightEmpty;
        double left;
        bool leftEmpty;
    } cases[] = {
        {"FCRV=4.25", "FCRV", 4.25, false, 4.25, false},  {"FCRV=4.25;5", "FCRV", 4.25, false, 5.0, false},
        {"FCRV=;5", "FCRV", 7.0, true, 5.0, false},       {"FCRV=4.25;", "FCRV", 4.25, false, 7.0, true},
        {"SPH=1.5", "SPH", 1.5, false, 7.0, true},        {"SPH=1.5;?", "SPH", 1.5, false, 7.0, true},
        {"DBL=18.5;20", "DBL", 18.5, false, 18.5, false}, {"DBL=?", "DBL", 7.0, true, 7.0, true},
        {"ETYP=2", "ETYP", 2.0, false, 2.0, false},       {"XYZ=1", "XYZ", 7.0, false, 7.0, false},
        {"JOB=1", "FCRV", 7.0, true, 7.0, true},
    };
    for (const auto& c : cases) {
        for (NDoubleParam* param : {&right, &left}) {
            // SetValue also clears the empty flag, so no row inherits the state of the row before.
            param->SetValue(7.0);
        }
        PacketOf({c.line})->Parse(c.label, &right, &left, "");
        // The field is compared directly because the number kept by an empty side is part of the
        // expectation.
        EXPECT_DOUBLE_EQ(right.mValue, c.right) << c.line;
        EXPECT_EQ(right.IsEmpty(), c.rightEmpty) << c.line;
        EXPECT_EQ(right.IsValid(), !c.rightEmpty) << c.line;
        EXPECT_DOUBLE_EQ(left.mValue, c.left) << c.line;
        EXPECT_EQ(left.IsEmpty(), c.leftEmpty) << c.line;
    }
    // One target and no record: nothing changes.
    right.SetValue(7.0);
    // Compare the last table row: the same missing record does mark the targets empty when both
    // are given.
    PacketOf({"JOB=1"})->Parse("FCRV", &right, nullptr, "");
    EXPECT_FALSE(right.IsEmpty());
    // The alternative label stands in for a missing one.
    PacketOf({"_SHLFM=2;3"})->Parse("SHLFM", &right, &left, "_SHLFM");
    EXPECT_DOUBLE_EQ(right.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(left.GetValue(), 3.0);
}

TEST_F(ParserFixture, WritingPlainParameterLabels)
{
    NDcsPacket packet;
    // Both sides are 7.0 here, so one value is written; once left is 5.25 the same label gives a
    // pair. The second call appends a record and does not replace the first.
    packet.Parse("FCRV", &right, &left);
    left.SetValue(5.25);
    packet.Parse("FCRV", &right, &left);
    packet.Parse("SPH", &right, &left);
    packet.Parse("ETYP", &rightInt, &leftInt);
    // An unknown label adds no record: six calls leave five lines.
    packet.Parse("XYZ", &right, &left);
    // Below the limit of -1, so this side is written as "?" while the left one keeps its 0.
    rightInt.SetValue(-5);
    packet.Parse("LMATTYPE", &rightInt, &leftInt);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"FCRV=7.000000", "FCRV=7.000000;5.250000",
                                                         "SPH=7.000000;5.250000", "ETYP=0", "LMATTYPE=?;0"}));
}

TEST_F(ParserFixture, FreeTextReadsWholeAndCleanOfSpecialCharacters)
{
    NStringParam remark;
    remark.Init("", "Remarks");
    // Comma and semicolon belong to the text here and do not split it into values.
    PacketOf({"REM=Hello, world; again"})->Parse("REM", &remark, nullptr, "");
    EXPECT_EQ(remark.GetValue(), "Hello, world; again");
    // A trailing separator is dropped from the text, even though one inside it is kept.
    PacketOf({"JOB=123;"})->Parse("JOB", &remark, nullptr, "");
    EXPECT_EQ(remark.GetValue(), "123");

    NStringParam maker;
    maker.Init("", "Manufacturer");
    maker.SetValue("A/B:C*\\?\"<>|D");
    // Works on the parameter in place and needs no records in the packet. All nine characters
    // between the letters are deleted, not replaced by spaces.
    NDcsPacket().RemoveSpecialCharacters(&maker);
    EXPECT_EQ(maker.GetValue(), "ABCD");
}

TEST_F(ParserFixture, StatusInBothDirections)
{
    NIntParam status;
    // The upper limit of 2048 is what turns 5000 into "?" further down.
    status.Init(0, 0, 2048, "Status");
    NStringParam message;
    message.Init("", "StatusText");
    PacketOf({"STATUS=0;OK"})->Parse("STATUS", &status, &message, "");
    EXPECT_EQ(status.GetValue(), 0);
    EXPECT_EQ(message.GetValue(), "OK");
    // The message is everything after the first semicolon, so its quotes and comma survive.
    PacketOf({"STATUS=1;\"JOB NOT FOUND\", sorry"})->Parse("STATUS", &status, &message, "");
    EXPECT_EQ(status.GetValue(), 1);
    EXPECT_EQ(message.GetValue(), "\"JOB NOT FOUND\", sorry");

    NDcsPacket packet;
    status.SetValue(0);
    message.SetValue("OK");
    packet.Parse("STATUS", &status, &message);
    status.SetValue(5000);
    // CR and LF each become one space, hence the two spaces in the expected line; a raw line break
    // would end the record early.
    message.SetValue("line\r\nbreak");
    packet.Parse("STATUS", &status, &message);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"STATUS=0;OK", "STATUS=?;line  break"}));
}

TEST_F(ParserFixture, RefractiveIndexDefaultsPerSide)
{
    // Each side falls back to 1.53 by itself. Unlike FCRV, a lone value is not shared: "TIND=1.6"
    // gives 1.6 on the right and 1.53 on the left.
    for (const auto& [line, r, l] : {std::tuple{"TIND=", 1.53, 1.53}, std::tuple{"TIND=1.6", 1.6, 1.53},
                                     std::tuple{"TIND=1.6;1.5", 1.6, 1.5}, std::tuple{"TIND=?;1.5", 1.53, 1.5}}) {
        PacketOf({line})->Parse("TIND", &right, &left, "");
        EXPECT_DOUBLE_EQ(right.GetValue(), r) << line;
        EXPECT_DOUBLE_EQ(left.GetValue(), l) << line;
    }
    NDcsPacket packet;
    right.SetValue(1.6);
    left.SetValue(1.6);
    packet.Parse("TIND", &right, &left);
    // Equal sides are still written as a pair, because a lone value would be read back for the
    // right side only.
    EXPECT_EQ(LinesOf(packet), std::vector<std::string>{"TIND=1.600000;1.600000"});
}

TEST_F(ParserFixture, PositionCodesInBothDirections)
{
    // List ids and wire codes are numbered differently, and the mapping depends on the label: id 6
    // is code 1 and id 1 is code 7 for BEVP, so ids 1 and 7 give "BEVP=7;2". An id without a code
    // for the label becomes "?", and equal codes on both sides collapse into one.
    const struct {
        const char* label;
        int right;
        int left;
        const char* line;
    } written[] = {
        {"BEVP", 6, 6, "BEVP=1"},     {"BEVP", 1, 7, "BEVP=7;2"},   {"BEVP", 5, 10, "BEVP=6;8"},
        {"BEVP", 4, 3, "BEVP=3;4"},   {"BEVP", 2, 0, "BEVP=5;?"},   {"BEVP", 8, 8, "BEVP=?"},
        {"SHLFP", 8, 4, "SHLFP=6;3"}, {"SHLFP", 6, 7, "SHLFP=1;?"}, {"_SHLFP", 1, 1, "_SHLFP=?"},
    };
    for (const auto& c : written) {
        rightList.GoToID(c.right);
        leftList.GoToID(c.left);
        NDcsPacket packet;
        packet.Parse(c.label, &rightList, &leftList);
        EXPECT_EQ(LinesOf(packet), std::vector<std::string>{c.line});
    }
    // The reverse mapping: "BEVP=3;8" selects ids 4 and 10. A lone code sets both lists, but a
    // trailing semicolon leaves left where it was and marks it empty.
    const struct {
        const char* line;
        const char* label;
        int right;
        int left;
        bool leftEmpty;
    } read[] = {
        {"BEVP=3;8", "BEVP", 4, 10, false}, {"BEVP=4", "BEVP", 3, 3, false},   {"BEVP=4;", "BEVP", 3, 1, true},
        {"BEVP=7;1", "BEVP", 1, 6, false},  {"SHLFP=6", "SHLFP", 8, 8, false}, {"SHLFP=2", "SHLFP", 1, 1, false},
        {"BEVP=9;5", "BEVP", 1, 2, false},
    };
    for (const auto& c : read) {
        rightList.GoToID(1);
        leftList.GoToID(1);
        // The "BEVP=4;" row sets this flag, so it is cleared before each read.
        leftList.mEmpty = false;
        PacketOf({c.line})->Parse(c.label, &rightList, &leftList, "");
        EXPECT_EQ(rightList.GetId(), c.right) << c.line;
        EXPECT_EQ(leftList.GetId(), c.left) << c.line;
        EXPECT_EQ(leftList.IsEmpty(), c.leftEmpty) << c.line;
    }
}

TEST_F(ParserFixture, LensTypesInBothDirections)
{
    // The sum holds one number in the low bits, 4 for PR, plus one bit per further word: 0x200 for
    // 60, 0x4000 for FT, 0x100000 for AS and 0x800000 for FF.
    const int progressive = 4 + 0x200 + 0x4000 + 0x100000 + 0x800000;
    EXPECT_EQ(NDcsRecordLTYPE::TypeText(progressive), "PR 60 FT AS FF");
    EXPECT_EQ(NDcsRecordLTYPE::TypeText(1 + 512 + 4096 + 1048576), "SV 60 CT AS");
    EXPECT_EQ(NDcsRecordLTYPE::TypeText(0), "?");
    EXPECT_EQ(NDcsRecordLTYPE::TypeText(0x100), "?");
    // The low bits are a number, not flags: 7 gives the single word NV. Fourteen higher bits are
    // set but only ten words follow, so some bits have no text.
    EXPECT_EQ(NDcsRecordLTYPE::TypeText(0x3FFF000 | 7), "NV CT EX FT RD AS AT FF LT OR SO");

    rightInt.SetValue(progressive);
    leftInt.SetValue(0);
    NDcsPacket packet;
    // Both sides are written even when equal or unknown, giving "?;?" and "SV;SV".
    packet.Parse("LTYPE", &rightInt, &leftInt);
    rightInt.SetValue(0);
    packet.Parse("LTYPE", &rightInt, &leftInt);
    rightInt.SetValue(1);
    leftInt.SetValue(1);
    packet.Parse("LTYP", &rightInt, &leftInt);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"LTYPE=PR 60 FT AS FF;?", "LTYPE=?;?", "LTYP=SV;SV"}));

    PacketOf({"LTYPE=PR 60 FT AS FF;SV"})->Parse("LTYPE", &rightInt, &leftInt, "");
    EXPECT_EQ(rightInt.GetValue(), progressive);
    EXPECT_EQ(leftInt.GetValue(), 1);
    // With or without the semicolon, a lone type applies to the right side only and left becomes
    // empty.
    for (const char* line : {"LTYPE=SV FT;", "LTYPE=SV FT"}) {
        PacketOf({line})->Parse("LTYPE", &rightInt, &leftInt, "");
        EXPECT_EQ(rightInt.GetValue(), 1 + 0x4000) << line;
        EXPECT_TRUE(leftInt.IsEmpty()) << line;
        EXPECT_FALSE(leftInt.IsValid()) << line;
    }
    PacketOf({"LTYP=SV;PR"})->Parse("LTYP", &rightInt, &leftInt, "");
    EXPECT_EQ(rightInt.GetValue(), 1);
    EXPECT_EQ(leftInt.GetValue(), 4);
    // Unrecognised text reads as 0, replacing the 1 from the previous read.
    PacketOf({"LTYPE=nothing"})->Parse("LTYPE", &rightInt, nullptr, "");
    EXPECT_EQ(rightInt.GetValue(), 0);
}
