/*
 * Loads an NProcessData from files in a scratch working folder and checks both the objects in
 * memory and the files left on disk. The fixture copies the shipped defaults, a test then plants
 * its own files under ./setup, and Load() merges the two. That order matters: a file planted after
 * Load() is not seen until another NProcessData is loaded. The later tests change values on the
 * loaded objects and follow them into the files, either through NSetupSystem or through the
 * dynamic setup thread. Both setup systems are reached through static calls, so they outlive the
 * NProcessData objects that register with them.
 */
#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSystem.h"
#include "process/NProcessData.h"
#include "process/NRoughMaterialSettings.h"
#include "tests/process/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace ProcessTest;
namespace fs = std::filesystem;

// The attributes of a stored value in the parameter XML format.
const std::string VALID = "valid=\"yes\" empty=\"no\"";

// Lists whatever lies in the store folder, .bad and counters files included, so its count can
// exceed the number of assemblies. The order is unspecified, which is why callers look at the size
// alone. A missing folder makes directory_iterator throw, so a call after Load() also proves that
// the folder exists.
std::vector<std::string> StoreFiles()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("./setup/toolstore")) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Holds no tools and no measures; tools seen on such an assembly after loading come from the
// catalog file matching its id. The arguments are pasted in unescaped, so they must not contain
// XML special characters.
std::string StoreAssemblyXml(const std::string& id, const std::string& uid, bool fourAxes, bool installed)
{
    return "<?xml version=\"1.0\"?>\n<root><id>" + id + "</id><uid>" + uid + "</uid><IsInstalled>" +
           (installed ? "true" : "false") + "</IsInstalled><CanDoFourAxes>" + (fourAxes ? "true" : "false") +
           "</CanDoFourAxes></root>\n";
}

// Pass "?" for a location without an assembly; it is also what both settings hold on a fresh
// machine. Call it before Load(), which decides from these two names what is installed.
void WriteInstalled(const std::string& mainSpindle, const std::string& drill)
{
    WriteAll("./setup/toolsInstalled.xml", "<?xml version=\"1.0\"?>\n<root><MainSpindleUID " + VALID + ">" + mainSpindle +
                                               "</MainSpindleUID><DrillUID " + VALID + ">" + drill +
                                               "</DrillUID></root>\n");
}

struct ProcessDataFixture : ::testing::Test {
    // The scratch member is built before this body runs, so the setup and defaults folders already
    // exist when the copies start.
    ProcessDataFixture()
    {
        // The setup object is shared by the whole test program, so the base folder is set again
        // for each test instead of relying on what an earlier one left.
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
        fs::copy_file(ShippedDefaults() + "/materials.xml", "./defaults/materials.xml");
        CopyFolder(ShippedDefaults() + "/process", "./defaults/process");
        CopyFolder(ShippedDefaults() + "/toolCatalog", "./defaults/toolCatalog");
    }
    // Returns the first assembly with this uid, or null if there is none. The pointer is not owned
    // and is good only while data lives.
    NToolAssembly* Assembly(NProcessData& data, const std::string& uid)
    {
        for (const auto& assembly : data.mToolStore.mListOfAssembly.mAssemblies) {
            if (assembly->mUid.GetValue() == uid) {
                return assembly.get();
            }
        }
        return nullptr;
    }
    Scratch scratch;
};

