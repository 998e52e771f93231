/*
 * Tests how a folder of XML files becomes a library of tool types, each holding materials that
 * hold phases. Load goes through ./setup/process, skips some files by name and builds one tool
 * type from each remaining file. Lookups then go down level by level, by uid, material name and
 * phase name, and raise an error for an unknown key instead of returning null. The faulty files
 * show how far an error reaches: an unknown phase costs the rest of its material, a missing
 * material name ends the whole load.
 */
#include "process/NDrillMaterialSettings.h"
#include "process/NProcessDataLibrary.h"
#include "process/NRoughMaterialSettings.h"
#include "tests/process/ProcessTestSupport.h"
#include "utils/NAngle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace ProcessTest;

// Gives the name alone, which is enough to choose the settings class; the parameters then keep
// their built-in values.
std::string Phase(const std::string& type)
{
    return "<Phase><name>" + type + "</name></Phase>";
}

// The name is made different from the uid on purpose: with uid T1 it is "N T1", so a lookup by the
// wrong one of the two cannot succeed by chance.
std::string ToolTypeXml(const std::string& uid, const std::string& materials)
{
    return "<?xml version=\"1.0\"?>\n<root><ToolType><uid>" + uid + "</uid><name>N " + uid + "</name>" + materials +
           "</ToolType></root>\n";
}

// Always writes both names, so a test that needs a material without a name has to spell out its
// XML.
std::string Material(const std::string& name, const std::string& phases)
{
    return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name>" + phases + "</Material>";
}

TEST(ProcessDataLibrary, LoadsTheShippedToolTypesWithTheirPhases)
{
    Scratch scratch;
    CopyFolder(ShippedDefaults() + "/process", "./defaults/process");
    // The same files serve as defaults and as setup, which is why both load flags are set and why
    // value and default of the drill speed agree at 12.5.
    CopyFolder(ShippedDefaults() + "/process", "./setup/process");
    NProcessDataLibrary library;
    library.Load();
    EXPECT_TRUE(library.mLoaded);
    ASSERT_EQ(library.mToolTypes.size(), 5u);
    const NProcessToolType* drill = library.GetToolType("DRILL_BIT");
    EXPECT_EQ(drill->mName.GetValue(), "Drill bit");
    EXPECT_TRUE(drill->mFile.mDefaultLoaded);
    EXPECT_TRUE(drill->mFile.mFileLoaded);
    ASSERT_EQ(drill->mMaterials.size(), 5u);
    const NProcessMaterial* glass = drill->GetProcessMaterial("Glass");
    ASSERT_EQ(glass->mPhases.size(), 1u);
    // The settings are stored under their base class, so the cast both reaches the drill block and
    // proves that the phase name selected the right class. The library keeps ownership.
    auto* drilling = dynamic_cast<NDrillMaterialSettings*>(glass->GetPhase("Drilling")->mSettings.get());
    ASSERT_NE(drilling, nullptr);
    EXPECT_DOUBLE_EQ(drilling->mDrillTool.mDrill.mToolRpm.GetValue(), 12.5);
    EXPECT_DOUBLE_EQ(drilling->mDrillTool.mDrill.mToolRpm.GetDefaultValue(), 12.5);
    EXPECT_TRUE(drilling->mDrillTool.mDrill.mToolRpm.IsValid());

    const NProcessToolType* roughing = library.GetToolType("ROUGHING_WHEEL");
    auto* rough = dynamic_cast<NRoughMaterialSettings*>(
        roughing->GetProcessMaterial("CR39")->GetPhase("Roughing")->mSettings.get());
    ASSERT_NE(rough, nullptr);
    EXPECT_EQ(rough->mSpiral.mSpiral.mMethod.GetId(), 0);
    EXPECT_TRUE(rough->mSpiral.mSpiral.mMethod.IsValid());
    EXPECT_NEAR(rough->mSpiral.mSpiralIn.mAngle.GetDegrees(), 360.0, 1e-9);
    // The file's default of an angle is in degrees too.
    EXPECT_NEAR(rough->mSpiral.mSpiralIn.mAngle.GetDefaultValue(), NAngle::TWO_PI, 1e-9);
    EXPECT_NE(ErrorOf([&] { roughing->GetProcessMaterial("CR39")->GetPhase("Drilling"); }).find(
                  "Phase <Drilling> doesn't exist."),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { roughing->GetProcessMaterial("Wood"); }).find(
                  "Material <Wood> is not defined for this tool"),
              std::string::npos);
}

