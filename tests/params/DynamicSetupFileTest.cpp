/*
 * Runs setup trees against real files: load, binding to parameters, change marks, save, and the
 * background saver. Typically the fixture is copied into a scratch directory, Load fills the tree
 * from the XML, Bind pushes its texts into a Library, and Save writes the tree back through a
 * temporary file beside the target. The saver tests register a tree with the process-wide
 * NDynamicSetupSystem and have to remove it before the tree and its parameters go out of scope.
 * The save report is shared too, so tests reset it or count from the number told so far.
 */
#include "SetupTestSupport.h"

#include "params/NDynamicSetupFile.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSaveReport.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "utils/NManualTickClock.h"
#include "utils/NStreamLock.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using SetupTest::BOM;
using SetupTest::ErrorOf;
using SetupTest::ThrowingObserver;
using SetupTest::Library;
using SetupTest::LogHas;
using SetupTest::ReadAll;
using SetupTest::WaitFor;
using SetupTest::WriteAll;

namespace {

const std::string PATH = "./setup/materials.xml";
const std::string DEFAULTS = "./defaults/materials.xml";

// copy_file throws when its target exists, so this can run only once per scratch directory.
// Without the defaults file, defaults are left to come from the parameters.
void InstallFixtures(bool withDefaults = true)
{
    std::filesystem::create_directories("setup");
    std::filesystem::copy_file(ZandorTest::DataPath("dynamic/materials.xml"), PATH);
    if (withDefaults) {
        std::filesystem::create_directories("defaults");
        std::filesystem::copy_file(ZandorTest::DataPath("dynamic/materials.defaults.xml"), DEFAULTS);
    }
}

// What the material library does after loading: one parameter group per "Material"
// found, bound to the file's tree.
void Bind(NDynamicSetupFile& file, Library& library)
{
    // Asked for with create, so a file without the element still gives a group to bind. The
    // parameter group has to be set before the update, which compares the tree with it; false asks
    // for no purge.
    NDynamicSetupGroup* materials = file.GetGroup("materials", 0, true);
    materials->mParamGroup = &library.root;
    materials->UpdateParamGroupStructure(false);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced, and a text without a match comes back unchanged: a case
    // built on a string the fixture no longer holds would test the good file.
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(NDynamicSetupFile, AnEmptyTreeWritesTheChecksumOfAnEmptyRoot)
{
    SetupTest::Scratch scratch;
    std::filesystem::create_directories("setup");
    NDynamicSetupFile file("./setup/empty.xml", "");

    // Save(false) writes although nothing changed. The checksum comes from the name root alone,
    // each byte times its position: 114*1 + 111*2 + 111*3 + 116*4 = 1133.
    ASSERT_TRUE(file.Save(false));

    EXPECT_EQ(ReadAll("setup/empty.xml"), BOM + "<?xml version=\"1.0\"?>\n<root />\n<crc>1133</crc>\n");
    EXPECT_TRUE(LogHas("Saved: ./setup/empty.xml"));
}

// An interrupted earlier save can leave a longer temporary file behind: the next save
// must not keep its tail.
TEST(NDynamicSetupFile, ASaveOverALongerLeftoverTemporaryLeavesExactlyTheNewFile)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    const std::string original = ReadAll(PATH);
    Library library(3);
    NDynamicSetupFile file(PATH, "");
    file.Load();
    Bind(file, library);
    // Written after Load, which would otherwise look at this copy first. It is 4096 bytes longer
    // than the file to be saved, so opening it without cutting it to zero length would leave x
    // characters after the checksum.
    WriteAll(PATH + ".tmp", original + std::string(4096, 'x'));

    ASSERT_TRUE(file.Save(false));

    EXPECT_EQ(ReadAll(PATH), original);
    EXPECT_FALSE(std::filesystem::exists(PATH + ".tmp"));
}

TEST(NDynamicSetupFile, LoadsDefaultsThenTheFileAndBindingPushesItsTexts)
{
    SetupTest::Scratch scratch;
    InstallFixtures();
    Library library(3);
    NDynamicSetupFile file(PATH, DEFAULTS);
    file.Load();

    EXPECT_TRUE(file.mDefaultLoaded);
    EXPECT_TRUE(file.mFileLoaded);
    NDynamicSetupGroup* materials = file.GetGroup("materials", 0, false);
    ASSERT_EQ(materials->GetNbrOfGroup("Material"), 3U);
    NDynamicSetupData* speed = materials->GetGroup("Material", 2, false)->GetData("speed");
    EXPECT_EQ(speed->GetValue(), "40");
    EXPECT_EQ(speed->GetDefault(), "30");

    Bind(file, library);

    EXPECT_EQ(library.materials[0]->speed.GetValue(), 120);
    EXPECT_EQ(library.materials[0]->speed.GetDefaultValue(), 100);
    EXPECT_EQ(library.materials[2]->name.GetValue(), "Glass");
    // Pushing the texts into the parameters must not count as a change, or the saver would rewrite
    // a file that has only just been read.
    EXPECT_FALSE(file.HasChanged());
    EXPECT_TRUE(LogHas("Default file loaded: ./defaults/materials.xml"));
    EXPECT_TRUE(LogHas("Setup file loaded: ./setup/materials.xml."));

    // Saving the bound tree unchanged gives back the same document.
    ASSERT_TRUE(file.Save(false));
    EXPECT_EQ(ReadAll(PATH), ReadAll(ZandorTest::DataPath("dynamic/materials.xml")));
}

TEST(NDynamicSetupFile, AValueOutOfRangeFallsBackToTheDefault)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    // The checksum is taken out along with the edit, because the file would otherwise be refused
    // as corrupted before its 5000 ever reached the parameter.
    WriteAll(PATH, Replaced(Replaced(ReadAll(PATH), "<speed>90</speed>", "<speed>5000</speed>"), "<crc>28936</crc>", ""));
    Library library(3);
    NDynamicSetupFile file(PATH, "");
    file.Load();

