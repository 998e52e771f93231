/*
 * Exercises the manager that keeps the drill features of both eyes in step, and the helper that
 * derives the bridge size from the clip holes. Selecting a feature in one eye makes it active and
 * picks its counterpart in the other; later edits of the active feature pass through the manager,
 * which adjusts the feature itself, its linked partner or the neighbouring clip hole. Tests
 * therefore insert features, select one if needed, change a single parameter and read the results
 * elsewhere. The helper works on the same drills, going from hole positions to a size and back.
 */
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using NJob::NDrill;
using NJob::NDrillFeature;
using NJob::NDrillFeatureMgr;

namespace {

class DrillFeatureMgrTest : public ::testing::Test {
protected:
    // Both lenses get a circular edge of radius 25, because edge coordinates have no meaning
    // without an outline to measure from.
    DrillFeatureMgrTest()
    {
        JobTest::TraceCircle(app.tray.RightLens.EdgeShape, 25.0);
        JobTest::TraceCircle(app.tray.LeftLens.EdgeShape, 25.0);
    }

    // Fills a detached feature and appends a copy of it. The result refers to the stored feature,
    // not to the local source, so edits through it reach the drill and its manager.
    static NDrillFeature& Add(NDrill& drill, int type, int system, double x1, double y1, double x2, double y2,
                              int tag = 0)
    {
        NDrillFeature source("", nullptr);
        source.DrillTag.SetValue(tag);
        source.Type.GoToID(type);
        // The source isn't observing its parameters and has no outline, so choosing the system
        // converts nothing and the coordinates below are kept as given.
        source.CoordSystem.GoToID(system);
        source.Side.GoToID(NDrillFeature::NASAL);
        source.StartX.SetValue(x1);
        source.StartY.SetValue(y1);
        source.EndX.SetValue(x2);
        source.EndY.SetValue(y2);
        drill.InsertFeature(static_cast<unsigned int>(drill.GetNumFeatures()), source, true);
        return *drill.GetFeature(drill.GetNumFeatures() - 1);
    }

