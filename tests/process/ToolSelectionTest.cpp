/*
 * Checks the tool lists and stored tool ids that NLensToolSelection keeps for its phases, then the
 * state of a single tool and of a store location. The fixture passes a null tool store, so the
 * lists hold their fixed items plus what a test adds by hand. A stored id and the item chosen in
 * its list are separate: a reset changes the list and leaves the id, and a refill chooses by the
 * id. The tests of the tool and the location build their objects locally.
 */
#include "process/NLensToolSelection.h"
#include "process/NCylinderTool.h"
#include "process/NToolStoreLocation.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

namespace {

class TestTool : public NCylinderTool {
public:
    explicit TestTool(const char* name) : NCylinderTool(name) {}
};

// The selection takes pointers to both lists, so they are declared before it: they exist when it
// is built and are destroyed after it. It is built before the constructor body runs, hence with an
// edge type list that is still empty.
class ToolSelectionTest : public ::testing::Test {
protected:
    ToolSelectionTest()
    {
        edgeType.AddItem("?", "", 0, false);
        edgeType.AddItem("METAL", "", 2);
        edgeType.AddItem("RIMLESS", "", 3);
        edgeType.AddItem("GROOVE", "", 4);
        edgeType.GoToID(2);
    }

    NListParam material;
    NListParam edgeType;
    NLensToolSelection selection{nullptr, &material, &edgeType};
};

TEST_F(ToolSelectionTest, ListsStartWithTheirFixedItems)
{
    for (int phase = 0; phase < NLensToolSelection::PHASE_COUNT; ++phase) {
        const NListParam& list = selection.GetList(static_cast<NLensToolSelection::PHASE>(phase));
        // ROUGHING and FINISHING have no NONE item, so their single item, at index 0, is the
        // unknown tool; another phase such as DRILLING has NONE at 0 and the unknown tool at 1.
        const bool withNone = phase != NLensToolSelection::ROUGHING && phase != NLensToolSelection::FINISHING;
        ASSERT_EQ(list.GetItemCount(), withNone ? 2 : 1) << phase;
        EXPECT_EQ(list.GetLabel(), withNone ? "NONE" : "UNKNOWN REQUESTED TOOL") << phase;
        const auto unknown = list.GetListItem(withNone ? 1 : 0);
        EXPECT_EQ(unknown->mId, -1);
        EXPECT_FALSE(unknown->mSelectable);
        const NIntParam& id = selection.GetToolId(static_cast<NLensToolSelection::PHASE>(phase));
        EXPECT_EQ(id.GetValue(), 0);
        EXPECT_EQ(id.GetMaxValue(), 2147483647);
    }
    EXPECT_EQ(selection.GetToolId(NLensToolSelection::BACK_SAFETY_BEVELLING).GetName(), "_QTV_BACK_SB_TOOL");
    const std::vector<NIntParam*> eyeOrder = selection.GetToolIdsInEyeOrder();
    EXPECT_EQ(eyeOrder[4]->GetName(), "_QTV_GROOVE_TOOL");
    EXPECT_EQ(eyeOrder[6]->GetName(), "_QTV_DRILL_TOOL");
}

TEST_F(ToolSelectionTest, ResetKeepsTheStoredIds)
{
    NListParam& drilling = selection.GetList(NLensToolSelection::DRILLING);
    drilling.AddItem("D1", "", 5);
    drilling.GoToID(5);
    selection.GetToolId(NLensToolSelection::DRILLING).SetValue(5);
    selection.ResetLists();
    // Three items go down to the two fixed ones and the choice falls back to NONE, but the id 5 is
    // still there for a later refill.
    EXPECT_EQ(drilling.GetItemCount(), 2);
    EXPECT_EQ(drilling.GetId(), NLensToolSelection::NONE_ID);
    EXPECT_EQ(selection.GetToolId(NLensToolSelection::DRILLING).GetValue(), 5);
}

TEST_F(ToolSelectionTest, EdgeTypeDecidesTheFlatEdge)
{
    edgeType.AddObserver(&selection);
    edgeType.GoToID(3);
    EXPECT_TRUE(selection.IsFlatEdge());
    edgeType.GoToID(2);
    EXPECT_FALSE(selection.IsFlatEdge());
    // A change announced with the keep hint leaves the lists alone.
    selection.GetList(NLensToolSelection::SHELVING).AddItem("S1", "", 9);
    selection.UpdateObserver(&edgeType, reinterpret_cast<void*>(NLensToolSelection::KEEP_LISTS_HINT));
    EXPECT_EQ(selection.GetList(NLensToolSelection::SHELVING).GetItemCount(), 3);
    // A cleared material list does not trigger a refill either; with no store, one would drop S1
    // and bring the count to 2.
    selection.UpdateObserver(&material, NListParam::HintOf(NListParam::LIST_CLEARED));
    EXPECT_EQ(selection.GetList(NLensToolSelection::SHELVING).GetItemCount(), 3);
}

TEST(Tool, LocationOnlyWhileInstalled)
{
    TestTool tool("T1");
    EXPECT_EQ(tool.mName.GetValue(), "T1");
    EXPECT_EQ(tool.mGeometry.GetValue(), "CYLINDER");
    EXPECT_FALSE(tool.mUid.IsEnabled());
    EXPECT_EQ(tool.mRadius.GetUILabel(), "Radius");
    EXPECT_DOUBLE_EQ(tool.mRadius.GetMaxValue(), 11.0);
    EXPECT_TRUE(tool.mNotInstalled.GetValue());
    EXPECT_THROW(tool.GetLocation(), NUtils::NWException);

    NToolStoreLocation drill("DRILL", true, 1);
    tool.SetLocation(&drill);
    // The same address comes back, so the tool refers to the caller's object, and the two
    // installed flags flip together.
    EXPECT_EQ(tool.GetLocation(), &drill);
    EXPECT_TRUE(tool.mInstalled.GetValue());
    EXPECT_FALSE(tool.mNotInstalled.GetValue());
    tool.SetLocation(nullptr);
    EXPECT_THROW(tool.GetLocation(), NUtils::NWException);

    ASSERT_EQ(tool.mToolGroup.mGroups.size(), 2u);
    EXPECT_EQ(tool.mToolGroup.mGroups[0]->GetName(), "dimensions");
    EXPECT_EQ(tool.mDimensions.GetParams().size(), 3u);
}

TEST(ToolStoreLocation, NamedGroupOfThreeValues)
{
    NToolStoreLocation location("DRILL", true, 1);
    EXPECT_EQ(location.mGroup.GetName(), "location");
    EXPECT_EQ(location.mGroup.GetNumber(), 1);
    ASSERT_EQ(location.mGroup.GetParams().size(), 3u);
    EXPECT_EQ(location.mGroup.GetParams()[2]->GetName(), "canDoFourAxes");
    EXPECT_TRUE(location.mCanDoFourAxes.GetValue());
    EXPECT_EQ(location.mName.GetValue(), "DRILL");
    location.SetToolUID("90825");
    EXPECT_EQ(location.mToolAssemblyUID.GetValue(), "90825");
}

// Without a tool store the lists hold only their fixed items after a refill.
TEST_F(ToolSelectionTest, StoredIdsWithoutToolsKeepTheFixedChoices)
{
    selection.GetToolId(NLensToolSelection::FINISHING).SetValue(17);
    selection.UpdateLists();
    // No item has id 17, so finishing shows the unknown tool; grooving's id is still 0 and gives
    // NONE.
    EXPECT_EQ(selection.GetList(NLensToolSelection::FINISHING).GetId(), NLensToolSelection::UNKNOWN_TOOL_ID);
    EXPECT_EQ(selection.GetList(NLensToolSelection::GROOVING).GetId(), NLensToolSelection::NONE_ID);
}

} // namespace
