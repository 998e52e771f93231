/*
 * Exercises loading, listing and saving of materials against two files: a setup file and a
 * defaults file that stands in when the setup file is absent or damaged. Each test creates a
 * Scratch, puts one or both files in place and then calls Load, which fills mMaterials in file
 * order. Small hand-written XML is used where a test needs a precise fault or a known order, the
 * shipped defaults where it needs complete data. Loading also rewrites the setup file with a
 * checksum when the defaults had to be used.
 */
#include "params/NDynamicSetupSystem.h"
#include "params/NUIListParam.h"
#include "process/NMaterialLibrary.h"
#include "tests/process/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace ProcessTest;

const std::string SETUP = "./setup/materials.xml";
const std::string DEFAULTS = "./defaults/materials.xml";

// Works once per Scratch, because copy_file fails when the target already exists. The setup file
// is left alone, so a test decides separately whether there is one.
void InstallShippedDefaults()
{
    std::filesystem::copy_file(ShippedDefaults() + "/materials.xml", DEFAULTS);
}

// An empty defaultName leaves the element out altogether instead of writing an empty one; that is
// how a test makes the load fail.
std::string MaterialXml(const std::string& name, const std::string& defaultName, int lmattype)
{
    std::string xml = "<Material><name>" + name + "</name>";
    if (!defaultName.empty()) {
        xml += "<Default_Name>" + defaultName + "</Default_Name>";
    }
    return xml + "<dcs_lmattype>" + std::to_string(lmattype) + "</dcs_lmattype></Material>";
}

// Adds no checksum, and such files still load: the crc is checked when present but not required.
std::string FileXml(const std::string& materials)
{
    return "<?xml version=\"1.0\"?>\n<root>" + materials + "</root>\n";
}

TEST(MaterialLibrary, FirstStartTakesTheDefaultsAndWritesTheSetupFile)
{
    Scratch scratch;
    InstallShippedDefaults();
    {
        NMaterialLibrary library;
        library.Load();
        ASSERT_EQ(library.mMaterials.size(), 5u);
        const NMaterial& cr39 = *library.mMaterials[0];
        EXPECT_EQ(cr39.mName.GetValue(), "CR39");
        EXPECT_EQ(cr39.mDefaultName.GetValue(), "CR39");
        EXPECT_EQ(cr39.mDcsLmattype.GetValue(), 1);
        EXPECT_DOUBLE_EQ(cr39.mRegular.mRoughFeedPct.GetValue(), 100.0);
        EXPECT_TRUE(cr39.mRegular.mRoughFeedPct.IsValid());
        EXPECT_EQ(library.mMaterials[2]->mDefaultName.GetValue(), "CR39");
        EXPECT_EQ(library.mMaterials[3]->mGroup.GetNumber(), 3);
        EXPECT_FALSE(cr39.mDcsLmattype.IsEnabled());
        EXPECT_FALSE(cr39.mActivateFrontSafetyBevel.IsVisible());
        EXPECT_EQ(cr39.mActivateBackSafetyBevel.GetUILabel(), "Back SB ");
        EXPECT_EQ(cr39.mThick.mLmatId.GetName(), "Thick_dcs_Lmatid");
        EXPECT_EQ(cr39.mAR.mLmatId.GetUILabel(), "AR LMATID");
    }
    const std::string saved = ReadAll(SETUP);
    EXPECT_NE(saved.find("<RoughFeedPct>100.000000</RoughFeedPct>"), std::string::npos);
    EXPECT_NE(saved.find("<crc>"), std::string::npos);
    EXPECT_TRUE(LogHas(NLog::LOG_INIT, "Material Library: Loading file."));

    // The next start reads the setup file itself.
    NMaterialLibrary again;
    again.Load();
    // Tells the two starts apart: equal material counts alone would also result if the defaults
    // had been used again.
    EXPECT_TRUE(again.mFile.mFileLoaded);
    EXPECT_EQ(again.mMaterials.size(), 5u);
}

TEST(MaterialLibrary, MaterialListStartsWithTheUnknownItemAndIsBuiltOnce)
{
    Scratch scratch;
    WriteAll(SETUP, FileXml(MaterialXml("CR39", "CR39", 1) + MaterialXml("Trivex", "CR39", 1) +
                            MaterialXml("Poly", "Poly", 2)));
    NMaterialLibrary library;
    library.Load();
    NUIListParam list;
    library.UpdateMaterialList(&list);
    // Three materials plus the unknown item in front, so the material at index n sits at list
    // index n + 1.
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(list.GetLabel(), "?");
    EXPECT_EQ(list.GetId(), -1);
    EXPECT_FALSE(list.IsValid());
    // The id is the material's DCS type and not its position, so it can repeat. The data pointer
    // refers to the library's own object, which must outlive its use through the list.
    EXPECT_EQ(list.GetListItem(2)->mId, 1);
    EXPECT_EQ(list.GetListItem(2)->mData, library.mMaterials[1].get());
    // Two materials share the DCS type: the walk starts after the current item.
    list.GoToID(1);
    EXPECT_EQ(list.GetLabel(), "CR39");
    list.GoToID(2);
    // From Poly at index 3 the search wraps round past the unknown item and meets CR39 at index 1
    // before Trivex at index 2. Asking again for the id that is already current stays put and does
    // not move on to Trivex.
    list.GoToID(1);
    EXPECT_EQ(list.GetLabel(), "CR39");
    list.GoToID(1);
    EXPECT_EQ(list.GetLabel(), "CR39");

    const auto first = list.GetListItem(1);
    library.UpdateMaterialList(&list);
    // The same item pointer shows that the second call did not rebuild the entries. It does put
    // the selection back on the unknown item.
    EXPECT_EQ(list.GetListItem(1), first);
    EXPECT_EQ(list.GetId(), -1);
}