    Bind(file, library);

    EXPECT_FALSE(library.materials[1]->speed.IsValid());
    EXPECT_EQ(library.materials[1]->speed.GetValue(), library.materials[1]->speed.GetDefaultValue());
    EXPECT_TRUE(LogHas("Value \"5000\" of speed is not valid for it"));
}

TEST(NDynamicSetupFile, OnlyChangedTreesAreWrittenByTheUpdate)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    Library library(3);
    NDynamicSetupFile file(PATH, "");
    file.Load();
    EXPECT_FALSE(file.mDefaultLoaded);
    Bind(file, library);
    const auto written = std::filesystem::last_write_time(PATH);

    // Save(true) writes only a changed tree. Having nothing to do counts as success, and the
    // unchanged time stamp shows that no replacement was put over the file.
    ASSERT_TRUE(file.Save(true));
    EXPECT_EQ(std::filesystem::last_write_time(PATH), written);

    library.materials[1]->speed.SetValue(95);
    EXPECT_TRUE(file.HasChanged());
    ASSERT_TRUE(file.Save(true));
    EXPECT_FALSE(file.HasChanged());
    EXPECT_NE(ReadAll(PATH).find("<speed>95</speed>"), std::string::npos);
    EXPECT_TRUE(LogHas("Updated: ./setup/materials.xml"));
    EXPECT_EQ(SetupTest::SysLog().find("Saved: ./setup/materials.xml"), std::string::npos);
}

