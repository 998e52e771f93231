/*
 * Tests how a lens keeps its own parameters consistent. Setting an input such as the crib, the
 * lens type or the frame offsets makes the lens update the values that depend on it, unless a
 * download is under way, in which case the updates wait until the flag drops. The edge type
 * decides which fields are visible. Clearing returns values to their defaults but keeps the
 * structure built at construction, and a backup taken beforehand outlives it. Right and left
 * lenses share one tray and differ in the sign of the horizontal offset.
 */
#include "job/NLens.h"
#include "tests/job/JobTestSupport.h"

#include <gtest/gtest.h>

using NJob::NLens;

namespace {

class LensTest : public ::testing::Test {
protected:
    LensTest()
    {
        // The lens selects among the ids 1, 2 and 4 when its type changes, so these items must be
        // in the list first. Starting at id 1 gives the tests a known selection to compare with.
        for (NLens* lens : {&right, &left}) {
            lens->DCSLType.AddItem("Single Vision", "", 1);
            lens->DCSLType.AddItem("Bifocal/Trifocal", "", 2);
            lens->DCSLType.AddItem("Progressive", "", 4);
            lens->DCSLType.GoToID(1);
        }
    }

    // The tray and the shared parameter are declared first because both lenses take their
    // addresses when built, and so they also outlive the lenses.
    NSetupGroup tray{"root"};
    NDoubleParam dbl;
    NLens right{"RightLens", &tray, &dbl};
    NLens left{"LeftLens", &tray, &dbl};
};

TEST_F(LensTest, NewLens)
{
    EXPECT_DOUBLE_EQ(right.Index.GetValue(), 1.53);
    EXPECT_EQ(right.Type.GetValue(), 0);
    EXPECT_EQ(right.LMATTYPE.GetValue(), -1);
    EXPECT_EQ(right.LMATID.GetValue(), -1);
    // A new material list is not empty: it holds one entry with id -1, which stands for no choice
    // and counts as invalid.
    EXPECT_EQ(right.Material.GetItemCount(), 1);
    EXPECT_EQ(right.Material.GetId(), -1);
    EXPECT_FALSE(right.Material.IsValid());
    EXPECT_FALSE(right.FrontCurve.BaseCurve.IsValid());
    EXPECT_FALSE(right.BackCurve.BaseCurve.IsValid());
    EXPECT_TRUE(right.FrontCurve.LayoutAxis.IsValid());
    EXPECT_EQ(right.BackCurve.BaseCurve.GetFormatOptions(), 1u);
    EXPECT_EQ(right.EdgeShape.GetNumPoints(), 0);
    EXPECT_DOUBLE_EQ(right.TIND.GetValue(), 1.53);
    // Without an outline there are no sizes to show, so the text has its three labels and no
    // numbers.
    EXPECT_EQ(right.ABCSize.GetValue(), "A: B: C:");
    EXPECT_FALSE(right.UserCircSize.IsVisible());
    EXPECT_EQ(right.UserBoxSize.GetUILabel(), "Box");
    EXPECT_FALSE(right.Diameter.mInvalidWhenCleared);
    EXPECT_TRUE(right.Sphere.mInvalidWhenCleared);
    // The number of registered checks is fixed at construction. A check added to or removed from
    // the lens changes it, and clearing has to leave it as it is.
    EXPECT_EQ(right.GetChecks().Size(), 53);
    // The shelf refers to the bevel position of its own lens, not to a copy, because it can be
    // placed relative to the bevel.
    EXPECT_EQ(right.ShelfPostion.GetBevelPosition(), &right.BevelPosition);
    EXPECT_EQ(tray.mGroups.size(), 2u);
}

TEST_F(LensTest, ReceivedJobReactsOnceWhenComplete)
{
    // While the flag is set, inputs are stored but nothing is derived from them: the diameter
    // stays 0 and the shown type stays 1. Dropping the flag makes up for both reactions, which
    // frees the sender from having to keep any order.
    right.DownloadingFromJob.SetValue(true);
    right.Crib.SetValue(60.0);
    right.Type.SetValue(2);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 0.0);
    EXPECT_EQ(right.DCSLType.GetId(), 1);
    right.DownloadingFromJob.SetValue(false);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 60.0);
    EXPECT_EQ(right.DCSLType.GetId(), 2);
}

TEST_F(LensTest, CribSetsOrReducesTheDiameter)
{
    // The sign of the crib chooses its meaning. Zero leaves the diameter alone, a negative value
    // reduces it, 70 - 2 = 68, and a positive value replaces it, here with 65.
    right.Diameter.SetValue(70.0);
    right.Crib.SetValue(0.0);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 70.0);
    right.Crib.SetValue(-2.0);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 68.0);
    right.Crib.SetValue(65.0);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 65.0);
}