// Materials are appended one after another. The error at Poly, the second, leaves CR39 in the
// library and keeps Glass from being reached.
TEST(MaterialLibrary, MaterialWithoutDefaultNameEndsTheLoad)
{
    Scratch scratch;
    WriteAll(SETUP, FileXml(MaterialXml("CR39", "CR39", 1) + MaterialXml("Poly", "", 2) +
                            MaterialXml("Glass", "Glass", 5)));
    NMaterialLibrary library;
    EXPECT_NE(ErrorOf([&] { library.Load(); }).find("NSetupGroup::GetData - name not found."), std::string::npos);
    // The materials before the faulty one stay.
    ASSERT_EQ(library.mMaterials.size(), 1u);
    EXPECT_EQ(library.mMaterials[0]->mName.GetValue(), "CR39");
}

// No defaults file is installed here and the setup file has no percentages, so the number stays
// 0.0 and the invalid flag is what tells it from a real zero.
TEST(MaterialLibrary, PercentagesThatNoFileGivesStayInvalid)
{
    Scratch scratch;
    WriteAll(SETUP, FileXml(MaterialXml("CR39", "CR39", 1)));
    NMaterialLibrary library;
    library.Load();
    const NMaterial& cr39 = *library.mMaterials[0];
    EXPECT_FALSE(cr39.mRegular.mRoughFeedPct.IsValid());
    EXPECT_DOUBLE_EQ(cr39.mRegular.mRoughFeedPct.mValue, 0.0);
}

// A damaged setup file is kept aside and the defaults apply to that file.
TEST(MaterialLibrary, DamagedSetupFileIsKeptAsideAndTheDefaultsApply)
{
    const struct {
        const char* mWhat;
        std::string mContent;
    } cases[] = {
        {"not XML", "this is not a setup file"},
        {"bad checksum", FileXml(MaterialXml("CR39", "CR39", 1)) + "<crc>12345</crc>\n"},
        {"no root", "<?xml version=\"1.0\"?>\n<Material><name>A</name></Material>\n"},
    };
    for (const auto& bad : cases) {
        // Created inside the loop because each case needs a place where neither the defaults nor a
        // ".bad" file exists yet.
        Scratch scratch;
        InstallShippedDefaults();
        WriteAll(SETUP, bad.mContent);
        NMaterialLibrary library;
        library.Load();
        EXPECT_EQ(library.mMaterials.size(), 5u) << bad.mWhat;
        EXPECT_DOUBLE_EQ(library.mMaterials[0]->mRegular.mRoughChuckPressure.GetValue(), 40.0) << bad.mWhat;
        EXPECT_EQ(ReadAll(SETUP + ".bad"), bad.mContent) << bad.mWhat;
        EXPECT_NE(ReadAll(SETUP).find("<crc>"), std::string::npos) << bad.mWhat;
    }
}

TEST(MaterialLibrary, ChangedValueIsWrittenBackByTheDynamicSetupThread)
{
    Scratch scratch;
    InstallShippedDefaults();
    {
        NMaterialLibrary library;
        library.Load();
        NDynamicSetupSystem::GetSetup()->Resume();
        library.mMaterials[1]->mAR.mPolishSpeedPct.SetValue(55.5);
        // The write happens on another thread, so the file is polled until the new text appears
        // instead of being read once.
        EXPECT_TRUE(WaitFor([] { return ReadAll(SETUP).find("<PolishSpeedPct>55.500000</PolishSpeedPct>") !=
                                        std::string::npos; }));
    }
    // Library and setup system are both gone before the second load, so 55.5 can come from nowhere
    // but the file.
    NDynamicSetupSystem::Destroy();
    NMaterialLibrary reread;
    reread.Load();
    EXPECT_DOUBLE_EQ(reread.mMaterials[1]->mAR.mPolishSpeedPct.GetValue(), 55.5);
    // Saving touches the setup file alone; the default still comes from the defaults file and
    // stays at 90.
    EXPECT_DOUBLE_EQ(reread.mMaterials[1]->mAR.mPolishSpeedPct.GetDefaultValue(), 90.0);
}

} // namespace
