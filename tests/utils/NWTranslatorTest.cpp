/*
 * Checks the way from English tables through XLIFF files on disk to the text a lookup returns,
 * including export, files that must not load, use from several threads and the reset of the store.
 * Loading a table defines the English texts; the first lookup in another language reads a file
 * such as lang/ZDR.de.xliff, and a text without a valid translation comes back in English between
 * # signs. The store belongs to the translator and not to the pages, so it outlives them. The
 * order of steps therefore matters: clear the store, build the page, and have the file in place
 * before the first lookup in its language.
 */
#include "utils/NWLanguage.h"
#include "utils/NWLanguageDefinition.h"
#include "utils/NWTranslator.h"
#include "utils/NXLiffFile.h"
#include "utils/XMLNode.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SelfProgram.h"
#include "utils/NProcessCommandRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using NUtils::NWClassID;
using NUtils::NWStringID;
using NUtils::NWStringIdVar;
using NUtils::NWStringVar;
using NUtils::NWTranslator;

namespace {

// Each key stands for one case of the German test file. Five of the nine end up translated (TITLE,
// STOP, DUP, MULTI, VAR) and four do not; the export test counts on these numbers, so a new key
// changes them.
class PageHome_Language : public NUtils::NWLanguageDefinition {
public:
    PageHome_Language() : NWLanguageDefinition("ZDR", "PageHome") {}

protected:
    void DefineText() override
    {
        SetText("TITLE", "Home");
        SetText("START", "Start the cycle");
        SetText("STOP", "Stop");
        SetText("STALE", "New English");
        SetText("DUP", "Twice");
        SetText("MULTI", "Two\n lines");
        SetText("EMPTY", "Empty target");
        SetText("NOSOURCE", "No source");
        SetText("VAR", "Value %VAL%");
    }
};

class PageHome : public NUtils::NWLanguage {
public:
    // The table is loaded on construction, so a page must be built after the store is cleared, or
    // its English texts would be gone again.
    PageHome() : NWLanguage(NWClassID("ZDR", "PageHome"))
    {
        PageHome_Language table;
        table.LoadText();
    }
};

// A one-text table in a namespace of its own, for files that must not load.
class OneText_Language : public NUtils::NWLanguageDefinition {
public:
    explicit OneText_Language(const std::string& nameSpace) : NWLanguageDefinition(nameSpace, "T") {}

protected:
    // The same English text is the source in UNIT below, so a file rejected there is not rejected
    // for an outdated source.
    void DefineText() override { SetText("K", "English"); }
};

using ZandorTest::ReadFile;
using ZandorTest::WriteFile;

// Looks a key up through the current language, which is shared by the whole program. It is set
// back to English, not to what it was before, so callers can go on to check English texts
// directly.
std::string German(const PageHome& page, const char* key)
{
    NWTranslator::SetCurrentLanguage(NWTranslator::GERMAN);
    const std::string text = page.GetTranslatedText(key).ToString();
    NWTranslator::SetCurrentLanguage(NWTranslator::ENGLISH);
    return text;
}

// The translator reads each file once per run and keeps every table: a test of what
// it reads and writes starts with nothing of the test namespace, before its page is
// built.
struct FreshTranslator {
    // Clears only on construction and leaves nothing to undo at the end. Without an argument the
    // second call just repeats the first.
    explicit FreshTranslator(const std::string& other = "ZDR")
    {
        NWTranslator::ForgetNameSpace("ZDR");
        NWTranslator::ForgetNameSpace(other);
    }
};

// Members are built in the order declared and before the constructor's body: the store is cleared,
// the scratch directory made, the page's table loaded, and then the German file is written.
// Writing it last is early enough, because the file is not read until the first German lookup.
struct TranslatorFixture : testing::Test {
    TranslatorFixture() { WriteFile("lang/ZDR.de.xliff", ReadFile(ZandorTest::DataPath("ZDR.de.xliff"))); }
    FreshTranslator fresh;
    ZandorTest::ScratchDir scratch;
    PageHome page;
};

TEST_F(TranslatorFixture, GermanFileTakesOnlyValidUnits)
{
    const struct {
        const char* key;
        const char* text;
    } expected[] = {
        {"TITLE", "Startseite"},         // matched to its group without regard to case
        {"START", "#Start the cycle#"},  // neither approved nor translated
        {"STOP", "Anhalten"},            // approved, no state needed
        {"STALE", "#New English#"},      // the English text changed since
        {"DUP", "Erstens"},              // the first unit of an id wins
        {"MULTI", "Zwei Zeilen"},        // normalised on the way in
        {"EMPTY", "#Empty target#"},
        {"NOSOURCE", "#No source#"},
        {"UNDEFINED", "#MSG_ID#ZDR_PageHome_UNDEFINED#"},
    };
    for (const auto& row : expected) {
        EXPECT_EQ(German(page, row.key), row.text) << row.key;
    }
    // The German lookups must leave the English texts as they were, and an unknown key in English
    // has no # signs around it.
    EXPECT_EQ(page.GetTranslatedText("TITLE").ToString(), "Home");
    EXPECT_EQ(page.GetTranslatedText("UNDEFINED").ToString(), "MSG_ID#ZDR_PageHome_UNDEFINED");
}

TEST_F(TranslatorFixture, VariablesGoIntoTheTranslatedText)
{
    // The line break in the value becomes a space. French has no file here, so the English text is
    // used, yet its variable is still filled in before the # signs go around it.
    const NWStringIdVar message(NWStringID(&page.GetClassID(), "VAR"), NWStringVar("VAL", "a\nb"));
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(message, NWTranslator::GERMAN).ToString(), "Wert a b");
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(message, NWTranslator::FRENCH).ToString(), "#Value a b#");
    // Looked up by key alone there are no values, so the marker survives translation and can be
    // filled in later.
    EXPECT_EQ(German(page, "VAR"), "Wert %VAL%");
}

