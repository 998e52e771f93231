/*
 * Exercises the setup tree in memory: checksums, the link between a data item and a parameter, and
 * the structure update that brings groups in line with parameter groups. Items are imported from
 * elements made by RootOf or made from parameters; a group's mParamGroup is then set and
 * UpdateParamGroupStructure walks the tree, its argument deciding whether groups the parameters
 * lack are dropped. Values flow both ways: file texts are pushed into the parameters on binding,
 * and later sets come back to the items as changes.
 */
#include "SetupTestSupport.h"

#include "params/NDynamicSetupGroup.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"
#include "utils/NWException.h"
#include "utils/XMLNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using SetupTest::ErrorOf;
using SetupTest::ThrowingObserver;

namespace {

XMLNode RootOf(const std::string& elements)
{
    return XMLNode::parseString("<?xml version=\"1.0\"?>\n" + elements).getChildNode(0);
}

TEST(NDynamicSetupGroup, ChecksumMatchesTheWorkedExamples)
{
    // Each byte counts times its position in the name or text, with weights 1 to 20 that then
    // start again: "abc" gives 97*1 + 98*2 + 99*3 = 590. An item adds its name and its text: Name
    // is 78 + 194 + 327 + 404 = 1003 and A is 65, which with 1133 for root makes 2201.
    const std::string weights21(21, 'a');
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"<abc/>", 590},
        {"<root></root>", 1133},
        {"<root><Name>A</Name></root>", 2201},
        // The 21st byte weighs 1 again.
        {"<" + weights21 + "/>", 97 * 210 + 97},
        // Attributes, white space between elements and texts of groups do not count.
        {"<root a=\"1\">\n\t<Name b=\"2\">A</Name>\n</root>", 2201},
        {"<root>text<Name>A</Name></root>", 2201},
        // Texts are trimmed as the kit returns them.
        {"<root><Name>  A\n</Name></root>", 2201},
        // Case counts.
        {"<root><name>A</name></root>", 2201 - 'N' + 'n'},
        // A group adds its own checksum: "G" (71) plus its item.
        {"<root><G><Name>A</Name></G></root>", 1133 + 71 + 65 + 1003},
    };
    for (const auto& [text, checksum] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NDynamicSetupGroup::GetCRC(RootOf(text)), checksum);
    }
}

TEST(NDynamicSetupGroup, ChecksumStaysBelowTheModulus)
{
    // A byte of 0xFF is -1 where char is signed, which would pull the sum below zero; it has to
    // count as 255.
    const std::string longText(100000, '\xFF');
    const int32_t checksum = NDynamicSetupGroup::GetCRC(RootOf("<root><V>" + longText + "</V></root>"));
    EXPECT_GE(checksum, 0);
    EXPECT_LT(checksum, 1073741823);
}

TEST(NDynamicSetupData, LinksOnceAndOnlyByName)
{
    NIntParam count;
    count.Init(1, 0, 10, "Count");
    NIntParam other;
    other.Init(1, 0, 10, "Other");

    NDynamicSetupData item(&count);
    EXPECT_NE(ErrorOf([&] { item.LinkParam(&count, false); }).find("NDynamicSetupData already linked."),
              std::string::npos);
    NDynamicSetupData unlinked("Count");
    EXPECT_NE(ErrorOf([&] { unlinked.LinkParam(&other, false); })
                  .find("NDynamicSetupData::LinkParam: Param name doesn't match"),
              std::string::npos);
    EXPECT_EQ(unlinked.GetParam(), nullptr);
}

TEST(NDynamicSetupData, PushingTheFileTextsIsNoChangeButALaterSetIs)
{
    NIntParam count;
    count.Init(1, 0, 10, "Count");
    NDynamicSetupData item("Count");
    item.SetValue("7");
    item.SetDefault("5");

    // Linking with true pushes 7 and 5 over the parameter's own 1. That push must not mark the
    // item as changed, while SetValue(8) below has to.
    item.LinkParam(&count, true);

    EXPECT_EQ(count.GetValue(), 7);
    EXPECT_EQ(count.GetDefaultValue(), 5);
    EXPECT_FALSE(item.IsChanged());

    count.SetValue(8);
    EXPECT_EQ(item.GetValue(), "8");
    EXPECT_TRUE(item.IsChanged());
    EXPECT_EQ(item.TakeValueForSave(), "8");
    EXPECT_FALSE(item.IsChanged());
}

