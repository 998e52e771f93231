/*
 * Checks exceptions that carry a message id, variables and nested causes: the text they give for
 * the log, for the operator and on standard output, plus the key clean-up and marker replacement
 * underneath. NCalibrator loads a small English table into the translator when constructed, and
 * Level and Chain build messages that refer to that table by id. Tests that expect those texts
 * therefore construct an NCalibrator first; without the table a lookup falls back to MSG_ID and
 * the id. The current language is shared state too, so the test that switches it sets English
 * again.
 */
#include "utils/NWException.h"
#include "utils/NWLanguage.h"
#include "utils/NWLanguageDefinition.h"
#include "utils/NWTranslator.h"
#include "utils/NWUtilsException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using NUtils::NWClassID;
using NUtils::NWException;
using NUtils::NWStringID;
using NUtils::NWStringIdVar;
using NUtils::NWStringVar;
using NUtils::NWTranslator;

namespace {

// A small owner with a text table, thrown from as every class of the program does.
class NCalibrator_Language : public NUtils::NWLanguageDefinition {
public:
    NCalibrator_Language() : NWLanguageDefinition("ZDR", "NCalibrator") {}

protected:
    void DefineText() override
    {
        SetText("CAL_FAILED", "Calibration failed on %SIDE%.");
        SetText("CAL_DONE", "Calibration Completed, new values Right %INT_A% Left %INT_B%");
        SetText("LEVEL", "Level %LEVEL%");
    }
};

class NCalibrator : public NUtils::NWLanguage {
public:
    // Constructing an owner is what fills the translator: the table object is gone when the
    // constructor returns, but its texts stay available by id.
    NCalibrator() : NWLanguage(NWClassID("ZDR", "NCalibrator"))
    {
        NCalibrator_Language table;
        table.LoadText();
    }
    // Passing this gives the thrown id its ZDR_NCalibrator prefix; the key alone is just
    // CAL_FAILED.
    [[noreturn]] void Fail() const { throw NUtils::NWUtilsException(this, "CAL_FAILED"); }
};

NWStringIdVar Level(int level)
{
    const NWClassID table("ZDR", "NCalibrator");
    NWStringVar variables;
    variables.Set("LEVEL", level);
    return NWStringIdVar(NWStringID(&table, "LEVEL"), variables);
}

// Builds from the inside out: Chain(3) starts with Level 2, wraps it in Level 1 and then in Level
// 0, so the outermost text is Level 0. The depth must be at least 1, since Chain(0) would still
// give one exception, reading Level -1.
NWException Chain(int depth)
{
    NWException exception(Level(depth - 1));
    for (int level = depth - 2; level >= 0; --level) {
        exception = NWException(exception, Level(level));
    }
    return exception;
}

TEST(NWExceptionTest, DefaultExceptionReadsUnknownError)
{
    const NWException exception;
    EXPECT_EQ(exception.ToString(), "NUtils_NWException_UNKNOWN_ERROR : Unknown error.");
    EXPECT_EQ(exception.GetStringTranslatedForUI(false), "Unknown error.");
    EXPECT_EQ(std::string(exception.what()).find("Unknown error."), std::string::npos);
}

TEST(NWExceptionTest, OwnerThrowsWithItsOwnId)
{
    const NCalibrator calibrator;
    try {
        calibrator.Fail();
        FAIL();
    } catch (const NWException& caught) {
        EXPECT_EQ(caught.GetMessage().GetId().ToString(), "ZDR_NCalibrator_CAL_FAILED");
        // Fail gives no variables, so the marker stays in the text as it stands.
        EXPECT_EQ(caught.ToString(), "ZDR_NCalibrator_CAL_FAILED : Calibration failed on %SIDE%.");
    }
}

TEST(NWExceptionTest, NestedCausesComeOutOnePerLine)
{
    const NCalibrator calibrator;
    // A plain string gets the NON_TRANSLATED_ERROR id, and its line break turns into a space,
    // which keeps each cause on one line.
    const NWException inner("Board did not answer\nafter 100 ms");
    const NWException middle(inner, NWStringIdVar(NWStringID(&calibrator.GetClassID(), "CAL_FAILED"),
                                                  NWStringVar("SIDE", "right")));
    const NWException outer(middle, Level(0));

    EXPECT_EQ(outer.ToString(),
              "ZDR_NCalibrator_LEVEL : Level 0\n"
              ">>>ZDR_NCalibrator_CAL_FAILED : Calibration failed on right.\n"
              ">>>NUtils_NWException_NON_TRANSLATED_ERROR : Board did not answer after 100 ms");
    EXPECT_EQ(outer.GetStringTranslatedForUI(false),
              "Level 0\nCalibration failed on right.\nBoard did not answer after 100 ms");
    // With true the order is reversed, innermost cause first, and the line breaks move as well:
    // two lead the text and one ends it.
    EXPECT_EQ(outer.GetStringTranslatedForUI(true),
              "\n\nBoard did not answer after 100 ms\nCalibration failed on right.\nLevel 0\n");
}

TEST(NWExceptionTest, OperatorTextStopsAtTenLevelsButLogTextShowsAll)
{
    NCalibrator calibrator;
    const NWException chain = Chain(12);

    std::string expected;
    // Twelve levels go in, but only Level 0 to Level 9 are expected here; Level 10 and Level 11
    // are left out.
    for (int level = 0; level < 10; ++level) {
        expected += (level ? "\n" : "") + std::string("Level ") + std::to_string(level);
    }
    expected += "\n"; // the cut-off level contributes only its line break
    EXPECT_EQ(chain.GetStringTranslatedForUI(false), expected);

    const std::string log = chain.ToString();
    EXPECT_NE(log.find(">>>ZDR_NCalibrator_LEVEL : Level 11"), std::string::npos);
}

TEST(NWExceptionTest, CopiesOwnTheirWholeTreeOfCauses)
{
    NCalibrator calibrator;
    NWException copy;
    {
        // The original dies with this block, so the checks below read causes that the copy must
        // hold by itself, down to the innermost one.
        const NWException original = Chain(3);
        copy = original;
    }
    ASSERT_EQ(copy.GetCauses().size(), 1u);
    ASSERT_EQ(copy.GetCauses()[0].GetCauses().size(), 1u);
    EXPECT_EQ(copy.GetCauses()[0].GetCauses()[0].GetStringTranslatedForUI(false), "Level 2");
}

TEST(NWExceptionTest, UntranslatedAndUnknownTextsFallBack)
{
    NCalibrator calibrator;
    const NWClassID table("ZDR", "NCalibrator");
    // The # signs mark a text that has no translation in the current language. An unknown key gets
    // them too, around its MSG_ID form; in English the same form comes without them.
    NWTranslator::SetCurrentLanguage(NWTranslator::GERMAN); // no lang/ZDR.de.xliff here
    EXPECT_EQ(NWException(Level(3)).GetStringTranslatedForUI(false), "#Level 3#");
    EXPECT_EQ(NWException(NWStringID(&table, "NO_SUCH_KEY")).GetStringTranslatedForUI(false),
              "#MSG_ID#ZDR_NCalibrator_NO_SUCH_KEY#");
    NWTranslator::SetCurrentLanguage(NWTranslator::ENGLISH);
    EXPECT_EQ(NWException(NWStringID(&table, "NO_SUCH_KEY")).ToString(),
              "ZDR_NCalibrator_NO_SUCH_KEY : MSG_ID#ZDR_NCalibrator_NO_SUCH_KEY");
}

TEST(NWExceptionTest, DebugPrintShowsOwnTextAndDirectCauses)
{
    NCalibrator calibrator;
    // Three levels are needed to show the limit: Level 2 is a cause of a cause and must not be
    // printed.
    const NWException chain = Chain(3);
    testing::internal::CaptureStdout();
    chain.DebugPrint();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Exception ID = ZDR_NCalibrator_LEVEL TEXT = Level 0\n"
              ">>>Exception ID = ZDR_NCalibrator_LEVEL TEXT = Level 1\n");
}