TEST_F(TranslatorFixture, FileIsReadOnceOnFirstUse)
{
    EXPECT_EQ(German(page, "TITLE"), "Startseite");
    // The new file holds no units at all; if it were read again, TITLE would fall back to #Home#.
    WriteFile("lang/ZDR.de.xliff", "<?xml version=\"1.0\"?><xliff/>");
    EXPECT_EQ(German(page, "TITLE"), "Startseite");
}

TEST_F(TranslatorFixture, TableDefinedAfterTheLoadStaysUntranslated)
{
    EXPECT_EQ(German(page, "TITLE"), "Startseite");
    // The lookup above has already read the German file, before this class had a table. Defining
    // one now does not bring the file in a second time, so its text stays English.
    class Late_Language : public NUtils::NWLanguageDefinition {
    public:
        Late_Language() : NWLanguageDefinition("ZDR", "NoSuchClass") {}

    protected:
        void DefineText() override { SetText("TITLE", "Home"); }
    } late;
    late.LoadText();
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(NWStringID(&late.GetClassID(), "TITLE"), NWTranslator::GERMAN)
                  .ToString(),
              "#Home#");
}

TEST_F(TranslatorFixture, ExportKeepsValidTranslationsAndImportsBack)
{
    // No German lookup has run in this test yet, so the counts below also show that the export
    // takes in the existing file before it writes over it.
    NWTranslator::GetTranslator()->WriteXliff("ZDR", NWTranslator::GERMAN);
    const XMLNode file = XMLNode::openFileHelper("lang/ZDR.de.xliff").getChildNode("xliff").getChildNode("file");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_STREQ(file.getAttribute("product-name"), "ZDR");
    EXPECT_STREQ(file.getAttribute("datatype"), "plaintext");
    // The five are TITLE, STOP, DUP, MULTI and VAR; the four are START, STALE, EMPTY and NOSOURCE.
    EXPECT_EQ(file.getChildNode("header").getChildNode("note", 0).getText(), "Translated count = 5");
    EXPECT_EQ(file.getChildNode("header").getChildNode("note", 1).getText(), "Needs translation count = 4");
    // A unit whose English has changed is written with the new source and without its old target,
    // so the outdated translation is not carried on as valid.
    const XMLNode stale =
        file.getChildNode("body").getChildNodeWithAttribute("group", "id", "PageHome").getChildNodeWithAttribute(
            "trans-unit", "id", "STALE");
    EXPECT_EQ(stale.getChildNode("source").getText(), "New English");
    EXPECT_TRUE(stale.getChildNode("target").isEmpty());

    // The written file is what the reader expects: as Italian it gives the same texts.
    std::string exported = ReadFile("lang/ZDR.de.xliff");
    // The language inside the file must match the one in its name, so the copy needs both changed.
    // If the attribute were missing, replace would throw std::out_of_range and the test would
    // fail.
    const std::string german = "target-language=\"de\"";
    exported.replace(exported.find(german), german.size(), "target-language=\"it\"");
    WriteFile("lang/ZDR.it.xliff", exported);
    // Untranslated keys are compared as well: they must come back between # signs in Italian just
    // as in German.
    for (const char* key : {"TITLE", "START", "STOP", "STALE", "DUP", "MULTI", "EMPTY", "NOSOURCE", "VAR"}) {
        const NWStringID id(&page.GetClassID(), key);
        EXPECT_EQ(NWTranslator::GetTranslator()->GetText(id, NWTranslator::ITALIAN).ToString(),
                  NWTranslator::GetTranslator()->GetText(id, NWTranslator::GERMAN).ToString())
            << key;
    }
}

