/*
 * Pins down how text is trimmed, split, read as typed values and compared as labels. The tables
 * pair an input with its exact result, and a failure in them prints the input. Malformed numbers
 * read as zero or as their leading part, not as an error.
 */
#include "dcs/NDcsElement.h"
#include "dcs/NDcsFieldValue.h"
#include "dcs/NDcsLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Pieces = std::vector<std::string>;

TEST(DcsElement, TrimRemovesBlanksOnlyAtBothEnds)
{
    EXPECT_EQ(NDcsElement::Trim("  R  "), "R");
    EXPECT_EQ(NDcsElement::Trim("\tR\t"), "\tR\t");
    EXPECT_EQ(NDcsElement::Trim("   "), "");
    EXPECT_EQ(NDcsElement::Trim(""), "");
    EXPECT_EQ(NDcsElement::Trim(" a b "), "a b");
}

TEST(DcsElement, SplitKeepsEmptyPiecesOnlyForTheSemicolon)
{
    // With the semicolon an empty text gives two empty pieces, while "a;;" gives two pieces and
    // not three. Commas and line ends in a row leave no empty piece between them.
    const struct {
        const char* text;
        const char* delimiters;
        Pieces pieces;
    } cases[] = {
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a;", ";", {"a", ""}},
        {"a;;", ";", {"a", ""}},
        {";a", ";", {"", "a"}},
        {"", ";", {"", ""}},
        {" a;b ", ";", {"a", "b"}},
        {"a,,b", ",", {"a", "b"}},
        {"a\r\n\r\nb\n", "\r\n", {"a", "b"}},
        {"", "\r\n", {}},
    };
    for (const auto& c : cases) {
        // The old entry shows that Split replaces the contents of the vector instead of appending
        // to them.
        Pieces pieces{"left over"};
        EXPECT_EQ(NDcsElement::Split(c.text, c.delimiters, &pieces), c.pieces.size()) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(DcsFieldValue, TypedReaders)
{
    // GetInt needs the whole text to be an integer and clamps it to the int range, so "12a" gives
    // 0. GetFloat takes the longest leading number, so "-.5e1x" gives -5 and "1e" gives 1. GetChar
    // wants a single character, but a lone digit or plus sign gives 0. The lowest int is written
    // as a subtraction because 2147483648 does not fit an int.
    const struct {
        const char* text;
        int integer;
        double decimal;
        char character;
    } cases[] = {
        {"+12", 12, 12.0, 0},
        {"-7", -7, -7.0, 0},
        {"1.5", 0, 1.5, 0},
        {"12a", 0, 12.0, 0},
        {"+", 0, 0.0, 0},
        {"", 0, 0.0, 0},
        {"?", 0, 0.0, '?'},
        {"R", 0, 0.0, 'R'},
        {"RL", 0, 0.0, 0},
        {"1", 1, 1.0, 0},
        {"12.5mm", 0, 12.5, 0},
        {" 42 ", 42, 42.0, 0},
        {"-.5e1x", 0, -5.0, 0},
        {"1e", 0, 1.0, 0},
        {"99999999999", 2147483647, 99999999999.0, 0},
        {"-99999999999", -2147483647 - 1, -99999999999.0, 0},
        // Not decimal numbers, whatever the C library would make of them.
        {"nan", 0, 0.0, 0},
        {"inf", 0, 0.0, 0},
        {"0x10", 0, 0.0, 0},
    };
    for (const auto& c : cases) {
        const NDcsFieldValue value(c.text);
        EXPECT_EQ(value.GetInt(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(value.GetFloat(), c.decimal) << c.text;
        EXPECT_EQ(value.GetChar(), c.character) << c.text;
    }
}

TEST(DcsFieldValue, PresenceAndRawBytes)
{
    EXPECT_FALSE(NDcsFieldValue("").IsPresent());
    // A question mark between blanks counts as absent, just as empty text does, whereas 0 is a
    // value.
    EXPECT_FALSE(NDcsFieldValue(" ? ").IsPresent());
    EXPECT_TRUE(NDcsFieldValue("0").IsPresent());
    EXPECT_EQ(NDcsFieldValue("  a  ").Get(), "a");
    EXPECT_EQ(NDcsFieldValue::Raw(" a ").Get(), " a ");
}

TEST(DcsLabel, ComparesTrimmedAndUpperCased)
{
    // GetText keeps the label as it was written. Is normalises its argument too, so blanks at the
    // ends and case do not matter on either side.
    const NDcsLabel label(" trcfmt ");
    EXPECT_EQ(label.Get(), "TRCFMT");
    EXPECT_EQ(label.GetText(), " trcfmt ");
    EXPECT_TRUE(label.Is("Trcfmt"));
    EXPECT_TRUE(label.Is(" TRCFMT"));
    EXPECT_FALSE(label.Is("TRCFMT2"));
}