TEST(NDynamicSetupVectorOfData, SyncFollowsTheGroupsParameters)
{
    NIntParam x;
    NIntParam y;
    NIntParam z;
    x.Init(1, 0, 10, "x");
    y.Init(2, 0, 10, "y");
    z.Init(3, 0, 10, "z");
    NUtils::NParamGroup before("g");
    before.Add(&x);
    before.Add(&y);
    NUtils::NParamGroup after("g");
    after.Add(&y);
    after.Add(&z);
    NDynamicSetupGroup group("g");
    group.SyncData(&before, false);
    ASSERT_EQ(group.mData.size(), 2U);

    // Going from x, y to y, z drops x, keeps y and appends z, whose value and default both come
    // from its Init with 3.
    group.SyncData(&after, true);

    ASSERT_EQ(group.mData.size(), 2U);
    EXPECT_EQ(group.mData[0]->GetName(), "y");
    EXPECT_EQ(group.mData[1]->GetName(), "z");
    EXPECT_EQ(group.mData[1]->GetValue(), "3");
    EXPECT_EQ(group.mData[1]->GetDefault(), "3");
    EXPECT_EQ(group.FindData("x"), nullptr);
    EXPECT_NE(ErrorOf([&] { group.GetData("x"); }).find("NSetupGroup::GetData - name not found."),
              std::string::npos);
}

using SetupTest::Library;

TEST(NDynamicSetupGroup, APurgingUpdateDropsGroupsThatAreGone)
{
    // The parameters outlive the dynamic tree, as the libraries keep them.
    Library three(3);
    Library two(2);
    NDynamicSetupGroup file("root");
    file.Add(&three.root);
    NDynamicSetupGroup* materials = file.GetGroup("materials", 0, false);
    ASSERT_EQ(materials->GetNbrOfGroup("Material"), 3U);

    // The tree was built from three, so pointing it at two leaves its third group without a
    // counterpart. The purge drops that one and also has to bind the remaining groups to the new
    // parameters.
    materials->mParamGroup = &two.root;
    file.UpdateParamGroupStructure(true);

    ASSERT_EQ(materials->GetNbrOfGroup("Material"), 2U);
    EXPECT_EQ(materials->mGroups[1]->GetIndex(), 1U);
    EXPECT_EQ(materials->mGroups[1]->mParamGroup, &two.materials[1]->group);
}

TEST(NDynamicSetupGroup, BindingPushesTheFileTextsAndAddsWhatIsMissing)
{
    Library library(3);
    // As read from a file: two materials, the second without a speed.
    NDynamicSetupGroup materials("materials");
    for (unsigned i = 0; i < 2; ++i) {
        NDynamicSetupGroup* material = materials.GetGroup("Material", i, true);
        material->ImportDataFromXml(RootOf("<name>File" + std::to_string(i) + "</name>"), 0, false);
    }
    materials.GetGroup("Material", 0, false)->ImportDataFromXml(RootOf("<speed>77</speed>"), 0, false);

    materials.mParamGroup = &library.root;
    // Material 1 has no speed in the tree, so its parameter keeps 10. The third group is made from
    // the library's Glass, and none of this counts as a change.
    materials.UpdateParamGroupStructure(false);

    EXPECT_EQ(library.materials[0]->name.GetValue(), "File0");
    EXPECT_EQ(library.materials[0]->speed.GetValue(), 77);
    EXPECT_EQ(library.materials[1]->name.GetValue(), "File1");
    EXPECT_EQ(library.materials[1]->speed.GetValue(), 10);
    ASSERT_EQ(materials.GetNbrOfGroup("Material"), 3U);
    EXPECT_EQ(materials.GetGroup("Material", 2, false)->GetData("name")->GetValue(), "Glass");
    EXPECT_FALSE(materials.HasChanged());
}