TEST(NXLiffFileTest, NameFollowsNamespaceAndLanguage)
{
    const ZandorTest::ScratchDir scratch;
    NUtils::NWTranslatorClassMap english;
    NUtils::NWTranslatorClassMap german;
    // Constructing the object is enough to create the lang directory. The file name takes the
    // namespace and the target language; the source language does not appear in it.
    const NUtils::NXLiffFile file("NJob", &english, "en", &german, "de");
    EXPECT_EQ(file.GetFileName(), "lang/NJob.de.xliff");
    EXPECT_TRUE(std::filesystem::is_directory("lang"));
}

TEST(NWTranslatorTest, LanguageTable)
{
    // The table is indexed by the LANG values, so its entries must stay in the order of that
    // enumeration.
    EXPECT_STREQ(NWTranslator::mLanguageID[NWTranslator::JAPANESE], "jp");
    EXPECT_EQ(NWTranslator::GetTranslator()->GetLanguageName(NWTranslator::ENGLISH).ToString(), "English (US)");
    EXPECT_EQ(NWTranslator::GetTranslator()->GetLanguageName(NWTranslator::GERMAN).ToString(), "Deutsch");
}

// nameSpace does triple duty: it names the file, the namespace of the OneText_Language table and
// the test itself. Keep it unique and made of letters and digits. console is the exact output
// expected while the file is loaded.
struct BadFileCase {
    const char* nameSpace;
    std::string content; // empty: no file at all
    std::string console;
};

void PrintTo(const BadFileCase& bad, std::ostream* out)
{
    *out << bad.nameSpace;
}

class BadTranslationFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadTranslationFile, LoadsNothingAndLeavesOtherTextsIntact)
{
    const FreshTranslator fresh(GetParam().nameSpace);
    const ZandorTest::ScratchDir scratch;
    WriteFile("lang/ZDR.de.xliff", ReadFile(ZandorTest::DataPath("ZDR.de.xliff")));
    const PageHome page;
    // Loads a good file first, so that the same check at the end can show that the bad one
    // disturbed nothing.
    ASSERT_EQ(German(page, "TITLE"), "Startseite");

    const BadFileCase& bad = GetParam();
    if (!bad.content.empty()) {
        WriteFile(std::string("lang/") + bad.nameSpace + ".de.xliff", bad.content);
    }
    OneText_Language table(bad.nameSpace);
    table.LoadText();
    // The capture surrounds the first German lookup in this namespace, which is when its file is
    // read and when a message would be printed.
    testing::internal::CaptureStdout();
    const std::string text =
        NWTranslator::GetTranslator()->GetText(NWStringID(&table.GetClassID(), "K"), NWTranslator::GERMAN).ToString();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), bad.console);
    EXPECT_EQ(text, "#English#");
    EXPECT_EQ(German(page, "TITLE"), "Startseite");
}

// Leaves the xliff and file elements open; UNIT closes them, so the two make a complete document
// only together.
std::string Header(const char* attributes)
{
    return std::string("<?xml version=\"1.0\"?>\n<xliff version=\"1.0\"><file ") + attributes + ">";
}