TEST(NDynamicSetupFile, AChecksumThatDoesNotMatchRefusesTheFile)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    const std::string good = ReadAll(PATH);
    // The last case is 2^32 + 28936: cut to 32 bits it would be the right checksum, so the number
    // must not be narrowed before it is compared.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a value changed by hand", Replaced(good, "<speed>90</speed>", "<speed>91</speed>")},
        {"the checksum changed by hand", Replaced(good, "<crc>28936</crc>", "<crc>28937</crc>")},
        {"a checksum that is no number", Replaced(good, "<crc>28936</crc>", "<crc>abc</crc>")},
        {"a checksum past 32 bits", Replaced(good, "<crc>28936</crc>", "<crc>4294996232</crc>")},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        WriteAll(PATH, content);
        NDynamicSetupFile file(PATH, "");
        // LoadFile throws on a refused file, while Load further down handles the same refusal
        // itself, logs it and leaves mFileLoaded false.
        EXPECT_NE(ErrorOf([&] { file.LoadFile(PATH, false); }).find("Setup file <./setup/materials.xml> is corrupted."),
                  std::string::npos);
        EXPECT_EQ(file.GetNbrOfGroup("materials"), 0U) << "nothing of a refused file is imported";
    }

    // The file still holds the last case's content here, which is why the kept copy is compared
    // with cases.back().
    NDynamicSetupFile file(PATH, "");
    file.Load();
    EXPECT_FALSE(file.mFileLoaded);
    EXPECT_TRUE(LogHas("Unable to load setup file: ./setup/materials.xml."));
    EXPECT_TRUE(LogHas("The rejected file is kept as ./setup/materials.xml.bad"));
    EXPECT_EQ(ReadAll(PATH + ".bad"), cases.back().second);

    // Without its checksum element a file is taken as it is.
    WriteAll(PATH, Replaced(good, "<crc>28936</crc>\n", ""));
    NDynamicSetupFile unchecked(PATH, "");
    unchecked.LoadFile(PATH, false);
    EXPECT_EQ(unchecked.GetGroup("materials", 0, false)->GetNbrOfGroup("Material"), 3U);
}

TEST(NDynamicSetupFile, MalformedFilesAreRefusedWithTheirKey)
{
    SetupTest::Scratch scratch;
    // An empty content means the file is not written at all. The third file carries 1133, the
    // checksum of an empty root, and what is told is the missing root, not a corrupted file.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"missing.xml", "", "Unable to open setup file <missing.xml>."},
        {"garbage.xml", "not xml", "Unable to open setup file <garbage.xml>."},
        {"noroot.xml", "<?xml version=\"1.0\"?>\n<other/>\n<crc>1133</crc>", "Malformed setup file <noroot.xml>."},
    };
    for (const auto& [name, content, text] : cases) {
        SCOPED_TRACE(name);
        if (!content.empty()) {
            WriteAll(name, content);
        }
        NDynamicSetupFile file(name, "");
        EXPECT_NE(ErrorOf([&] { file.LoadFile(name, false); }).find(text), std::string::npos);
        file.Load();
        EXPECT_FALSE(file.mFileLoaded);
    }
}

TEST(NDynamicSetupFile, ACompleteTemporaryCopyIsPreferredAndPutInPlace)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    const std::string newer = ReadAll(PATH);
    // With its checksum gone the file itself would load without complaint, so reading 90 shows
    // that the temporary copy is preferred and not just a fallback.
    WriteAll(PATH, Replaced(Replaced(newer, "<speed>90</speed>", ""), "<crc>28936</crc>\n", ""));
    WriteAll(PATH + ".tmp", newer);

    NDynamicSetupFile file(PATH, "");
    file.Load();

    EXPECT_TRUE(file.mFileLoaded);
    EXPECT_EQ(file.GetGroup("materials", 0, false)->GetGroup("Material", 1, false)->GetData("speed")->GetValue(), "90");
    EXPECT_FALSE(std::filesystem::exists(PATH + ".tmp"));
    EXPECT_EQ(ReadAll(PATH), newer);
    EXPECT_TRUE(LogHas("Temporary file loaded: ./setup/materials.xml.tmp"));
}

TEST(NDynamicSetupFile, ATemporaryCopyCutShortOrTamperedIsIgnored)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    const std::string good = ReadAll(PATH);
    // A file may lack its checksum, but a temporary copy may not: there the missing element means
    // that the write was cut off. The second case ends after "<speed>9", since the 7 characters of
    // the tag plus one digit make 8, and so holds 9 where the file has 90.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut before its checksum", good.substr(0, good.find("<crc>"))},
        {"cut inside a value", good.substr(0, good.find("<speed>90") + 8)},
        {"tampered", Replaced(good, "<speed>90</speed>", "<speed>1</speed>")},
    };
    for (const auto& [what, temporary] : cases) {
        SCOPED_TRACE(what);
        WriteAll(PATH + ".tmp", temporary);
        NDynamicSetupFile file(PATH, "");
        file.Load();
        EXPECT_TRUE(file.mFileLoaded);
        EXPECT_EQ(file.GetGroup("materials", 0, false)->GetGroup("Material", 1, false)->GetData("speed")->GetValue(),
                  "90");
        EXPECT_TRUE(std::filesystem::exists(PATH + ".tmp"));
        // The next save takes its place.
        ASSERT_TRUE(file.Save(false));
        EXPECT_FALSE(std::filesystem::exists(PATH + ".tmp"));
        EXPECT_EQ(ReadAll(PATH), good);
    }
    EXPECT_TRUE(LogHas("Temporary file ignored, the file itself is read"));
}

