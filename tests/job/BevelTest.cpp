/*
 * Checks how a bevel position's selected type governs its other parameters: which are shown, which
 * must be filled, and what range and unit the modifier has. Switching the type is the driving
 * event: it stores the modifier of the type being left and brings back the one remembered for the
 * new type, with separate memories for millimetres and percent. Two objects under one lens group,
 * differing in their group name, show that a shelf offers other types, starts on another one and
 * treats an emptied modifier differently. Clearing returns each to its own starting type and
 * forgets both memories.
 */
#include "JobTestSupport.h"

#include "job/NBevel.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <vector>

using NJob::NBevel;

namespace {

// Keeps the order of the list, so the comparisons check the sequence of the entries as well as
// their presence.
std::vector<int> ItemIds(const NBevel& bevel)
{
    std::vector<int> ids;
    for (int i = 0; i < bevel.Type.GetItemCount(); ++i) {
        ids.push_back(bevel.Type.GetListItem(i)->mId);
    }
    return ids;
}

// The lens group comes first because both positions take its address. They are constructed alike
// except for the name, which is what selects the list of types and the starting type.
struct BevelFixture : testing::Test {
    NSetupGroup lens{"RightLens"};
    NBevel bevel{"BevelPosition", &lens};
    NBevel shelf{"ShelfPostion", &lens};
};

} // namespace

TEST_F(BevelFixture, OffersItsTypesByGroupName)
{
    EXPECT_EQ(ItemIds(bevel), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(bevel.Type.GetId(), NBevel::POSITION_AUTOMATIC);
    EXPECT_EQ(ItemIds(shelf), (std::vector<int>{0, 4, 6, 8}));
    EXPECT_EQ(shelf.Type.GetId(), NBevel::POSITION_FIXED);
    EXPECT_EQ(shelf.Type.GetLabel(), "Fixed");
    // The first entry is present in the list but can't be picked.
    EXPECT_FALSE(bevel.Type.GetListItem(0)->mSelectable);
    EXPECT_EQ(bevel.Type.GetUILabel(), "Position");

    const auto& group = bevel.GetGroup();
    ASSERT_EQ(group.mParams.size(), 3u);
    EXPECT_EQ(group.mParams[1]->GetName(), "Modifier");
    ASSERT_EQ(group.mGroups.size(), 1u);
    EXPECT_EQ(group.mGroups[0]->GetName(), "EdgeAngle");
    EXPECT_EQ(bevel.EdgeAngle.Type.GetId(), NJob::NEdgeAngle::TYPE_FIXED);
    // The starting type is automatic, which needs no modifier, so the field is hidden from the
    // outset.
    EXPECT_FALSE(bevel.Modifier.IsVisible());
    EXPECT_EQ(bevel.Curve.GetUILabel(), "Dpt");
    EXPECT_EQ(bevel.GetChecks().Size(), 3);
}

// BACK is chosen first so that there is a known state to keep. An unknown id makes the type
// invalid, yet the last type and the modifier's visibility stay as BACK left them, and the checks
// report the bad type.
TEST_F(BevelFixture, UnknownTypeChangesNothingAndIsInvalid)
{
    bevel.Type.GoToID(NBevel::POSITION_BACK);
    bevel.Type.GoToID(NBevel::POSITION_UNKNOWN);
    EXPECT_FALSE(bevel.Type.IsValid());
    EXPECT_EQ(bevel.GetLastType(), NBevel::POSITION_BACK);
    EXPECT_TRUE(bevel.Modifier.IsVisible());
    EXPECT_EQ(JobTest::ThrownKey([&] { bevel.GetChecks().Validate(4); }), "ERR_TYPE_INVALID");
}

// Going from BACK to PERCENT stores 2.5 as the millimetre value; going back stores 40 as the
// percent value and restores 2.5. Range and unit have to change with the value, since 40 would lie
// outside the millimetre range of -30 to 30.
TEST_F(BevelFixture, ModifierOfEachKindIsRememberedAcrossTypes)
{
    bevel.Type.GoToID(NBevel::POSITION_BACK);
    bevel.Modifier.SetValue(2.5);
    bevel.Type.GoToID(NBevel::POSITION_PERCENT);
    EXPECT_EQ(bevel.Modifier.GetMaxValue(), 100.0);
    EXPECT_EQ(bevel.Modifier.GetDisplayUnit(), "%");
    bevel.Modifier.SetValue(40.0);

    bevel.Type.GoToID(NBevel::POSITION_BACK);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 2.5);
    EXPECT_EQ(bevel.Modifier.GetMinValue(), -30.0);
    EXPECT_EQ(bevel.Modifier.GetMaxValue(), 30.0);
    EXPECT_EQ(bevel.Modifier.GetDisplayUnit(), "mm");

    bevel.Type.GoToID(NBevel::POSITION_PERCENT);
    EXPECT_DOUBLE_EQ(bevel.Modifier.GetValue(), 40.0);
}