TEST_F(LensTest, LensTypeChoosesTheShownTypeAndSegmentWidth)
{
    const struct {
        int type;
        int shown;
        bool segmentWidth;
    } cases[] = {{3, 2, true}, {1, 1, false}, {5, 1, true}, {4, 4, false}, {0, 4, false}, {2, 2, true}};
    // The rows run on the same lens, so their order counts: type 0 follows type 4 and is expected
    // to leave item 4 shown. Types 2, 3 and 5 need the segment width, while 0, 1 and 4 hide it.
    for (const auto& c : cases) {
        right.Type.SetValue(c.type);
        EXPECT_EQ(right.DCSLType.GetId(), c.shown) << c.type;
        EXPECT_EQ(right.SEGWIDTH.IsVisible(), c.segmentWidth) << c.type;
    }
}

TEST_F(LensTest, PDFollowsTheLensType)
{
    // Type 1 takes the far value from IPD and type 2 the near one from NPD. Changing the type
    // alone is enough to switch, so both inputs can be set beforehand. 257 acts like type 1
    // because its low byte is 1.
    right.IPD.SetValue(32.0);
    right.NPD.SetValue(30.0);
    right.Type.SetValue(1);
    EXPECT_DOUBLE_EQ(right.PD.GetValue(), 32.0);
    right.Type.SetValue(2);
    EXPECT_DOUBLE_EQ(right.PD.GetValue(), 30.0);
    // The type counts as one byte.
    right.Type.SetValue(256 + 1);
    EXPECT_DOUBLE_EQ(right.PD.GetValue(), 32.0);

    left.Type.SetValue(1);
    left.NPD.SetValue(30.0);
    EXPECT_DOUBLE_EQ(left.PD.GetValue(), 0.0);
    left.IPD.SetValue(90.0);
    EXPECT_DOUBLE_EQ(left.PD.GetValue(), 30.0);
}