// Five files lie in the folder and two are loaded. A copy, a doubled extension and a different
// extension are each passed over with a log line, not an error.
TEST(ProcessDataLibrary, FileNameFilterAndToolTypeLookUpByUid)
{
    Scratch scratch;
    const std::string one = ToolTypeXml("T1", Material("CR39", Phase("Roughing")));
    WriteAll("./setup/process/Roughing.xml", one);
    WriteAll("./setup/process/Roughing - Copy.xml", ToolTypeXml("T2", ""));
    WriteAll("./setup/process/old.xml.xml", ToolTypeXml("T3", ""));
    WriteAll("./setup/process/notes.txt", "notes");
    // Nothing else filters: a counters-like name is a tool type like any other.
    WriteAll("./setup/process/tool.counters.xml", ToolTypeXml("T4", ""));
    NProcessDataLibrary library;
    library.Load();
    ASSERT_EQ(library.mToolTypes.size(), 2u);
    EXPECT_EQ(library.GetToolType("T1")->mFile.GetPath(), "./setup/process/Roughing.xml");
    EXPECT_EQ(library.GetToolType("T4")->mName.GetValue(), "N T4");
    // Neither the display name nor the file name works as a key, although both belong to tool
    // types that were loaded.
    EXPECT_NE(ErrorOf([&] { library.GetToolType("N T1"); }).find("Tool type <N T1> doesn't exist"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { library.GetToolType("Roughing"); }).find("doesn't exist"), std::string::npos);
    for (const char* ignored : {"Roughing - Copy.xml", "old.xml.xml", "notes.txt"}) {
        EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, std::string("Ignoring file <./setup/process/") + ignored + ">")) << ignored;
    }
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Loading file <./setup/process/Roughing.xml>"));
}

TEST(ProcessDataLibrary, EmptyFolderGivesAnEmptyLibrary)
{
    Scratch scratch;
    NProcessDataLibrary library;
    library.Load();
    EXPECT_TRUE(library.mToolTypes.empty());
    // The test creates no such folder itself; Load makes it and finishes normally with nothing in
    // it.
    EXPECT_TRUE(std::filesystem::is_directory("./setup/process"));
    EXPECT_NE(ErrorOf([&] { library.GetToolType(""); }).find("TOOL_TYPE_DOESNT_EXIST"), std::string::npos);
}

// Phases are added in order until the unknown one. CR39 keeps Roughing and loses Finishing, which
// came after Sanding, although that type is known, as Poly shows by loading it.
TEST(ProcessDataLibrary, UnknownPhaseTypeEndsOnlyItsMaterial)
{
    Scratch scratch;
    WriteAll("./setup/process/T.xml",
             ToolTypeXml("T", Material("CR39", Phase("Roughing") + Phase("Sanding") + Phase("Finishing")) +
                                  Material("Poly", Phase("Finishing"))));
    NProcessDataLibrary library;
    library.Load();
    const NProcessToolType* type = library.GetToolType("T");
    ASSERT_EQ(type->mMaterials.size(), 2u);
    ASSERT_EQ(type->mMaterials[0]->mPhases.size(), 1u);
    EXPECT_EQ(type->mMaterials[0]->mPhases[0]->mSettings->mName.GetValue(), "Roughing");
    EXPECT_EQ(type->mMaterials[1]->mPhases.size(), 1u);
    // The problem is reported in the log alone: Load returns normally, so callers do not notice
    // the shortened material.
    EXPECT_TRUE(LogHas(NLog::LOG_TOOLS, "Phase type <Sanding> doesn't exist."));
}

// Both entries are created, but the phases are attached by material name and the first match wins.
// The first ends with two phases and the second with none, so the number of materials does not
// equal the number of different names.
TEST(ProcessDataLibrary, SecondMaterialOfTheSameNameAddsItsPhasesToTheFirst)
{
    Scratch scratch;
    WriteAll("./setup/process/T.xml",
             ToolTypeXml("T", Material("CR39", Phase("Roughing")) + Material("CR39", Phase("Drilling"))));
    NProcessDataLibrary library;
    library.Load();
    const NProcessToolType* type = library.GetToolType("T");
    ASSERT_EQ(type->mMaterials.size(), 2u);
    EXPECT_EQ(type->mMaterials[0]->mPhases.size(), 2u);
    EXPECT_TRUE(type->mMaterials[1]->mPhases.empty());
}

TEST(ProcessDataLibrary, MaterialWithoutNameEndsTheLoad)
{
    Scratch scratch;
    WriteAll("./setup/process/A.xml", ToolTypeXml("A", Material("CR39", Phase("Roughing"))));
    NProcessDataLibrary first;
    // Shows that the folder loads before the file is replaced, so the later error comes from the
    // new content.
    first.Load();
    WriteAll("./setup/process/A.xml",
             ToolTypeXml("A", Material("CR39", "") + "<Material><Default_Name>X</Default_Name></Material>"));
    NProcessDataLibrary library;
    EXPECT_NE(ErrorOf([&] { library.Load(); }).find("NSetupGroup::GetData - name not found."), std::string::npos);
    // Load sets this only on full success. After the error the library still contains the tool
    // type with its first material, so a filled mToolTypes does not mean the load was complete.
    EXPECT_FALSE(library.mLoaded);
    ASSERT_EQ(library.mToolTypes.size(), 1u);
    EXPECT_EQ(library.mToolTypes[0]->mMaterials.size(), 1u);
}

} // namespace