struct KeyCase {
    const char* key;
    const char* normalised;
};

// GoogleTest finds this overload by the argument's type. Printing the key as a std::string shows
// control characters as escapes, so a failing "A\rB" stays readable.
void PrintTo(const KeyCase& row, std::ostream* out)
{
    *out << testing::PrintToString(std::string(row.key));
}

class KeyNormalisation : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyNormalisation, KeysAreNormalisedWhenAnIdIsMade)
{
    const NWClassID table("NUtils", "T");
    const NWStringID id(&table, GetParam().key);
    EXPECT_EQ(id.GetKey(), GetParam().normalised);
    EXPECT_EQ(NWStringID(id).GetKey(), GetParam().normalised);
}

// Spaces are trimmed from both ends and a line feed inside becomes one space, taking a carriage
// return just before it along. A lone carriage return and a leading tab are kept, and a key of
// spaces alone ends up empty.
INSTANTIATE_TEST_SUITE_P(Cases, KeyNormalisation,
                         testing::Values(KeyCase{" KEY\r\n", "KEY"}, KeyCase{"TWO\nWORDS", "TWO WORDS"},
                                         KeyCase{"A\rB", "A\rB"}, KeyCase{"\tTAB ", "\tTAB"},
                                         KeyCase{"CR\r\nLF", "CR LF"}, KeyCase{"   ", ""}));