    JobTest::AppTray app;
    // The remaining members are references into the tray, which is why the application object is
    // declared before them.
    NDrillFeatureMgr& manager = app.tray.Frame.mDrillFeatureMgr;
    NJob::NChemistrieHelper& helper = app.tray.Frame.mChemistrieHelper;
    NDrill& right = app.tray.Frame.RightEye.Drill;
    NDrill& left = app.tray.Frame.LeftEye.Drill;
};

// The selection is made on the right, so the right feature is the active one and the left feature
// with the same index is its partner. Index -1 stands for no selection and leaves no active
// feature.
TEST_F(DrillFeatureMgrTest, SelectionFollowsBetweenTheEyes)
{
    for (int i = 0; i < 3; ++i) {
        Add(right, NDrillFeature::HOLE, NDrillFeature::CENTER, i, 0, i, 0);
        Add(left, NDrillFeature::HOLE, NDrillFeature::CENTER, -i, 0, -i, 0);
    }
    right.SelectedIndex.SetValue(2);
    EXPECT_EQ(left.SelectedIndex.GetValue(), 2);
    EXPECT_EQ(manager.GetActiveFeature(), right.GetFeature(2));
    EXPECT_EQ(manager.GetPartnerFeature(), left.GetFeature(2));
    right.SelectedIndex.SetValue(-1);
    EXPECT_EQ(manager.GetActiveFeature(), nullptr);
}

TEST_F(DrillFeatureMgrTest, AHoleEndsWhereItStarts)
{
    NDrillFeature& hole = Add(right, NDrillFeature::HOLE, NDrillFeature::CENTER, 1, 1, 1, 1);
    // The first feature inserted is selected by itself, so no index has to be set here.
    ASSERT_EQ(manager.GetActiveFeature(), &hole);
    JobTest::Counter counter;
    manager.AddObserver(&counter);
    hole.StartX.SetValue(5.0);
    EXPECT_DOUBLE_EQ(hole.EndX.GetValue(), 5.0);
    ASSERT_FALSE(counter.mHints.empty());
    // The hint is a number passed in a pointer argument. Other notifications may come with the
    // same edit, so the test looks for this hint among all those received.
    EXPECT_NE(std::find(counter.mHints.begin(), counter.mHints.end(),
                        reinterpret_cast<void*>(NDrillFeatureMgr::START_X_HINT)),
              counter.mHints.end());
    // The counter is local while the manager belongs to the fixture, so it is taken off before it
    // goes out of scope.
    manager.RemoveObserver(&counter);
}

// The corners (2, 3) and (4, 5) have their midpoint at (3, 4). As a rectangle the feature becomes
// a square of side 2.85 around it: 3 - 1.425 = 1.575 and 3 + 1.425 = 4.425. Back as a hole, it has
// diameter 2.7 and sits on the midpoint.
TEST_F(DrillFeatureMgrTest, BridgeHoleTypeSetsItsShape)
{
    NDrillFeature& hole = Add(right, NDrillFeature::HOLE, NDrillFeature::CENTER, 2, 3, 4, 5, 1);
    ASSERT_EQ(manager.GetActiveFeature(), &hole);
    hole.Type.GoToID(NDrillFeature::RECT);
    EXPECT_DOUBLE_EQ(hole.Diameter.GetValue(), 2.85);
    EXPECT_NEAR(hole.StartX.GetValue(), 1.575, 1e-12);
    EXPECT_NEAR(hole.StartY.GetValue(), 2.575, 1e-12);
    EXPECT_NEAR(hole.EndX.GetValue(), 4.425, 1e-12);
    EXPECT_NEAR(hole.EndY.GetValue(), 5.425, 1e-12);
    hole.Type.GoToID(NDrillFeature::HOLE);
    EXPECT_DOUBLE_EQ(hole.Diameter.GetValue(), 2.7);
    EXPECT_NEAR(hole.StartX.GetValue(), 3.0, 1e-12);
    EXPECT_NEAR(hole.EndY.GetValue(), 4.0, 1e-12);
}

TEST_F(DrillFeatureMgrTest, LinkedFeatureMirrorsCentrePositions)
{
    NDrillFeature& active = Add(right, NDrillFeature::HOLE, NDrillFeature::CENTER, 1, 0, 1, 0);
    // The partner starts as a slot in another place, so that taking over the type and the position
    // is visible.
    NDrillFeature& partner = Add(left, NDrillFeature::SLOT, NDrillFeature::CENTER, 7, 0, 9, 0);
    right.SelectedIndex.SetValue(0);
    active.Linked.SetValue(true);
    EXPECT_EQ(manager.GetPartnerFeature(), &partner);
    active.StartX.SetValue(4.0);
    EXPECT_DOUBLE_EQ(partner.StartX.GetValue(), -4.0);
    EXPECT_EQ(partner.Type.GetId(), NDrillFeature::HOLE);
    EXPECT_TRUE(partner.Linked.GetValue());

    // Edge coordinates are distances from the outline, equal in both eyes, so the sign is no
    // longer flipped. The change of system converts the old 4.0 to about 21 on this circle, which
    // makes the next assignment a real change.
    active.CoordSystem.GoToID(NDrillFeature::EDGE);
    active.StartX.SetValue(4.0);
    EXPECT_DOUBLE_EQ(partner.StartX.GetValue(), 4.0);
    EXPECT_EQ(partner.CoordSystem.GetId(), NDrillFeature::EDGE);

    active.Linked.SetValue(false);
    EXPECT_FALSE(partner.Linked.GetValue());
    EXPECT_EQ(manager.GetPartnerFeature(), nullptr);
}

TEST_F(DrillFeatureMgrTest, ClipHolesStayThreeMillimetresApart)
{
    manager.AddClipFeatures(3.08);
    ASSERT_EQ(right.GetNumFeatures(), 3);
    ASSERT_EQ(left.GetNumFeatures(), 3);
    // Adding the clip features leaves index 2 active, so the outer hole must be selected before
    // its edits can move the inner one.
    right.SelectedIndex.SetValue(1);
    NDrillFeature& outer = *right.GetFeature(1);
    NDrillFeature& inner = *right.GetFeature(2);
    ASSERT_EQ(manager.GetActiveFeature(), &outer);

    // Moving the outer hole to 7 puts the inner one at 7 - 3 = 4, in the other eye too. A change
    // of height is copied without an offset, to both the start and the end.
    outer.StartX.SetValue(7.0);
    EXPECT_NEAR(std::fabs(outer.GetStartXFromCenter() - inner.GetStartXFromCenter()), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(inner.StartX.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(left.GetFeature(2)->StartX.GetValue(), 4.0);
    outer.StartY.SetValue(5.0);
    EXPECT_DOUBLE_EQ(inner.StartY.GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(inner.EndY.GetValue(), 5.0);
}

TEST_F(DrillFeatureMgrTest, ClipFeaturesAreAddedToBothEyes)
{
    manager.AddClipFeatures(3.08);
    const NDrillFeature& bridge = *right.GetFeature(0);
    EXPECT_EQ(bridge.DrillTag.GetValue(), 1);
    EXPECT_EQ(bridge.Side.GetId(), NDrillFeature::TEMPORAL);
    EXPECT_EQ(bridge.CoordSystem.GetId(), NDrillFeature::EDGE);
    EXPECT_DOUBLE_EQ(bridge.Diameter.GetValue(), 3.08);
    EXPECT_EQ(bridge.UIDepthType.GetId(), NDrillFeature::REMOVE);
    // A third of the box height, about 50 / 3 = 16.7 for this circle.
    EXPECT_NEAR(bridge.StartY.GetValue(), app.tray.RightLens.EdgeShape.GetBoxHeight() / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(right.GetFeature(2)->StartX.GetValue(), 3.0);
    EXPECT_EQ(left.GetFeature(1)->DrillTag.GetValue(), 2);
    EXPECT_EQ(manager.GetActiveFeature(), right.GetFeature(2));
}

TEST_F(DrillFeatureMgrTest, ClipModeSizesTheBridgeHoles)
{
    // The starting diameter of 2.0 matches neither result below, so both calls must really set the
    // size.
    manager.AddClipFeatures(2.0);
    manager.SetClipModel("Sun Glasses");
    manager.UpdateChemFeatures(true);
    EXPECT_DOUBLE_EQ(right.GetFeature(0)->Diameter.GetValue(), 3.08);
    EXPECT_DOUBLE_EQ(left.GetFeature(0)->Diameter.GetValue(), 3.08);
    EXPECT_EQ(right.GetFeature(0)->UIDepthType.GetId(), NDrillFeature::THROUGH);
    EXPECT_TRUE(right.GetFeature(1)->mActive);
    // Leaving clip mode makes the bridge hole smaller, gives it a limited depth and switches the
    // clip hole off.
    manager.UpdateChemFeatures(false);
    EXPECT_DOUBLE_EQ(right.GetFeature(0)->Diameter.GetValue(), 2.7);
    EXPECT_EQ(right.GetFeature(0)->UIDepthType.GetId(), NDrillFeature::REMOVE);
    EXPECT_DOUBLE_EQ(right.GetFeature(0)->UIDepthEntry.GetValue(), 1.4);
    EXPECT_FALSE(right.GetFeature(1)->mActive);
}

// A lens 48 mm wide whose nasal edge lies 4 mm beyond half its width, with the clip's
// inner hole 6 mm from that edge.
class BridgeSizeTest : public DrillFeatureMgrTest {
protected:
    BridgeSizeTest()
    {
        JobTest::Polygon(app.tray.RightLens.EdgeShape, {{28.0, -15.0}, {28.0, 15.0}, {-20.0, 15.0}, {-20.0, -15.0}});
        // Both holes carry tag 2, and they are counted by the helper as the pair of clip holes.
        // They lie at 6 and 3 from the edge, keeping the clip's spacing of 3.
        Add(right, NDrillFeature::HOLE, NDrillFeature::EDGE, 6, 2, 6, 2, 2);
        Add(right, NDrillFeature::HOLE, NDrillFeature::EDGE, 3, 2, 3, 2, 2);
        right.EdgeChemClip.SetValue(true);
        app.tray.Frame.DBL.SetValue(18.0);
        helper.SetBoxSizes(0.0, 1.6);
        helper.UpdateBridgeSize();
    }
};

// Of the two holes, the one farther from the edge, at 6, is the inner one. The figures fit 18 + 2
// * (7.75 - 2) + 1.6 = 31.1. Without the clip flag the text is "Unknown" instead of a number.
TEST_F(BridgeSizeTest, SizeFromBridgeInnerEdgeAndOutline)
{
    EXPECT_DOUBLE_EQ(helper.GetInnerBridgeHole().StartX.GetValue(), 6.0);
    EXPECT_NEAR(helper.GetClipInnerEdge(), 7.75, 1e-9);
    EXPECT_NEAR(helper.GetClipShapeOffset(), 2.0, 1e-9);
    EXPECT_EQ(helper.BridgeSize.GetValue(), "31.10mm");

    right.EdgeChemClip.SetValue(false);
    helper.UpdateBridgeSize();
    EXPECT_EQ(helper.BridgeSize.GetValue(), "Unknown");
}

// A request 0.015 away from the present 31.10 is too close to move anything. At 31.13 the
// difference is 0.03, and half of it goes to each side, so the hole moves from 6 to 6.015. The
// second hole moves along, which keeps the two 3 apart.
TEST_F(BridgeSizeTest, RequestedSizeMovesTheInnerHole)
{
    helper.ActualBridgeSize.SetValue(31.115);
    EXPECT_DOUBLE_EQ(right.GetFeature(0)->StartX.GetValue(), 6.0);
    helper.ActualBridgeSize.SetValue(31.13);
    EXPECT_NEAR(right.GetFeature(0)->StartX.GetValue(), 6.015, 1e-9);
    EXPECT_NEAR(right.GetFeature(1)->StartX.GetValue(), 3.015, 1e-9);
}

// A third hole with tag 2 leaves the pair undefined. Asking for the inner hole throws, while the
// size calculation gives 0 and the text becomes "Unknown".
TEST_F(BridgeSizeTest, WithoutTwoClipHolesTheSizeIsUnknown)
{
    Add(right, NDrillFeature::HOLE, NDrillFeature::EDGE, 9, 2, 9, 2, 2);
    EXPECT_EQ(JobTest::ThrownKey([&] { helper.GetInnerBridgeHole(); }), "NON_TRANSLATED_ERROR");
    EXPECT_DOUBLE_EQ(helper.CalcBridgeSize(), 0.0);
    helper.UpdateBridgeSize();
    EXPECT_EQ(helper.BridgeSize.GetValue(), "Unknown");
}

// Rebuilding or emptying a drill must not leave the manager holding one of its features.
TEST_F(DrillFeatureMgrTest, RebuiltDrillLeavesNoActiveFeatureBehind)
{
    Add(right, NDrillFeature::HOLE, NDrillFeature::CENTER, 1, 1, 1, 1);
    Add(left, NDrillFeature::HOLE, NDrillFeature::CENTER, 1, 1, 1, 1);
    ASSERT_NE(manager.GetActiveFeature(), nullptr);
    right.NumFeatures.SetValue(2);
    right.AllocateStorage();
    ASSERT_EQ(right.GetNumFeatures(), 2);
    EXPECT_EQ(manager.GetActiveFeature(), right.GetFeature(0));
    // An edit of the new feature runs through the manager, which would reach a destroyed object if
    // it still held the old one.
    right.GetFeature(0)->StartX.SetValue(3.0);
    EXPECT_DOUBLE_EQ(right.GetFeature(0)->StartX.GetValue(), 3.0);

    app.tray.ClearData(false);
    EXPECT_EQ(manager.GetActiveFeature(), nullptr);
    EXPECT_EQ(manager.GetPartnerFeature(), nullptr);
    EXPECT_EQ(right.SelectedIndex.GetValue(), -1);
}

} // namespace