TEST(NDynamicSetupFile, ReadsGroupsAndItemsByTheirElements)
{
    SetupTest::Scratch scratch;
    WriteAll("f.xml", "<?xml version=\"1.0\"?>\n<root><Material><a>1</a></Material><Material><a>2</a></Material>"
                      "<Material><a>3</a></Material><Material></Material><Empty></Empty></root>");
    NDynamicSetupFile file("f.xml", "");
    file.LoadFile("f.xml", false);

    EXPECT_EQ(file.GetNbrOfGroup("Material"), 3U);
    EXPECT_EQ(file.GetGroup("Material", 2, false)->GetData("a")->GetValue(), "3");
    // Without child elements an element is a data item, also when it shares a
    // group's name.
    EXPECT_EQ(file.GetData("Material")->GetValue(), "");
    EXPECT_EQ(file.GetData("Empty")->GetValue(), "");
    EXPECT_FALSE(file.HasChanged());
}

TEST(NDynamicSetupFile, ValuesWithBlanksAtTheirEndsStillLoad)
{
    SetupTest::Scratch scratch;
    std::filesystem::create_directories("setup");
    NStringParam padded;
    // The kit trims a text when it reads it, so the checksum written by the save must be summed
    // over the trimmed text. Summed over the raw one it would not match on reading, and the file
    // would be refused.
    padded.Init("  padded \t", "padded");
    NStringParam lines;
    lines.Init("one\r\ntwo\r", "lines");
    NUtils::NParamGroup group("texts");
    group.Add(&padded);
    group.Add(&lines);
    {
        NDynamicSetupFile file("./setup/texts.xml", "");
        file.Add(&group);
        ASSERT_TRUE(file.Save(false));
    }

    NDynamicSetupFile reread("./setup/texts.xml", "");
    reread.Load();

    ASSERT_TRUE(reread.mFileLoaded);
    NDynamicSetupGroup* texts = reread.GetGroup("texts", 0, false);
    EXPECT_EQ(texts->GetData("padded")->GetValue(), "padded");
    EXPECT_EQ(texts->GetData("lines")->GetValue(), "one\ntwo");
}

TEST(NDynamicSetupFile, APurgingSaveDropsGroupsThatAreGone)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    // The file has three materials and this library two, so after binding the third group, Glass,
    // has no parameters behind it. The full save drops it, and LoadFile below would throw if the
    // new checksum did not fit what is left.
    Library two(2);
    NDynamicSetupFile file(PATH, "");
    file.Load();
    Bind(file, two);

    ASSERT_TRUE(file.Save(false));

    const std::string saved = ReadAll(PATH);
    EXPECT_EQ(saved.find("Glass"), std::string::npos);
    NDynamicSetupFile reread(PATH, "");
    reread.LoadFile(PATH, false);
    EXPECT_EQ(reread.GetGroup("materials", 0, false)->GetNbrOfGroup("Material"), 2U);
}

TEST(NDynamicSetupFile, AFailedWriteKeepsTheOldFileAndTheChanges)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    const std::string before = ReadAll(PATH);
    Library library(3);
    NDynamicSetupFile file(PATH, "");
    file.Load();
    Bind(file, library);
    // A directory at the temporary name makes opening it for writing fail, even for a user whom
    // file permissions would not stop.
    std::filesystem::create_directory(PATH + ".tmp");

    library.materials[0]->speed.SetValue(1);
    EXPECT_FALSE(file.Save(true));

    EXPECT_EQ(ReadAll(PATH), before);
    // The change marks must survive the failure: Save(true) skips an unchanged tree, so with the
    // mark lost the later save would not write the speed of 1.
    EXPECT_TRUE(file.HasChanged());
    EXPECT_TRUE(LogHas("Unable to write setup file ./setup/materials.xml"));

    std::filesystem::remove(PATH + ".tmp");
    EXPECT_TRUE(file.Save(true));
    EXPECT_NE(ReadAll(PATH).find("<speed>1</speed>"), std::string::npos);
}

