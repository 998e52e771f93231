/*
 * Pins down how trees of typed parameters become setup XML and how that XML changes parameters
 * again. The writing tests compare complete text, so attribute order, tabs and digit counts are
 * part of the contract. The reading tests start from known values and check value, valid flag,
 * empty flag and set flag separately, because one element can change some of them and leave the
 * others. Reading takes three routes here: a whole file through NSetupFile, one addressed folder
 * through the parser, and a parameter group tree through OpenRoot and ReadGroup. Each test creates
 * its Scratch before it touches a file.
 */
#include "SetupTestSupport.h"

#include "params/NAngleParam.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "params/NStringParam.h"
#include "params/NUIIntParam.h"
#include "params/NXmlSetupParser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using SetupTest::BOM;
using SetupTest::ReadAll;
using SetupTest::WriteAll;

namespace {

// Not optional decoration: a file with a good root but without this line is rejected as
// unreadable, as the nodecl.xml case shows. The BOM is kept apart because it appears in written
// files but not in the string made from a document in memory.
const std::string DECLARATION = "<?xml version=\"1.0\"?>\n";

// machine.xml as the setup system lays it out: one parameter at the root, the rest
// in the folder "hardware", one of each type.
struct MachineFile {
    // The order in which parameters are added here is the order of the elements in MACHINE_XML, so
    // the two must be changed together. A freshly built object has mSet raised on all seven
    // parameters, which the failed write test relies on.
    MachineFile()
    {
        enabled.Init(true, "Enabled");
        count.Init(5, 0, 100, "Count");
        level.Init(3, 0, 9, "Level");
        gain.Init(1.5, -2.0, 2.0, "Gain");
        // Limits are given as angles but stored in the file as degrees: NAngle::TWO_PI appears
        // there as max="360.000000".
        tilt.InitAngle(NAngle(0.0), NAngle(0.0), NAngle(NAngle::TWO_PI), "Tilt");
        label.Init("", "Label");
        bad.Init(5, 0, 10, "Bad");
        // 50 lies outside 0 to 10, so the parameter turns invalid, and the writer then puts "?" in
        // the file instead of the number.
        bad.SetValue(50);
        file.AddParam(&enabled);
        NSetupGroup* hardware = file.CreateGroup(&file, "hardware");
        for (NParam* param : std::vector<NParam*>{&count, &level, &gain, &tilt, &label, &bad}) {
            hardware->AddParam(param);
        }
    }
    // Returns the parameters by address, so a test can check or lower the set flag of the objects
    // the file itself works on. The pointers hold as long as this MachineFile lives.
    std::vector<NParam*> All() { return {&enabled, &count, &level, &gain, &tilt, &label, &bad}; }