// A good translation of OneText_Language's only text: source equal, state translated. Where a case
// uses it, what stops the loading must lie in front of it, in the declaration or the attributes.
const char* const UNIT = "<body><group id=\"T\"><trans-unit id=\"K\"><source>English</source>"
                         "<target state=\"translated\">Deutsch</target></trans-unit></group></body></file></xliff>";

// The outcomes fall into three groups. A file that is missing, or is not a complete XML document
// with its declaration, is passed over in silence. One that lacks its file element or product name
// gives "Error Loading". One made for another product or language gives the longer message, which
// names what was expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTranslationFile,
    testing::Values(
        BadFileCase{"Missing", "", ""},
        BadFileCase{"Garbage", "\x01\x02 not xml at all <<<", ""},
        BadFileCase{"NoDeclaration",
                    "<xliff><file source-language=\"en\" target-language=\"de\" product-name=\"NoDeclaration\">" +
                        std::string(UNIT),
                    ""},
        BadFileCase{"Truncated",
                    Header("source-language=\"en\" target-language=\"de\" product-name=\"Truncated\"") +
                        "<body><group id=\"T\"><trans-unit id=\"K\"><source>English</sou",
                    ""},
        BadFileCase{"NoFile", "<?xml version=\"1.0\"?><xliff version=\"1.0\"></xliff>", "Error Loading NoFile\n"},
        BadFileCase{"NoProduct", Header("source-language=\"en\" target-language=\"de\"") + UNIT,
                    "Error Loading NoProduct\n"},
        BadFileCase{"OtherProduct",
                    Header("source-language=\"en\" target-language=\"de\" product-name=\"NJob\"") + UNIT,
                    "ERROR : The file doesn't contains expected data\nProject data:OtherProduct from:en to:de\n"},
        BadFileCase{"OtherLanguage",
                    Header("source-language=\"en\" target-language=\"fr\" product-name=\"OtherLanguage\"") + UNIT,
                    "ERROR : The file doesn't contains expected data\nProject data:OtherLanguage from:en to:de\n"}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.nameSpace); });

} // namespace

namespace {

// Lookups insert entries and load files; pages, the cycle and workers do them at once.
TEST(NWTranslatorTest, ConcurrentLookupsAndLoadsAreSafe)
{
    const ZandorTest::ScratchDir scratch;
    // The file is in place before the threads start, and German must not have been read yet,
    // because reading it during the concurrent lookups is part of the test.
    WriteFile("lang/ZDR.de.xliff", ReadFile(ZandorTest::DataPath("ZDR.de.xliff")));
    const PageHome page;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The page and the counter
        // are captured by reference, so the threads must be joined before this function ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // Gives the values 1 to 9 and leaves out 0. Adding t makes the eight threads use
                // different languages at the same step: at i = 0, thread 0 takes 1 and thread 7
                // takes 8.
                const auto language = static_cast<NWTranslator::LANG>(1 + (i + t) % 9);
                // Odd steps ask for a defined text and even ones for an undefined key, KEY0 to
                // KEY498, which makes the store add entries while others read it. The temporary
                // string lives until the end of this statement, long enough for the id to be made.
                const NWStringID id(&page.GetClassID(), i % 2 ? "TITLE" : ("KEY" + std::to_string(i)).c_str());
                const std::string text = NWTranslator::GetTranslator()->GetText(id, language).ToString();
                if (language == NWTranslator::GERMAN && i % 2 && text != "Startseite") {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
}

// Each test starts from the store a run starts with: no file read, no entry a lookup
// added, English; the tables the classes defined stay, as they do for a whole run.
TEST(NWTranslatorTest, ResetTablesForgetsFilesReadAndLookupsButKeepsTheDefinedTables)
{
    const FreshTranslator fresh("Reset");
    const ZandorTest::ScratchDir scratch;
    {
        // The page goes away with this block, but its table must stay: Home is looked up after the
        // reset without a new page.
        const PageHome page;
        ASSERT_EQ(German(page, "TITLE"), "#Home#"); // no file: German is read once, empty
    }
    // Looked up before its table is defined: the lookup's entry keeps it from defining.
    OneText_Language early("Reset");
    const NWStringID key(&early.GetClassID(), "K");
    ASSERT_EQ(NWTranslator::GetTranslator()->GetText(key, NWTranslator::ENGLISH).ToString(), "MSG_ID#Reset_T_K");
    // Any language but English would do; it gives the reset something to change back.
    NWTranslator::SetCurrentLanguage(NWTranslator::FRENCH);
    const uint64_t before = NWTranslator::TablesGeneration();

    NWTranslator::ResetTables();

    // Forward, never back: labels kept under an earlier generation must not match again.
    EXPECT_GT(NWTranslator::TablesGeneration(), before);
    EXPECT_EQ(NWTranslator::GetCurrentLanguage(), NWTranslator::ENGLISH);
    const NWClassID pageHome("ZDR", "PageHome");
    const NWStringID title(&pageHome, "TITLE");
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(title, NWTranslator::ENGLISH).ToString(), "Home");
    // The early lookup's entry blocked this table before. That English now comes back shows the
    // reset removed the entry.
    early.LoadText();
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(key, NWTranslator::ENGLISH).ToString(), "English");
    // German was already read once without a file. Getting Startseite now means that the empty
    // result was forgotten too.
    WriteFile("lang/ZDR.de.xliff", ReadFile(ZandorTest::DataPath("ZDR.de.xliff")));
    EXPECT_EQ(NWTranslator::GetTranslator()->GetText(title, NWTranslator::GERMAN).ToString(), "Startseite");
    EXPECT_EQ(NWTranslator::GetTranslator()->GetLanguageName(NWTranslator::GERMAN).ToString(), "Deutsch");
}