TEST(NDynamicSetupFile, TheTemporaryPathRuleGivesTheFilesOwnName)
{
    // A .tmp before the extension is taken out of the path, so a tree opened by its temporary name
    // still goes by the file's own.
    EXPECT_EQ(NDynamicSetupFile("./setup/tools.tmp.xml", "").GetPath(), "./setup/tools.xml");
    EXPECT_EQ(NDynamicSetupFile("./setup/tools.xml", "").GetPath(), "./setup/tools.xml");
}

TEST(NDynamicSetupSystem, SavesChangedFilesOnceASecond)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    {
        Library library(3);
        NDynamicSetupFile file(PATH, "");
        file.Load();
        Bind(file, library);
        NDynamicSetupSystem::Add(&file);
        NDynamicSetupSystem::Add(&file);
        NDynamicSetupSystem::GetSetup()->Resume();

        library.materials[2]->speed.SetValue(44);
        EXPECT_TRUE(WaitFor([&] { return ReadAll(PATH).find("<speed>44</speed>") != std::string::npos; }));
        EXPECT_TRUE(LogHas("Updated: ./setup/materials.xml"));

        // With saving off nothing is written.
        NDynamicSetupSystem::GetSetup()->mEnabled = false;
        // Gives a pass that began before saving was switched off time to end; otherwise it could
        // still write the 45. The longer wait after the change spans more than one of the
        // one-second passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        library.materials[2]->speed.SetValue(45);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(ReadAll(PATH).find("<speed>45</speed>"), std::string::npos);
        NDynamicSetupSystem::GetSetup()->mEnabled = true;
        // The change made while saving was off is still marked, so a pass after switching on
        // writes it.
        EXPECT_TRUE(WaitFor([&] { return ReadAll(PATH).find("<speed>45</speed>") != std::string::npos; }));

        // The saver works on the file it was given by pointer, so the file has to be taken out
        // before the block ends and destroys it.
        NDynamicSetupSystem::Remove(&file);
        NDynamicSetupSystem::Remove(&file);
    }
    NDynamicSetupSystem::Destroy();
    EXPECT_EQ(NDynamicSetupSystem::Existing(), nullptr);
}

// The saver's passes report to the save report: the failure is told once, however
// many passes it lasts, and saving again ends it.
TEST(NDynamicSetupSystem, AFailedWriteIsToldOnceAndItsEndClearsIt)
{
    SetupTest::Scratch scratch;
    InstallFixtures(false);
    NSetupSaveReport& report = NSetupSaveReport::Get();
    const uint64_t told = report.GetState().mTold;
    {
        Library library(3);
        NDynamicSetupFile file(PATH, "");
        file.Load();
        Bind(file, library);
        std::filesystem::create_directory(PATH + ".tmp");
        NDynamicSetupSystem::Add(&file);
        NDynamicSetupSystem::GetSetup()->Resume();

        library.materials[0]->speed.SetValue(1);
        // Three failed writes show that the failure goes on over several passes, while mTold may
        // rise by one only. The end of the failure is told as well, which makes two.
        EXPECT_TRUE(WaitFor([&] { return report.GetState().mFailedWrites >= 3; }, 10000));
        EXPECT_EQ(report.GetState().mReason, "Is a directory");
        EXPECT_EQ(report.GetState().mTold, told + 1);

        std::filesystem::remove(PATH + ".tmp");
        EXPECT_TRUE(WaitFor([&] { return report.GetState().mReason.empty(); }, 10000));
        EXPECT_EQ(report.GetState().mTold, told + 2);
        EXPECT_NE(ReadAll(PATH).find("<speed>1</speed>"), std::string::npos);
        EXPECT_TRUE(LogHas("Settings are saved again."));
        NDynamicSetupSystem::Remove(&file);
    }
}