// Plays two starts in the same folder. The first NProcessData sits in its own scope so that it is
// destroyed before the second loads, as it would be between two runs of the program.
TEST_F(ProcessDataFixture, FreshMachineGetsProcessFilesAndTheFirstStoreAssembly)
{
    {
        NProcessData data;
        // The check throws until Load() has run, so code that needs process data fails with a
        // clear message instead of working on empty libraries.
        EXPECT_NE(ErrorOf([&] { data.CheckHasBeenLoaded(); }).find("No Process data loaded."), std::string::npos);
        data.Load();
        EXPECT_NO_THROW(data.CheckHasBeenLoaded());
        EXPECT_EQ(data.mProcessDataLibrary.mToolTypes.size(), 5u);
        EXPECT_TRUE(Exists("./setup/process/EdgeCutter.xml"));
        EXPECT_TRUE(Exists("./setup/materials.xml"));
        EXPECT_EQ(data.mMaterialLibrary.mMaterials.size(), 5u);
        EXPECT_EQ(data.mToolCatalog.mListOfAssembly.mAssemblies.size(), 2u);
        EXPECT_TRUE(data.mToolStore.mLoaded);
        EXPECT_EQ(data.mToolStore.mMainSpindleUID.GetValue(), "?");
        // Index 0 is the main spindle and index 1 the drill; the installation tests below rely on
        // this order.
        ASSERT_EQ(data.mToolStore.mLocations.size(), 2u);
        EXPECT_EQ(data.mToolStore.mLocations[1]->mName.GetValue(), "DRILL");
        EXPECT_EQ(data.mToolStore.mLocations[0]->mToolAssemblyUID.GetValue(), "?");

        // The catalog holds two assemblies, but the empty store receives one, made from 90825.
        ASSERT_EQ(data.mToolStore.mListOfAssembly.mAssemblies.size(), 1u);
        const NToolAssembly& first = *data.mToolStore.mListOfAssembly.mAssemblies[0];
        EXPECT_TRUE(std::regex_match(first.mUid.GetValue(), std::regex("[0-9]{17}")));
        // The store file name is the catalog id, a space and the uid. The part before the space
        // leads back to the default file, here 90825.xml in the catalog folder.
        EXPECT_EQ(first.mFile.GetPath(), "./setup/toolstore/90825 " + first.mUid.GetValue() + ".xml");
        EXPECT_EQ(first.mFile.GetDefaultPath(), "./defaults/toolCatalog/90825.xml");
        EXPECT_TRUE(std::regex_match(first.mDescription.GetValue(),
                                     std::regex("Created on [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9:]{8}\\.[0-9]{3}")));
        EXPECT_FALSE(first.mUid.IsEnabled());
        // Creating an assembly does not install it, so both locations stay at "?".
        EXPECT_FALSE(first.mIsInstalled.GetValue());
        ASSERT_EQ(first.mTools.size(), 4u);
        EXPECT_EQ(first.mTools[3]->mCounterID.GetValue(), "90825-P");
        EXPECT_NE(first.mTools[0]->mToolProcessData.mToolType, nullptr);
        ASSERT_EQ(first.mMeasures.size(), 2u);
        EXPECT_DOUBLE_EQ(first.mMeasures[1]->mValue.GetValue(), 20.0);
        EXPECT_TRUE(Exists(first.mFile.GetPath()));
        // A second Load() on the same object is refused, not merged into the first; reloading
        // takes a new NProcessData.
        EXPECT_NE(ErrorOf([&] { data.Load(); }).find("Process data already loaded."), std::string::npos);
        // Log lines are written by another thread, so LogHas polls for up to four seconds instead
        // of reading the file once.
        EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "ToolCatalog: Loading file <./defaults/toolCatalog/90825.xml>"));
        EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "ProcessDataLibrary: Loading file <./setup/process/DrillBit.xml>"));
    }
    // The next start creates nothing new, copies again what was deleted and drops dumps.
    fs::remove("./setup/process/DrillBit.xml");
    // This text is not XML, so the next start must rename the file to .bad. DrillBit.xml, which is
    // simply gone, is copied again from the defaults.
    WriteAll("./setup/process/RoughingWheel.xml", "edited");
    WriteAll("./setup/toolstore/crash.dump", "x");
    NProcessData again;
    again.Load();
    // A count of one shows two things at once: the dump was removed, and a store that already has
    // an assembly gets no second one.
    EXPECT_EQ(StoreFiles().size(), 1u);
    EXPECT_EQ(again.mToolStore.mListOfAssembly.mAssemblies[0]->mTools.size(), 4u);
    EXPECT_TRUE(Exists("./setup/process/DrillBit.xml"));
    EXPECT_TRUE(Exists("./setup/process/RoughingWheel.xml.bad"));
    EXPECT_FALSE(Exists("./setup/toolstore/crash.dump"));
}