    NSetupFile file{"machine.xml"};
    NBoolParam enabled;
    NIntParam count;
    NUIIntParam level;
    NDoubleParam gain;
    NAngleParam tilt;
    NStringParam label;
    NIntParam bad;
};

// The types differ in what they store. Integer, double and angle parameters carry min and max,
// while Level, a NUIIntParam, has none although it was given 0 to 9. Doubles and limits of angles
// have six decimals, the angle itself twelve. An invalid parameter still gets an element with
// valid="no", so reading the file can restore that state.
const std::string MACHINE_XML = BOM + DECLARATION +
                                "<root>\n"
                                "\t<Enabled valid=\"yes\" empty=\"no\">true</Enabled>\n"
                                "\t<hardware>\n"
                                "\t\t<Count valid=\"yes\" empty=\"no\" min=\"0\" max=\"100\">5</Count>\n"
                                "\t\t<Level valid=\"yes\" empty=\"no\">3</Level>\n"
                                "\t\t<Gain valid=\"yes\" empty=\"no\" min=\"-2.000000\" max=\"2.000000\">1.500000</Gain>\n"
                                "\t\t<Tilt valid=\"yes\" empty=\"no\" min=\"0.000000\" max=\"360.000000\">"
                                "0.000000000000</Tilt>\n"
                                "\t\t<Label valid=\"no\" empty=\"no\"></Label>\n"
                                "\t\t<Bad valid=\"no\" empty=\"no\" min=\"0\" max=\"10\">?</Bad>\n"
                                "\t</hardware>\n"
                                "</root>\n";

TEST(NXmlSetupParser, WritesTheExactFileAndLowersTheSetFlags)
{
    SetupTest::Scratch scratch;
    MachineFile machine;

    NXmlSetupParser parser;
    ASSERT_TRUE(parser.Write("machine.xml", &machine.file));

    EXPECT_EQ(ReadAll("machine.xml"), MACHINE_XML);
    // The text goes to a temporary file first, and a successful write must leave none behind.
    EXPECT_FALSE(std::filesystem::exists("machine.xml.tmp"));
    for (NParam* param : machine.All()) {
        // A lowered flag marks the value as saved. If one stayed up, the file would still count as
        // changed after a good write.
        EXPECT_FALSE(param->mSet) << param->GetName();
    }
}

TEST(NXmlSetupParser, ReadsBackWhatItWrote)
{
    SetupTest::Scratch scratch;
    WriteAll("machine.xml", MACHINE_XML);
    MachineFile machine;
    // Values are moved away from those in the file, so a match after the read can come from
    // nowhere else: 1 against 5, 0.25 against 1.5, 90 degrees against 0.
    machine.count.SetValue(1);
    machine.gain.SetValue(0.25);
    machine.tilt.SetDegrees(90.0);
    machine.enabled.SetValue(false);
    // 9 is inside the range and makes the parameter valid again, so the invalid state found after
    // the read must come from the attribute in the file.
    machine.bad.SetValue(9);
    for (NParam* param : machine.All()) {
        // Lowered by hand, since setting the values above would otherwise hide whether the read
        // raises the flag.
        param->mSet = false;
    }

    NSetupAddress address("machine.xml:/hardware/");
    NXmlSetupParser().Read("machine.xml", &machine.file, &address);

    EXPECT_EQ(machine.count.GetValue(), 5);
    EXPECT_DOUBLE_EQ(machine.gain.GetValue(), 1.5);
    EXPECT_NEAR(machine.tilt.GetDegrees(), 0.0, 1e-9);
    // Only the folder of the address is read.
    EXPECT_FALSE(machine.enabled.GetValue());
    // Written while invalid: the value stays, the valid flag follows the file.
    EXPECT_EQ(machine.bad.mValue, 9);
    EXPECT_FALSE(machine.bad.IsValid());
    // Reading sets the flag, so the next save of changed files writes this one again.
    EXPECT_TRUE(machine.count.mSet);
    EXPECT_TRUE(machine.file.HasChanged());

    // Without an address the whole tree is read, so the root parameter that the first read passed
    // over now changes from false to true.
    machine.file.Read("machine.xml");
    EXPECT_TRUE(machine.enabled.GetValue());
}

// One table row: the XML placed inside the root and the state expected of Count, which starts each
// time as 7, valid and not empty. An expected value of 7 therefore means that the text was not
// taken over, even where the flags did change.
struct ElementCase {
    const char* what;
    std::string elements;
    int32_t value;
    bool valid;
    bool empty;
};

// Element names match in any case, but attribute values are compared exactly. A missing valid
// attribute counts as invalid, whereas a missing empty attribute counts as not empty.
TEST(NXmlSetupParser, AppliesAnElementOnlyWhenItsAttributesAllowIt)
{
    // Three rows keep the 7 with different flags. With empty="yes" the 42 is ignored and the
    // parameter becomes empty and invalid. An element without text leaves it valid. 500 is outside
    // 0 to 100, so it is refused and the parameter is marked invalid. For duplicate elements the
    // first one counts.
    const std::vector<ElementCase> cases = {
        {"plain", "<Count valid=\"yes\" empty=\"no\">42</Count>", 42, true, false},
        {"name in another case", "<COUNT valid=\"yes\" empty=\"no\">42</COUNT>", 42, true, false},
        {"no valid attribute", "<Count empty=\"no\">42</Count>", 7, false, false},
        {"no empty attribute", "<Count valid=\"yes\">42</Count>", 42, true, false},
        {"valid compared exactly", "<Count valid=\"YES\" empty=\"no\">42</Count>", 7, false, false},
        {"written invalid", "<Count valid=\"no\" empty=\"no\">?</Count>", 7, false, false},
        {"written empty", "<Count valid=\"yes\" empty=\"yes\">42</Count>", 7, false, true},
        {"no text", "<Count valid=\"yes\" empty=\"no\"></Count>", 7, true, false},
        {"first of two", "<Count valid=\"yes\" empty=\"no\">1</Count><Count valid=\"yes\" empty=\"no\">2</Count>", 1,
         true, false},
        {"out of range", "<Count valid=\"yes\" empty=\"no\">500</Count>", 7, false, false},
        {"missing element", "<Other valid=\"yes\" empty=\"no\">1</Other>", 7, true, false},
    };
    SetupTest::Scratch scratch;
    for (const ElementCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        WriteAll("f.xml", DECLARATION + "<root>" + entry.elements + "</root>");
        // Built anew for each row, so flags left by one case cannot leak into the next.
        NIntParam count;
        count.Init(7, 0, 100, "Count");
        NSetupFile file("f.xml");
        file.AddParam(&count);

        file.Read("f.xml");

        EXPECT_EQ(count.GetValue(), entry.value);
        EXPECT_EQ(count.IsValid(), entry.valid);
        EXPECT_EQ(count.IsEmpty(), entry.empty);
    }
    // One check after the loop is enough, as a single row contains 500.
    EXPECT_TRUE(SetupTest::LogHas("Value \"500\" of Count in setup file f.xml is not valid"));
}

// Rejection works on the file as a whole: not even a well-formed Count inside it is applied, so
// the parameter stays at 7 and valid. A rejected file with content is preserved under its name
// plus ".bad".
TEST(NXmlSetupParser, RejectedFilesApplyNothingAndAreLoggedAndKept)
{
    struct BadFile {
        const char* name;
        std::string content;
        const char* logged;
        // False for the empty file alone, where there is nothing to preserve.
        bool kept;
    };
    // Apart from the first and last, the rows hold a Count of 42 that would fit the range, so a
    // value of 42 would reveal that a rejected file was applied. The noroot.xml text parses as XML
    // but has the wrong top element, hence its different message.
    const std::vector<BadFile> cases = {
        {"garbage.xml", "this is not XML at all", "Setup file garbage.xml cannot be read as XML", true},
        {"nodecl.xml", "<root><Count valid=\"yes\" empty=\"no\">42</Count></root>",
         "Setup file nodecl.xml cannot be read as XML", true},
        {"broken.xml", DECLARATION + "<root><Count valid=\"yes\" <<>> empty=\"no\">42</Count></root>",
         "Setup file broken.xml cannot be read as XML", true},
        {"noroot.xml", DECLARATION + "<other><Count valid=\"yes\" empty=\"no\">42</Count></other>",
         "Setup file noroot.xml has no root element", true},
        {"empty.xml", "", "Setup file empty.xml is empty", false},
    };
    SetupTest::Scratch scratch;
    for (const BadFile& entry : cases) {
        SCOPED_TRACE(entry.name);
        WriteAll(entry.name, entry.content);
        NIntParam count;
        count.Init(7, 0, 100, "Count");
        NSetupFile file(entry.name);
        file.AddParam(&count);

        file.Read(entry.name);

        EXPECT_EQ(count.GetValue(), 7);
        EXPECT_TRUE(count.IsValid());
        EXPECT_EQ(std::filesystem::exists(std::string(entry.name) + ".bad"), entry.kept);
        if (entry.kept) {
            EXPECT_EQ(ReadAll(std::string(entry.name) + ".bad"), entry.content);
        }
    }
    for (const BadFile& entry : cases) {
        EXPECT_TRUE(SetupTest::LogHas(entry.logged)) << entry.logged;
    }
}

TEST(NXmlSetupParser, AFileCutShortStillGivesWhatItHolds)
{
    SetupTest::Scratch scratch;
    // The text stops inside the opening tag of the third element and the root is never closed.
    // Unlike stray brackets in the middle of a tag, this does not reject the file: the two
    // complete elements give 1 and 2, and the third parameter keeps its 0.
    WriteAll("cut.xml", DECLARATION + "<root>\n\t<A valid=\"yes\" empty=\"no\">1</A>\n\t<B valid=\"yes\" empty=\"no\">2</B>\n\t<C val");
    NIntParam a;
    NIntParam b;
    NIntParam c;
    a.Init(0, 0, 9, "A");
    b.Init(0, 0, 9, "B");
    c.Init(0, 0, 9, "C");
    NSetupFile file("cut.xml");
    for (NParam* param : std::vector<NParam*>{&a, &b, &c}) {
        file.AddParam(param);
    }

    file.Read("cut.xml");

    EXPECT_EQ(a.GetValue(), 1);
    EXPECT_EQ(b.GetValue(), 2);
    EXPECT_EQ(c.GetValue(), 0);
}

// Neither level of the address exists in the file, which holds a Serial folder instead. Both
// levels must still exist in memory afterwards, and the log names the first level that was missing
// together with the full address.
TEST(NXmlSetupParser, AMissingFolderIsCreatedInMemoryAndLogged)
{
    SetupTest::Scratch scratch;
    WriteAll("comm.xml", DECLARATION + "<root><Serial><Baud valid=\"yes\" empty=\"no\">9600</Baud></Serial></root>");
    NSetupFile file("comm.xml");
    NSetupAddress address("comm.xml:/Ethernet/Ports/");

    NXmlSetupParser().Read("comm.xml", &file, &address);

    NSetupGroup* ethernet = file.GetGroup("Ethernet");
    ASSERT_NE(ethernet, nullptr);
    EXPECT_NE(ethernet->GetGroup("Ports"), nullptr);
    EXPECT_TRUE(SetupTest::LogHas("Group Ethernet of comm.xml:/Ethernet/Ports/ missing in setup file comm.xml"));
}

TEST(NXmlSetupParser, ParamGroupTreesUseTheirOwnListsAndNames)
{
    SetupTest::Scratch scratch;
    NUtils::NParamGroup root("root");
    // Passing the parent to the constructor is what links the group into the tree; no separate
    // call adds it to root.
    NUtils::NParamGroup serial("Serial", &root);
    NUtils::NParamGroup ethernet("Ethernet", &root);
    NIntParam baud;
    NStringParam host;
    baud.Init(9600, 0, 115200, "Baud");
    host.Init("lab", "Host");
    serial.Add(&baud);
    ethernet.Add(&host);
    // The writer of parameter groups takes the group's name, not its base's.
    serial.Rename("Rs232");

    // The document already carries the declaration, and WriteGroup adds the group below it as an
    // element with the group's own name. No BOM is expected in this string, while a file from
    // Write begins with one.
    XMLNode document = NXmlSetupParser::CreateDocument();
    NXmlSetupParser().WriteGroup(&document, &root);
    EXPECT_EQ(document.createXMLString(), DECLARATION +
                                              "<root>\n"
                                              "\t<Rs232>\n"
                                              "\t\t<Baud valid=\"yes\" empty=\"no\" min=\"0\" max=\"115200\">9600</Baud>\n"
                                              "\t</Rs232>\n"
                                              "\t<Ethernet>\n"
                                              "\t\t<Host valid=\"yes\" empty=\"no\">lab</Host>\n"
                                              "\t</Ethernet>\n"
                                              "</root>\n");

    // A sub-group missing from the file reads nothing for it and all the rest.
    WriteAll("prefs.xml", DECLARATION + "<root><Ethernet><Host valid=\"yes\" empty=\"no\">far</Host></Ethernet></root>");
    NXmlSetupParser parser;
    // ReadGroup is given no file name, yet its log message contains prefs.xml. OpenRoot and
    // ReadGroup therefore have to run on the same parser, in this order.
    XMLNode element = parser.OpenRoot("prefs.xml");
    parser.ReadGroup(&element, &root);
    EXPECT_EQ(host.GetValue(), "far");
    EXPECT_EQ(baud.GetValue(), 9600);
    EXPECT_TRUE(SetupTest::LogHas("Group Rs232 missing under root in setup file prefs.xml"));
}

TEST(NXmlSetupParser, AFailedWriteKeepsTheOldFileAndTheSetFlags)
{
    SetupTest::Scratch scratch;
    MachineFile machine;
    WriteAll("machine.xml", "old contents");
    // A folder where the temporary file has to go makes the write fail.
    std::filesystem::create_directory("machine.xml.tmp");

    EXPECT_FALSE(NXmlSetupParser().Write("machine.xml", &machine.file));

    EXPECT_EQ(ReadAll("machine.xml"), "old contents");
    for (NParam* param : machine.All()) {
        // The flags may fall only after success. Lowering them here would make unsaved changes
        // look saved, and a later save of changed files could pass over them.
        EXPECT_TRUE(param->mSet) << param->GetName();
    }
    EXPECT_TRUE(SetupTest::LogHas("Unable to write setup file machine.xml"));

    // With the obstacle gone the same call succeeds and replaces the old contents, so a failure
    // leaves nothing behind that blocks a retry.
    std::filesystem::remove("machine.xml.tmp");
    EXPECT_TRUE(NXmlSetupParser().Write("machine.xml", &machine.file));
    EXPECT_EQ(ReadAll("machine.xml"), MACHINE_XML);
}

} // namespace