// The last change before an orderly stop is saved by the stop, not lost with the
// pass that never came: the tick stands still, so no pass of the thread's own runs.
// The stop's writes report like every pass, and with saving off (as a restore leaves
// it) the stop writes nothing.
TEST(NDynamicSetupSystem, TheStopSavesTheChangeOfTheLastSecond)
{
    struct Case {
        const char* mName;
        bool mEnabled;
        bool mBlocked;       // the temporary file's place is taken by a folder
        bool mOnDisk;        // the change is in the file after the stop
        const char* mReason; // the report's reason after the stop
    };
    const std::vector<Case> cases = {
        {"saved", true, false, true, ""},
        {"failing", true, true, false, "Is a directory"},
        {"saving off", false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        SetupTest::Scratch scratch;
        InstallFixtures(false);
        // Installed before the file is registered, so no pass falls due while the case runs, and
        // put back only after Destroy has ended the saver.
        NTickClock::Install(std::make_shared<NManualTickClock>());
        NSetupSaveReport::Get().Reset();
        {
            Library library(3);
            NDynamicSetupFile file(PATH, "");
            file.Load();
            Bind(file, library);
            if (c.mBlocked) {
                std::filesystem::create_directory(PATH + ".tmp");
            }
            NDynamicSetupSystem::Add(&file);
            NDynamicSetupSystem::GetSetup()->mEnabled = c.mEnabled;
            NDynamicSetupSystem::GetSetup()->Resume();
            // Resume may return before the saver's thread runs. Waiting here makes sure that the
            // stop has a running thread to end.
            ASSERT_TRUE(WaitFor([] { return NDynamicSetupSystem::GetSetup()->IsRunning(); }));

            library.materials[2]->speed.SetValue(44);
            NDynamicSetupSystem::ShutDown();

            EXPECT_EQ(ReadAll(PATH).find("<speed>44</speed>") != std::string::npos, c.mOnDisk);
            EXPECT_FALSE(NDynamicSetupSystem::GetSetup()->IsRunning());
            EXPECT_EQ(NSetupSaveReport::Get().GetState().mReason, c.mReason);
            NDynamicSetupSystem::Remove(&file);
        }
        NDynamicSetupSystem::Destroy();
        NTickClock::Install(nullptr);
    }
    NSetupSaveReport::Get().Reset();
}

TEST(NDynamicSetupSystem, AFailingSaveEndsOnlyThatPass)
{
    SetupTest::Scratch scratch;
    std::filesystem::create_directories("setup");
    NIntParam count;
    count.Init(1, 0, 10, "count");
    NUtils::NParamGroup group("g");
    group.Add(&count);
    ThrowingObserver observer;
    NDynamicSetupFile failing("./setup/failing.xml", "");
    NDynamicSetupGroup* bound = failing.GetGroup("g", 0, true);
    // Builds the state of a tree read from a file but not yet bound: the item holds 5, and the
    // parameter group is set without an update. The binding then first happens inside the saver's
    // pass, where the exception has to be caught.
    bound->ImportDataFromXml(XMLNode::parseString("<?xml version=\"1.0\"?><count>5</count>").getChildNode(0), 0,
                             false);
    // A pass skips a tree without change marks, and an import sets none, so the mark is set by
    // hand.
    bound->GetData("count")->SetChanged(true);
    bound->mParamGroup = &group;
    // The binding at the save pushes "5" into the parameter, whose observer throws.
    count.AddObserver(&observer);
    NDynamicSetupSystem::Add(&failing);
    NDynamicSetupSystem::GetSetup()->Resume();

    EXPECT_TRUE(LogHas("Saving pass ended early"));
    // The lock was given back: registration goes on, and so do later passes.
    NDynamicSetupSystem::Remove(&failing);
    {
        const NUtils::NStreamLock hold(NDynamicSetupSystem::GetSetup()->GetLock());
    }
    // The healthy file uses the same group, so the observer has to go first or its exception could
    // end that file's pass too.
    count.RemoveObserver(&observer);
    NDynamicSetupFile healthy("./setup/healthy.xml", "");
    healthy.Add(&group);
    // No parameter changes after this file is set up, and passes write changed trees only.
    healthy.MarkAllChanged();
    NDynamicSetupSystem::Add(&healthy);
    EXPECT_TRUE(WaitFor([] { return std::filesystem::exists("setup/healthy.xml"); }));
    NDynamicSetupSystem::Remove(&healthy);
}

} // namespace