// Tells the child process from the ordinary run: the two tests below are registered only where
// this variable is set, whatever its value.
const char* const LEFTOVER_CHILD_VARIABLE = "ZANDOR_TEST_TRANSLATOR_LEFTOVERS";

// The first leaves German read without its file; the second, run next in the same
// process, has the file and must get its texts.
struct GermanReadWithoutItsFile : testing::Test {
    void TestBody() override
    {
        const ZandorTest::ScratchDir scratch;
        const PageHome page;
        // Besides checking the fallback, this leaves German marked as read and empty, which is the
        // leftover the second test must not see.
        EXPECT_EQ(German(page, "TITLE"), "#Home#");
    }
};

struct GermanReadFromItsFile : testing::Test {
    void TestBody() override
    {
        // There is no FreshTranslator here on purpose: clearing the store in the test would hide
        // whether the program does so between tests.
        const ZandorTest::ScratchDir scratch;
        WriteFile("lang/ZDR.de.xliff", ReadFile(ZandorTest::DataPath("ZDR.de.xliff")));
        const PageHome page;
        EXPECT_EQ(German(page, "TITLE"), "Startseite");
    }
};

// Only in the child started below; registered in this order, run in this order.
[[maybe_unused]] const bool gLeftoverChildRegistered = [] {
    // Runs while the program's globals are set up, so the tests are registered before GoogleTest
    // starts running any.
    if (std::getenv(LEFTOVER_CHILD_VARIABLE) == nullptr) {
        return false;
    }
    // Both factories return testing::Test* and not their own type, because GoogleTest takes the
    // fixture class from that type and wants a single one for the whole suite.
    testing::RegisterTest("TranslatorLeftoversChild", "First", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new GermanReadWithoutItsFile; });
    testing::RegisterTest("TranslatorLeftoversChild", "Second", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new GermanReadFromItsFile; });
    return true;
}();

TEST(NWTranslatorTest, TestProgramStartsEveryTestWithTheTablesOfANewRun)
{
    // env sets the variable for the child alone, so this process and its other tests are not
    // affected.
    std::vector<std::string> command = {"env", std::string(LEFTOVER_CHILD_VARIABLE) + "=1"};
    for (const std::string& part : ZandorTest::SelfProgram()) {
        command.push_back(part);
    }
    command.push_back("--gtest_filter=TranslatorLeftoversChild.*");
    const NCommandResult result = NProcessCommandRunner().Run(command);

    ASSERT_TRUE(result.mStarted);
    EXPECT_EQ(result.mExitCode, 0) << result.mOutput;
    // The exit status alone is not enough, since a filter that matches no test can also end with
    // 0. The count shows that both tests were registered and passed.
    EXPECT_NE(result.mOutput.find("[  PASSED  ] 2 tests"), std::string::npos) << result.mOutput;
}

} // namespace