TEST(NDynamicSetupGroup, AnUnboundGroupKeepsEverything)
{
    NDynamicSetupGroup file("root");
    NDynamicSetupGroup* loose = file.GetGroup("Loose", 0, true);
    loose->ImportDataFromXml(RootOf("<a>1</a>"), 0, false);
    // Index 3 is allowed without 0 to 2: an index is a label, not a position. With no parameter
    // group set there is nothing to compare with, so even the purge must keep this group.
    loose->GetGroup("Inner", 3, true);

    file.UpdateParamGroupStructure(true);

    EXPECT_EQ(loose->mData.size(), 1U);
    EXPECT_NE(loose->GetGroup("Inner", 3, false), nullptr);
}

TEST(NDynamicSetupGroup, LooksUpGroupsByNameAndIndex)
{
    NDynamicSetupGroup file("root");
    NDynamicSetupGroup* first = file.GetGroup("Material", 0, true);
    // A group of the same name one level down; it must not be counted with the two direct ones
    // below.
    first->GetGroup("Material", 0, true);
    file.GetGroup("Material", 1, true);
    file.GetGroup("material", 0, true);

    EXPECT_EQ(file.GetGroup("Material", 0, false), first);
    EXPECT_EQ(file.GetNbrOfGroup("Material"), 2U);
    EXPECT_EQ(file.GetNbrOfGroup("material"), 1U);
    EXPECT_NE(ErrorOf([&] { file.GetGroup("Material", 5, false); })
                  .find("NDynamicSetupGroup:GetGroup() Can't find group with name and index."),
              std::string::npos);
    NDynamicSetupGroup* created = file.GetGroup("Material", 5, true);
    EXPECT_EQ(file.GetGroup("Material", 5, false), created);
}

TEST(NDynamicSetupGroup, ResetToDefaultDataSkipsEmptyDefaultsAndLeavesParameters)
{
    NIntParam count;
    count.Init(4, 0, 10, "count");
    NDynamicSetupGroup group("g");
    NDynamicSetupData* linked = group.AddParam(&count);
    count.SetValue(6);
    group.ImportDataFromXml(RootOf("<plain>x</plain>"), 0, false);
    NDynamicSetupGroup* sub = group.GetGroup("sub", 0, true);
    // Imported as defaults, so 9 becomes the item's default as well. The plain item above is
    // imported without one, which is why the reset leaves its x alone.
    sub->ImportDataFromXml(RootOf("<v>9</v>"), 0, true);
    sub->GetData("v")->SetValue("1");

    group.ResetToDefaultData();

    EXPECT_EQ(linked->GetValue(), "4");
    EXPECT_EQ(count.GetValue(), 6);
    EXPECT_EQ(group.GetData("plain")->GetValue(), "x");
    EXPECT_EQ(sub->GetData("v")->GetValue(), "9");
}

TEST(NDynamicSetupGroup, AFailingSubGroupUpdateKeepsTheGroup)
{
    SetupTest::Scratch scratch;
    Library library(2);
    ThrowingObserver observer;
    // The push of 55 makes this observer throw in the middle of the update. The exception must
    // stay within Material 1: Material 0 is still added, and the purge must not take the failed
    // group for one that is gone.
    library.materials[1]->speed.AddObserver(&observer);
    NDynamicSetupGroup materials("materials");
    materials.GetGroup("Material", 1, true)->ImportDataFromXml(RootOf("<speed>55</speed>"), 0, false);

    materials.mParamGroup = &library.root;
    materials.UpdateParamGroupStructure(true);

    EXPECT_EQ(materials.GetNbrOfGroup("Material"), 2U);
    EXPECT_EQ(library.root.GetNumberOfGroup("Material"), 2);
    EXPECT_TRUE(SetupTest::LogHas("Structure update of group Material 1 failed, group kept"));
    library.materials[1]->speed.RemoveObserver(&observer);
}

} // namespace