// The counters file must not be taken for an assembly, nor make the store look filled. The first
// assembly is therefore still created: two files in the folder, one assembly in memory.
TEST_F(ProcessDataFixture, CountersFileOfTheCatalogAssemblyIsNoStoreAssembly)
{
    WriteAll("./setup/toolstore/90825.counters.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
    NProcessData data;
    data.Load();
    EXPECT_EQ(StoreFiles().size(), 2u);
    EXPECT_EQ(data.mToolStore.mListOfAssembly.mAssemblies.size(), 1u);
}

// The first store assembly is created when the catalog offers exactly one candidate. The first
// pass removes 90825.xml, leaving none; the second copies it to other.xml, giving two. Neither is
// an error: Load() still completes with an empty store.
TEST_F(ProcessDataFixture, CatalogWithoutOrWithTwoFirstAssembliesCreatesNothing)
{
    for (const bool twice : {false, true}) {
        // Both passes share one scratch folder, so store and catalog are rebuilt here. remove_all
        // accepts a folder that does not exist, as is the case for the store on the first pass.
        fs::remove_all("./setup/toolstore");
        fs::remove_all("./defaults/toolCatalog");
        CopyFolder(ShippedDefaults() + "/toolCatalog", "./defaults/toolCatalog");
        if (twice) {
            fs::copy_file("./defaults/toolCatalog/90825.xml", "./defaults/toolCatalog/other.xml");
        } else {
            fs::remove("./defaults/toolCatalog/90825.xml");
        }
        NProcessData data;
        data.Load();
        EXPECT_TRUE(data.mLoaded);
        EXPECT_TRUE(data.mToolStore.mListOfAssembly.mAssemblies.empty()) << twice;
        EXPECT_TRUE(StoreFiles().empty()) << twice;
    }
}

// The settings in toolsInstalled.xml win over the flags stored with the assemblies. U1 is stored
// as false but named, so it ends up installed; U2 and U6 are stored as true but not named, so they
// are cleared.
TEST_F(ProcessDataFixture, InstallationRuleAtStartUp)
{
    WriteInstalled("U1", "?");
    WriteAll("./setup/toolstore/90825 U1.xml", StoreAssemblyXml("90825", "U1", false, false));
    WriteAll("./setup/toolstore/90826 U2.xml", StoreAssemblyXml("90826", "U2", true, true));
    // Stored as installed but named by no setting: clearing it must not cost U1 its place,
    // whichever of the two the folder lists first.
    WriteAll("./setup/toolstore/90825 U6.xml", StoreAssemblyXml("90825", "U6", false, true));
    NProcessData data;
    data.Load();
    NToolAssembly* u1 = Assembly(data, "U1");
    NToolAssembly* u2 = Assembly(data, "U2");
    ASSERT_NE(u1, nullptr);
    ASSERT_NE(u2, nullptr);
    EXPECT_TRUE(u1->mIsInstalled.GetValue());
    EXPECT_EQ(u1->GetLocation(), data.mToolStore.mLocations[0].get());
    // The location is handed down to the tools, so a tool can be asked directly where it is
    // mounted.
    EXPECT_EQ(u1->mTools[0]->GetLocation()->mName.GetValue(), "MAIN_SPINDLE");
    EXPECT_FALSE(u2->mIsInstalled.GetValue());
    EXPECT_EQ(u2->GetLocation(), nullptr);
    EXPECT_FALSE(Assembly(data, "U6")->mIsInstalled.GetValue());
    EXPECT_EQ(Assembly(data, "U6")->GetLocation(), nullptr);
    // Clearing U6, which is of the same kind as U1, must leave the setting and the location still
    // naming U1.
    EXPECT_EQ(data.mToolStore.mMainSpindleUID.GetValue(), "U1");
    EXPECT_EQ(data.mToolStore.mLocations[0]->mToolAssemblyUID.GetValue(), "U1");
    // The stored flag of U2 was written back as cleared.
    EXPECT_NE(ReadAll("./setup/toolstore/90826 U2.xml").find("<IsInstalled>false</IsInstalled>"), std::string::npos);
}

// What the assembly can do decides its place, not the setting that names it. U2 can do four axes,
// so it goes to the drill and the drill setting takes over its uid.
TEST_F(ProcessDataFixture, FourAxesAssemblyNamedByTheMainSpindleGoesToTheDrill)
{
    WriteInstalled("U2", "?");
    WriteAll("./setup/toolstore/90826 U2.xml", StoreAssemblyXml("90826", "U2", true, false));
    NProcessData data;
    data.Load();
    EXPECT_EQ(Assembly(data, "U2")->GetLocation()->mName.GetValue(), "DRILL");
    EXPECT_EQ(data.mToolStore.mDrillUID.GetValue(), "U2");
}

// Without toolsInstalled.xml no setting names U1, so its stored true flag is cleared at loading.
TEST_F(ProcessDataFixture, MissingInstalledToolsFileLeavesEverythingUninstalled)
{
    WriteAll("./setup/toolstore/90825 U1.xml", StoreAssemblyXml("90825", "U1", false, true));
    NProcessData data;
    data.Load();
    EXPECT_EQ(data.mToolStore.mDrillUID.GetValue(), "?");
    EXPECT_EQ(data.mToolStore.mLocations[1]->mToolAssemblyUID.GetValue(), "?");
    EXPECT_FALSE(Assembly(data, "U1")->mIsInstalled.GetValue());
}

// Installing one assembly uninstalls the other of its kind; the reactions nested in
// that must not undo the installation just made.
TEST_F(ProcessDataFixture, InstallingAnAssemblyKeepsItTheOnlyOneOfItsKind)
{
    WriteInstalled("U1", "?");
    WriteAll("./setup/toolstore/90825 U1.xml", StoreAssemblyXml("90825", "U1", false, false));
    WriteAll("./setup/toolstore/90825 U3.xml", StoreAssemblyXml("90825", "U3", false, false));
    WriteAll("./setup/toolstore/90826 U2.xml", StoreAssemblyXml("90826", "U2", true, false));
    NProcessData data;
    data.Load();
    NToolAssembly* u1 = Assembly(data, "U1");
    NToolAssembly* u3 = Assembly(data, "U3");
    NToolAssembly* u2 = Assembly(data, "U2");

    // Capturing starts after Load() so that messages printed while loading cannot satisfy the
    // checks on the text below.
    testing::internal::CaptureStdout();
    // Setting the flag is the whole trigger. The move of U1 out of the spindle, the new location
    // of U3 and the change of the setting all happen inside this call, so they can be checked
    // right after it.
    u3->mIsInstalled.SetValue(true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(u3->mIsInstalled.GetValue());
    EXPECT_EQ(u3->GetLocation(), data.mToolStore.mLocations[0].get());
    EXPECT_TRUE(u3->mTools[0]->HasLocation());
    EXPECT_FALSE(u1->mIsInstalled.GetValue());
    EXPECT_EQ(u1->GetLocation(), nullptr);
    // HasLocation() is asked here because GetLocation() of a tool throws when it has none, while
    // that of an assembly returns null.
    EXPECT_FALSE(u1->mTools[0]->HasLocation());
    EXPECT_EQ(data.mToolStore.mMainSpindleUID.GetValue(), "U3");
    EXPECT_EQ(data.mToolStore.mLocations[0]->mToolAssemblyUID.GetValue(), "U3");
    EXPECT_NE(printed.find("Moving tool U1 to not installed"), std::string::npos);
    EXPECT_NE(printed.find("Tool assembly changed location"), std::string::npos);
    // The other kind is not touched.
    u2->mIsInstalled.SetValue(true);
    EXPECT_TRUE(u3->mIsInstalled.GetValue());
    EXPECT_EQ(data.mToolStore.mDrillUID.GetValue(), "U2");

    // Uninstalling U3 releases the main spindle and does not bring back U1, which it had replaced.
    // U2 in the drill is unaffected.
    u3->mIsInstalled.SetValue(false);
    EXPECT_EQ(u3->GetLocation(), nullptr);
    EXPECT_EQ(data.mToolStore.mMainSpindleUID.GetValue(), "");
    EXPECT_EQ(data.mToolStore.mLocations[0]->mToolAssemblyUID.GetValue(), "");
    EXPECT_EQ(data.mToolStore.mDrillUID.GetValue(), "U2");

    // The installed-tool settings reach their file through the setup system.
    u1->mIsInstalled.SetValue(true);
    // Save() has written the file by the time it returns, so it can be read at once, unlike the
    // store files that the dynamic setup thread writes.
    NSetupSystem::Save(true);
    EXPECT_NE(ReadAll("./setup/toolsInstalled.xml").find("U1"), std::string::npos);
}

// A material keeps its own values but takes its defaults from the material named in mDefaultName.
// Hi-Index 1.67 names CR39, so its feed stays at 90 while its default equals the feed of CR39.
TEST_F(ProcessDataFixture, MaterialsTakeTheDefaultsOfTheMaterialTheyName)
{
    NProcessData data;
    data.Load();
    const NMaterial& cr39 = *data.mMaterialLibrary.mMaterials[0];
    const NMaterial& hiIndex = *data.mMaterialLibrary.mMaterials[2];
    const NMaterial& glass = *data.mMaterialLibrary.mMaterials[4];
    EXPECT_EQ(hiIndex.mDefaultName.GetValue(), "CR39");
    EXPECT_DOUBLE_EQ(hiIndex.mRegular.mRoughFeedPct.GetValue(), 90.0);
    EXPECT_DOUBLE_EQ(hiIndex.mRegular.mRoughFeedPct.GetDefaultValue(), cr39.mRegular.mRoughFeedPct.GetValue());
    // Its own identity stays.
    EXPECT_EQ(hiIndex.mName.GetDefaultValue(), "Hi-Index 1.67");
    EXPECT_EQ(hiIndex.mDefaultName.GetDefaultValue(), "CR39");
    EXPECT_EQ(hiIndex.mDcsLmattype.GetDefaultValue(), 3);
    EXPECT_EQ(hiIndex.mAR.mLmatId.GetDefaultValue(), 103);
    EXPECT_DOUBLE_EQ(glass.mRegular.mRoughFeedPct.GetDefaultValue(), 60.0);

    const NProcessToolType* roughing = data.mProcessDataLibrary.GetToolType("ROUGHING_WHEEL");
    // Goes from material to phase to settings. mSettings is held through a base type, so the cast
    // is needed to reach the spiral values. The returned reference points into data and must not
    // outlive it.
    auto rpm = [&](const char* material) -> const NUIDoubleParam& {
        auto* phase = dynamic_cast<NRoughMaterialSettings*>(
            roughing->GetProcessMaterial(material)->GetPhase("Roughing")->mSettings.get());
        return phase->mSpiral.mGeneral.mToolRpm;
    };
    // The same rule holds for the process settings of a tool type: its own value of 14 stands
    // beside a default of 15.
    EXPECT_DOUBLE_EQ(rpm("Hi-Index 1.67").GetValue(), 14.0);
    EXPECT_DOUBLE_EQ(rpm("Hi-Index 1.67").GetDefaultValue(), 15.0);
    EXPECT_DOUBLE_EQ(rpm("Glass").GetDefaultValue(), 10.0);
}

// Plants several kinds of damage before a single Load(), so it also shows that one bad file does
// not keep the others from loading.
TEST_F(ProcessDataFixture, BadLibraryFilesAreSetAsideAndTheRestLoads)
{
    WriteInstalled("U1", "?");
    WriteAll("./setup/toolstore/90825 U1.xml", "not XML at all");
    // Well-formed XML with a geometry that no tool has. The file fails while its tools are built,
    // not while it is parsed, yet it is set aside and rebuilt like the unreadable one.
    WriteAll("./setup/toolstore/90826 U2.xml",
             "<?xml version=\"1.0\"?>\n<root><uid>U2</uid><toolAssembly><tool><name>X</name>"
             "<geometry>SPHERE</geometry></tool></toolAssembly></root>\n");
    // No catalog file matches the id "odd"; the assembly must still load from its own file.
    WriteAll("./setup/toolstore/odd U5.xml", StoreAssemblyXml("odd", "U5", false, false));
    fs::create_directories("./setup/process");
    const std::string badCrc = ReadAll("./defaults/process/DrillBit.xml");
    // Changes nothing but the checksum of a good file, so a rejection can come only from the
    // checksum test.
    WriteAll("./setup/process/DrillBit.xml", std::regex_replace(badCrc, std::regex("<crc>[0-9]+</crc>"), "<crc>7</crc>"));
    WriteAll("./setup/ChuckStore/Chuck A.xml", "<<<");
    NProcessData data;
    data.Load();
    EXPECT_TRUE(data.mLoaded);
    // The unreadable file was set aside and the assembly rebuilt from its catalog file.
    EXPECT_TRUE(Exists("./setup/toolstore/90825 U1.xml.bad"));
    // The unknown geometry cost only its own file.
    EXPECT_EQ(ReadAll("./setup/toolstore/90826 U2.xml.bad").find("SPHERE") != std::string::npos, true);
    EXPECT_NE(ReadAll("./setup/toolstore/90826 U2.xml").find("<name>Groove</name>"), std::string::npos);
    // U1 and U2, rebuilt from their catalog files, plus U5.
    EXPECT_EQ(data.mToolStore.mListOfAssembly.mAssemblies.size(), 3u);
    EXPECT_NE(Assembly(data, "U5"), nullptr);
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Trying to create a tool geometry that doesn't exist."));
    // The process file with the wrong checksum was kept and its defaults apply.
    EXPECT_TRUE(Exists("./setup/process/DrillBit.xml.bad"));
    EXPECT_EQ(data.mProcessDataLibrary.GetToolType("DRILL_BIT")->mMaterials.size(), 5u);
    // The unreadable chuck file too; the chuck keeps its defaults.
    ASSERT_EQ(data.mChuckStore.mChucks.size(), 1u);
    EXPECT_EQ(data.mChuckStore.mChucks[0]->mASize.GetValue(), 20);
    EXPECT_TRUE(Exists("./setup/ChuckStore/Chuck A.xml.bad"));
    EXPECT_EQ(data.mMaterialLibrary.mMaterials.size(), 5u);
}

TEST_F(ProcessDataFixture, StoreAssemblyChangesAreWrittenBackByTheDynamicSetupThread)
{
    {
        NProcessData data;
        data.Load();
        // The dynamic setup thread has to be running for the edits below to reach the store file;
        // no save is called here.
        NDynamicSetupSystem::GetSetup()->Resume();
        NToolAssembly& first = *data.mToolStore.mListOfAssembly.mAssemblies[0];
        first.mTools[0]->mRadius.SetValue(9.75);
        // The write happens on another thread at some later moment, hence the polling. Values are
        // stored with six decimals, so 9.75 is looked for as 9.750000.
        EXPECT_TRUE(WaitFor([&] {
            return ReadAll(first.mFile.GetPath()).find("<radius>9.750000</radius>") != std::string::npos;
        }));
        // Through the measure too: the edit reaches the tool and the file.
        first.mMeasures[0]->mValue.SetValue(8.5);
        EXPECT_DOUBLE_EQ(first.mTools[0]->mRadius.GetValue(), 8.5);
        EXPECT_TRUE(WaitFor([&] {
            return ReadAll(first.mFile.GetPath()).find("<radius>8.500000</radius>") != std::string::npos;
        }));
    }
}

// Destroying NProcessData must withdraw its parameters from the setup system. If they stayed
// registered, the saves below would reach freed objects or write values nobody asked to keep.
TEST_F(ProcessDataFixture, TeardownWithdrawsWhatTheSetupSystemHolds)
{
    WriteAll("./setup/ChuckStore/A.xml", "<?xml version=\"1.0\"?>\n<root><name " + VALID + ">A</name><ASize " + VALID + ">30</ASize></root>\n");
    {
        NProcessData data;
        data.Load();
        ASSERT_EQ(data.mChuckStore.mChucks.size(), 1u);
        // Changed in memory but never saved: the file says 30, so finding 31 there later would
        // mean that a withdrawn group was still written.
        data.mChuckStore.mChucks[0]->mASize.SetValue(31);
        data.mToolStore.mMainSpindleUID.SetValue("changed");
    }
    // Nothing of the destroyed libraries is read or written any more.
    NSetupSystem::SaveParamGroups();
    NSetupSystem::Save(false);
    EXPECT_NE(ReadAll("./setup/ChuckStore/A.xml").find(">30</ASize>"), std::string::npos);
    EXPECT_EQ(ReadAll("./setup/toolsInstalled.xml").find("changed"), std::string::npos);
}

} // namespace