// The offsets follow every value they are computed from, also the frame-to-box values
// that the lab may send after the frame-to-centre ones.
TEST_F(LensTest, FrameToBlockOffsetsNeverGoStale)
{
    // Both lenses get the same inputs. Across, the offset is FBOCIN - FCOCIN = 5 - 2 = 3, and its
    // sign is turned for the left lens. Upwards the subtraction runs the other way, FCOCUP -
    // FBOCUP = 4 - 1.5 = 2.5.
    for (NLens* lens : {&right, &left}) {
        lens->FCOCIN.SetValue(2.0);
        lens->FBOCIN.SetValue(5.0);
        lens->FCOCUP.SetValue(4.0);
        lens->FBOCUP.SetValue(1.5);
    }
    EXPECT_DOUBLE_EQ(right.GetFrameToBlockX(), 3.0);
    EXPECT_DOUBLE_EQ(left.GetFrameToBlockX(), -3.0);
    EXPECT_DOUBLE_EQ(right.FrameToBlockX.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(left.FrameToBlockX.GetValue(), -3.0);
    EXPECT_DOUBLE_EQ(right.FrameToBlockY.GetValue(), 2.5);

    // Changing just the frame-to-box side must also recompute: 6 - 2 = 4 across and 4 - 0.5 = 3.5
    // upwards.
    right.FBOCIN.SetValue(6.0);
    right.FBOCUP.SetValue(0.5);
    EXPECT_DOUBLE_EQ(right.FrameToBlockX.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(right.FrameToBlockY.GetValue(), 3.5);

    // A received job writes the inputs while reactions are held back.
    right.DownloadingFromJob.SetValue(true);
    right.FCOCIN.SetValue(1.0);
    right.FCOCUP.SetValue(2.0);
    EXPECT_DOUBLE_EQ(right.FrameToBlockX.GetValue(), 4.0);
    // Both offsets catch up from the values stored meanwhile: 6 - 1 = 5 across and 2 - 0.5 = 1.5
    // upwards.
    right.DownloadingFromJob.SetValue(false);
    EXPECT_DOUBLE_EQ(right.FrameToBlockX.GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(right.FrameToBlockY.GetValue(), 1.5);
}

// The order of these members is also the order of the initialisers in Read() and of the columns in
// the expectation table. Since all of them are bool, a swapped pair would still compile and would
// compare the wrong fields.
struct Visibility {
    bool bevelType;
    bool bevelCurve;
    bool bevelModifier;
    bool grooveType;
    bool grooveModifier;
    bool bevelAngleModifier;
};

Visibility Read(const NLens& lens)
{
    return {lens.BevelPosition.Type.IsVisible(),      lens.BevelPosition.Curve.IsVisible(),
            lens.BevelPosition.Modifier.IsVisible(),  lens.GrooveAngle.Type.IsVisible(),
            lens.GrooveAngle.Modifier.IsVisible(),    lens.BevelPosition.EdgeAngle.Modifier.IsVisible()};
}

// Puts the six fields into one known state before a rule is applied. A field that the rule does
// not touch keeps this state, which makes that case visible too.
void Show(NLens& lens, bool visible)
{
    for (NUIParam* field : std::initializer_list<NUIParam*>{
             &lens.BevelPosition.Type, &lens.BevelPosition.Curve, &lens.BevelPosition.Modifier,
             &lens.GrooveAngle.Type, &lens.GrooveAngle.Modifier, &lens.BevelPosition.EdgeAngle.Modifier}) {
        field->SetVisible(visible);
    }
}

TEST_F(LensTest, FieldVisibilityPerEdgeType)
{
    // On "?" the bevel's own rules leave its fields alone; the groove angle is fixed.
    right.BevelPosition.Type.GoToID(NJob::NBevel::POSITION_UNKNOWN);
    right.GrooveAngle.Type.GoToID(NJob::NEdgeAngle::TYPE_FIXED);
    // A start state opposite to the expectation proves that the call changed a field: type 1
    // starts hidden and brings up the bevel fields, type 3 starts shown and hides them. Types 0
    // and 5 start in the state they expect, so those rows show that nothing visible changes.
    const struct {
        int edgeType;
        bool startVisible;
        Visibility expected;
    } cases[] = {
        {1, false, {true, true, true, false, false, true}},
        {2, true, {true, true, true, false, false, true}},
        {3, true, {false, false, false, false, false, true}},
        {4, false, {true, true, false, true, true, true}},
        {0, false, {false, false, false, false, false, false}},
        {5, true, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        Show(right, c.startVisible);
        right.UpdateFieldVisibility(c.edgeType);
        const Visibility seen = Read(right);
        EXPECT_EQ(seen.bevelType, c.expected.bevelType) << c.edgeType;
        EXPECT_EQ(seen.bevelCurve, c.expected.bevelCurve) << c.edgeType;
        EXPECT_EQ(seen.bevelModifier, c.expected.bevelModifier) << c.edgeType;
        EXPECT_EQ(seen.grooveType, c.expected.grooveType) << c.edgeType;
        EXPECT_EQ(seen.grooveModifier, c.expected.grooveModifier) << c.edgeType;
        EXPECT_EQ(seen.bevelAngleModifier, c.expected.bevelAngleModifier) << c.edgeType;
    }

    // With a dynamic edge angle the modifier is hidden, although edge type 2 showed it in the
    // table above while the angle had its earlier type.
    right.BevelPosition.EdgeAngle.Type.GoToID(NJob::NEdgeAngle::TYPE_DYNAMIC);
    right.UpdateFieldVisibility(2);
    EXPECT_FALSE(right.BevelPosition.EdgeAngle.Modifier.IsVisible());
}

TEST_F(LensTest, RimlessMovesAShelfOffTheBevel)
{
    // A shelf placed relative to the bevel makes no sense once edge type 3 has taken the bevel
    // away, so it is moved to the fixed position. Type 0 runs first to show that other edge types
    // leave the choice alone.
    right.ShelfPostion.Type.GoToID(NJob::NBevel::POSITION_BEVEL);
    right.UpdateFieldVisibility(0);
    EXPECT_EQ(right.ShelfPostion.Type.GetId(), NJob::NBevel::POSITION_BEVEL);
    right.UpdateFieldVisibility(3);
    EXPECT_EQ(right.ShelfPostion.Type.GetId(), NJob::NBevel::POSITION_FIXED);
}

TEST_F(LensTest, ClearingTwiceBuildsNothingTwice)
{
    right.Material.AddItem("CR39", "", 7);
    right.Material.GoToID(7);
    right.Manufacturer.SetValue("Acme");
    right.Index.SetValue(1.6);
    right.Thickness.SetValue(3.0);
    right.UserBoxSize.SetValue(1.0);
    JobTest::TraceCircle(right.EdgeShape, 25.0);
    // Taken after the lens has been filled and before it is cleared, so that the comparison shows
    // groups or parameters that clearing registers again.
    const size_t params = right.GetGroup().mParams.size();
    const size_t groups = right.GetGroup().mGroups.size();

    // Called twice because work that belongs to construction, such as adding checks or parameters,
    // would pile up with each call.
    right.ClearLens();
    right.ClearLens();
    EXPECT_EQ(right.GetGroup().mParams.size(), params);
    EXPECT_EQ(right.GetGroup().mGroups.size(), groups);
    EXPECT_EQ(right.GetChecks().Size(), 53);
    // The added material stays in the list next to the entry for no choice. Clearing resets the
    // selection, not the items, so the list need not be filled again.
    EXPECT_EQ(right.Material.GetItemCount(), 2);
    EXPECT_EQ(right.Material.GetId(), -1);
    EXPECT_EQ(right.Manufacturer.GetValue(), "");
    EXPECT_DOUBLE_EQ(right.Index.GetValue(), 1.53);
    // A cleared thickness is empty yet still valid, unlike the material, whose selection goes back
    // to the invalid entry.
    EXPECT_TRUE(right.Thickness.IsEmpty());
    EXPECT_TRUE(right.Thickness.IsValid());
    EXPECT_DOUBLE_EQ(right.UserBoxSize.GetValue(), 0.0);
    EXPECT_EQ(right.EdgeShape.GetNumPoints(), 0);
    EXPECT_EQ(right.BevelPosition.Type.GetId(), NJob::NBevel::POSITION_AUTOMATIC);
    EXPECT_EQ(right.ShelfPostion.Type.GetId(), NJob::NBevel::POSITION_FIXED);

    // The lens still reacts after being cleared.
    right.Diameter.SetValue(70.0);
    right.Crib.SetValue(-1.0);
    EXPECT_DOUBLE_EQ(right.Diameter.GetValue(), 69.0);
}

TEST_F(LensTest, ClipBackupTakesCurvesSizesAndOptions)
{
    right.FrontCurve.BaseCurve.SetValue(4.0);
    right.BackCurve.BaseCurve.SetValue(6.0);
    right.Diameter.SetValue(65.0);
    right.Thickness.SetValue(2.5);
    right.Material.AddItem("PC", "", 3);
    right.Material.GoToID(3);
    right.FrontSB.SetValue(true);
    JobTest::Counter counter;
    // The polish option is never changed in this test, so a notification can come only from the
    // backup announcing itself, which lets a display refresh in any case.
    right.mBackupPolish.AddObserver(&counter);

    right.SetChemBackupData();
    EXPECT_DOUBLE_EQ(right.mBackupFrontCurve.BaseCurve.GetValue(), 4.0);
    EXPECT_TRUE(right.mBackupFrontCurve.IsFront());
    EXPECT_DOUBLE_EQ(right.mBackupBackCurve.BaseCurve.GetValue(), 6.0);
    EXPECT_FALSE(right.mBackupBackCurve.IsFront());
    EXPECT_DOUBLE_EQ(right.mBackupDiameter, 65.0);
    EXPECT_DOUBLE_EQ(right.mBackupThickness, 2.5);
    EXPECT_EQ(right.mBackupMaterialId, 3);
    EXPECT_TRUE(right.mBackupFrontSB.GetValue());
    EXPECT_TRUE(right.mBackupFrontSB.mSet);
    // Announced although the value did not change.
    EXPECT_EQ(counter.Count(), 1);

    // Clearing resets the lens but not its backup, so the saved values can still be used
    // afterwards.
    right.ClearLens();
    EXPECT_DOUBLE_EQ(right.mBackupDiameter, 65.0);
    EXPECT_TRUE(right.mBackupFrontSB.GetValue());
    // The counter is a local object that ends with this test body, while the lens lives on in the
    // fixture. It has to be detached first, or the lens would keep a pointer to a destroyed
    // observer.
    right.mBackupPolish.RemoveObserver(&counter);
}

TEST_F(LensTest, OutOfRangeValuesAreKeptAndReadAsDefault)
{
    // These three values break their limits. They are stored as entered, and reading the index
    // through GetValue() gives the default of 1.53 while mValue still holds 3.0.
    right.Index.SetValue(3.0);
    right.Diameter.SetValue(120.0);
    right.Thickness.SetValue(-1.0);
    EXPECT_FALSE(right.Index.IsValid());
    EXPECT_DOUBLE_EQ(right.Index.GetValue(), 1.53);
    EXPECT_DOUBLE_EQ(right.Index.mValue, 3.0);
    EXPECT_FALSE(right.Diameter.IsValid());
    EXPECT_EQ(JobTest::ThrownKey([&] { right.GetChecks().Validate(32); }), "ERR_INDEX_INVALID");
    // Validation stops at the first failing entry, so the index hid the thickness until now. Once
    // the index is back in range, the same mask reports the next problem.
    right.Index.SetValue(1.5);
    EXPECT_EQ(JobTest::ThrownKey([&] { right.GetChecks().Validate(32); }), "ERR_THICKNESS_INVALID");
}

} // namespace