struct ReplaceCase {
    const char* name;
    std::string text;
    NWStringVar variables;
    std::string expected;
};

NWStringVar Doubles()
{
    NWStringVar variables;
    variables.Set("DBL_A", 0.25);
    variables.Set("DBL_B", 1.0);
    return variables;
}

NWStringVar Integers()
{
    NWStringVar variables;
    variables.Set("INT_A", 512);
    variables.Set("INT_B", -3);
    return variables;
}

// One name holds both an integer and a text; %X% must then read as the text.
NWStringVar SameNameTwice()
{
    NWStringVar variables;
    variables.Set("X", 7);
    variables.Set("X", std::string("text"));
    return variables;
}

// SELF is replaced by its own marker, which must end there and not loop. T brings in %N%, and that
// marker is still filled from the number, so %T% ends as -1.2346, rounded to four decimals.
NWStringVar TextHoldingMarkers()
{
    NWStringVar variables;
    variables.Set("SELF", std::string("%SELF%"));
    variables.Set("T", std::string("%N%"));
    variables.Set("N", -1.23456);
    return variables;
}

void PrintTo(const ReplaceCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReplaceVariables : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceVariables, PutsValuesInPlaceOfMarkers)
{
    EXPECT_EQ(GetParam().variables.ReplaceVariables(GetParam().text), GetParam().expected);
}

// Doubles are written with four decimals, a marker without a value stays as it is, and a percent
// sign that opens no marker is plain text: "100 % done %INT_A%%" gives "100 % done 512%".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceVariables,
    testing::Values(
        ReplaceCase{"doubles",
                    "Verification Traced Slope:= %DBL_A% Allowed Slope:= %DBL_B% Result:= %STRING_A%", Doubles(),
                    "Verification Traced Slope:= 0.2500 Allowed Slope:= 1.0000 Result:= %STRING_A%"},
        ReplaceCase{"integers", "Calibration Completed, new values Right %INT_A% Left %INT_B%", Integers(),
                    "Calibration Completed, new values Right 512 Left -3"},
        ReplaceCase{"lone percent", "100 % done %INT_A%%", Integers(), "100 % done 512%"},
        ReplaceCase{"text wins over integer", "%X%", SameNameTwice(), "text"},
        ReplaceCase{"no re-expansion", "%SELF% and %T%", TextHoldingMarkers(), "%SELF% and -1.2346"}),
    [](const testing::TestParamInfo<ReplaceCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a test name, so "no
        // re-expansion" becomes no_re_expansion. Other punctuation in a new row's name would need
        // handling here.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ' || c == '-') {
                c = '_';
            }
        }
        return name;
    });

} // namespace