TEST_F(BevelFixture, EmptyModifierIsRememberedAsZeroExceptOnAShelf)
{
    bevel.Type.GoToID(NBevel::POSITION_BACK);
    bevel.Modifier.SetValue(3.0);
    bevel.Modifier.Clear();
    bevel.Type.GoToID(NBevel::POSITION_PERCENT);
    EXPECT_EQ(bevel.GetSavedMillimetreModifier(), 0.0);

    shelf.Type.GoToID(NBevel::POSITION_BASE);
    shelf.Modifier.SetValue(1.5);
    shelf.Type.GoToID(NBevel::POSITION_BEVEL);
    EXPECT_EQ(shelf.GetSavedMillimetreModifier(), 1.5);
    shelf.Modifier.Clear();
    shelf.Type.GoToID(NBevel::POSITION_FIXED);
    EXPECT_EQ(shelf.GetSavedMillimetreModifier(), 1.5);
    EXPECT_DOUBLE_EQ(shelf.Modifier.GetValue(), 1.5);

    NBevel fresh("ShelfPostion", &lens);
    fresh.Modifier.Clear();
    fresh.Type.GoToID(NBevel::POSITION_BASE);
    EXPECT_TRUE(fresh.Modifier.IsEmpty());
}

TEST_F(BevelFixture, BaseTypesShowAndRequireTheCurve)
{
    struct Case {
        int type;
        bool curveShown;
        bool modifierShown;
    };
    const Case cases[] = {{NBevel::POSITION_BASE, true, true},         {NBevel::POSITION_BASE_PERCENT, true, true},
                          {NBevel::POSITION_AUTOMATIC, false, false},  {NBevel::POSITION_BACK, false, true},
                          {NBevel::POSITION_CENTER, false, false},     {NBevel::POSITION_FIXED, false, true},
                          {NBevel::POSITION_PERCENT, false, true},     {NBevel::POSITION_FRONT, false, false}};
    // One object runs through all the cases, so each row is also a change from the type before it.
    // The curve is emptied first: an empty curve is then valid exactly when the type hides it.
    for (const Case& c : cases) {
        bevel.Curve.Clear();
        bevel.Type.GoToID(c.type);
        EXPECT_EQ(bevel.Curve.IsVisible(), c.curveShown) << c.type;
        EXPECT_EQ(bevel.Modifier.IsVisible(), c.modifierShown) << c.type;
        EXPECT_EQ(bevel.Curve.IsValid(), !c.curveShown) << c.type;
    }
}

TEST_F(BevelFixture, AutomaticAndCenterNeedNoModifier)
{
    bevel.Type.GoToID(NBevel::POSITION_BACK);
    EXPECT_TRUE(bevel.Modifier.mInvalidWhenCleared);
    bevel.Modifier.Clear();
    EXPECT_FALSE(bevel.Modifier.IsValid());

    // The modifier is still empty here; the change of type alone makes it valid.
    bevel.Type.GoToID(NBevel::POSITION_CENTER);
    EXPECT_TRUE(bevel.Modifier.IsValid());
    EXPECT_FALSE(bevel.Modifier.mInvalidWhenCleared);
    EXPECT_FALSE(bevel.Curve.mInvalidWhenCleared);
}

TEST_F(BevelFixture, ClearGoesBackToTheStartingType)
{
    // Leaving BACK puts 2.0 into the millimetre memory, so the clearing below has something to
    // forget besides the visible values.
    bevel.Type.GoToID(NBevel::POSITION_BACK);
    bevel.Modifier.SetValue(2.0);
    bevel.Type.GoToID(NBevel::POSITION_PERCENT);
    bevel.Curve.SetValue(3.0);
    shelf.Type.GoToID(NBevel::POSITION_BEVEL);

    bevel.Clear();
    shelf.Clear();

    EXPECT_EQ(bevel.Type.GetId(), NBevel::POSITION_AUTOMATIC);
    EXPECT_EQ(shelf.Type.GetId(), NBevel::POSITION_FIXED);
    for (const NBevel* b : {&bevel, &shelf}) {
        EXPECT_EQ(b->Modifier.GetValue(), 0.0);
        EXPECT_EQ(b->Curve.GetValue(), 0.0);
        // The last type becomes 0 for both, although they return to different starting types.
        EXPECT_EQ(b->GetLastType(), 0);
        EXPECT_EQ(b->GetSavedMillimetreModifier(), NBevel::UNSET_MODIFIER);
        EXPECT_EQ(b->GetSavedPercentModifier(), NBevel::UNSET_MODIFIER);
    }
}
