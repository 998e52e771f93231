/*
 * Checks NEye, which joins edge style, groove, edge trace, drills and a tool selection for one
 * side of the frame. The edge type decides whether the groove values are shown, Reset brings the
 * parts back to their starting state, and assignment copies them into another eye. The tool
 * selection is not owned by the eye but attached by pointer, so the tests also cover an eye
 * without one and two eyes that must keep theirs apart.
 */
#include "job/NEye.h"
#include "process/NLensToolSelection.h"
#include "tests/job/JobTestSupport.h"

#include <gtest/gtest.h>

using NJob::NDrillFeature;
using NJob::NEdgeStyle;
using NJob::NEye;

namespace {

// The wiring runs both ways: a tool selection is built on its eye's edge type, and the eye then
// gets a pointer to the selection. The eyes therefore have to be declared before the selections
// and are linked in the constructor's body.
class EyeTest : public ::testing::Test {
protected:
    EyeTest()
    {
        right.SetToolSelection(&rightTools);
        left.SetToolSelection(&leftTools);
    }

    // Index 0 does not put the segment in front: the copy test adds starts of 0, 0.5 and 1.0 and
    // finds them in that order.
    static void AddSegment(NEye& eye, double start, double end)
    {
        NJob::NEdgeStyleSegment segment("", nullptr);
        segment.Type.GoToID(NJob::NEdgeStyleSegment::SEGMENT_METAL);
        segment.StartAngle.SetValue(start);
        segment.EndAngle.SetValue(end);
        eye.mEdgeStyle.InsertSegment(0, segment);
    }

    // The start X is what tells one feature from another in the copy test.
    static void AddFeature(NEye& eye, double startX)
    {
        NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NDrillFeature::HOLE);
        feature.StartX.SetValue(startX);
        eye.Drill.InsertFeature(static_cast<unsigned int>(eye.Drill.GetNumFeatures()), feature, true);
    }

    NSetupGroup frame{"Frame"};
    NEye right{"RightEye", &frame};
    NEye left{"LeftEye", &frame};
    NListParam material;
    NLensToolSelection rightTools{nullptr, &material, &right.mEdgeStyle.Type};
    NLensToolSelection leftTools{nullptr, &material, &left.mEdgeStyle.Type};
};

// Built apart from the fixture to see an eye before a tool selection is attached. Metal is the
// starting type, which is why the groove values are hidden.
TEST_F(EyeTest, NewEye)
{
    NSetupGroup parent("Frame");
    NEye eye("RightEye", &parent);
    EXPECT_EQ(eye.mEdgeStyle.Type.GetId(), NEdgeStyle::EDGE_METAL);
    EXPECT_EQ(eye.mEdgeStyle.GetNumSegments(), 0);
    EXPECT_FALSE(eye.Groove.Width.IsVisible());
    EXPECT_FALSE(eye.Groove.Depth.IsVisible());
    EXPECT_DOUBLE_EQ(eye.Curve.GetValue(), 0.0);
    EXPECT_FALSE(eye.Curve.IsEnabled());
    EXPECT_EQ(eye.Curve.GetUILabel(), "FCRV:");
    EXPECT_FALSE(eye.ReceivedFromHost.GetValue());
    EXPECT_EQ(eye.GetToolSelection(), nullptr);
    EXPECT_FALSE(eye.mEdgeStyle.Type.GetListItem(0)->mVisible);
    EXPECT_FALSE(eye.mEdgeStyle.Type.GetListItem(5)->mVisible);
    EXPECT_EQ(eye.GetChecks().Size(), 1);
    ASSERT_EQ(parent.mGroups.size(), 1u);
    EXPECT_EQ(parent.mGroups[0]->GetName(), "RightEye");
}

// Visibility follows the edge type, but the value does not: the width of 0.8 outlives the change
// to rimless. Showing the depth sends its observers one notification.
TEST_F(EyeTest, GrooveValuesShowOnlyForAGroove)
{
    JobTest::Counter depth;
    right.Groove.Depth.AddObserver(&depth);
    right.Groove.Width.SetValue(0.8);
    right.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    EXPECT_TRUE(right.Groove.Depth.IsVisible());
    EXPECT_TRUE(right.Groove.Width.IsVisible());
    EXPECT_EQ(depth.Count(), 1);
    right.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_RIMLESS);
    EXPECT_FALSE(right.Groove.Depth.IsVisible());
    EXPECT_FALSE(right.Groove.Width.IsVisible());
    EXPECT_DOUBLE_EQ(right.Groove.Width.GetValue(), 0.8);
    // The counter ends with this test while the eye belongs to the fixture, so it has to be
    // detached first.
    right.Groove.Depth.RemoveObserver(&depth);
}

// Each part is first moved away from its starting state, so that a part Reset passes over would
// show.
TEST_F(EyeTest, ResetEmptiesTheEye)
{
    for (int i = 0; i < 3; ++i) {
        AddSegment(right, 0.1 * i, 0.1 * i + 0.05);
    }
    AddFeature(right, 4.0);
    right.SideDrill.InsertFeature(NJob::NSideDrillFeature("", nullptr));
    JobTest::TraceCircle(right.EdgeTrace, 20.0);
    right.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    right.mEdgeStyle.Type.SetEnabled(false);
    right.Groove.Width.SetValue(1.0);
    right.ReceivedFromHost.SetValue(true);
    rightTools.GetToolId(NLensToolSelection::FINISHING).SetValue(17);
    rightTools.GetList(NLensToolSelection::DRILLING).AddItem("Drill 3", "", 3);

    right.Reset();
    EXPECT_EQ(right.mEdgeStyle.Type.GetId(), NEdgeStyle::EDGE_METAL);
    EXPECT_TRUE(right.mEdgeStyle.Type.IsEnabled());
    EXPECT_EQ(right.mEdgeStyle.NumSegments.GetValue(), 0);
    EXPECT_TRUE(right.mEdgeStyle.GetGroup().mGroups.empty());
    EXPECT_EQ(right.EdgeTrace.GetNumPoints(), 0);
    EXPECT_DOUBLE_EQ(right.Groove.Width.GetValue(), 0.0);
    EXPECT_FALSE(right.Groove.Width.IsVisible());
    EXPECT_EQ(right.Drill.GetNumFeatures(), 0);
    EXPECT_EQ(right.Drill.NumFeatures.GetValue(), 0);
    EXPECT_TRUE(right.Drill.GetGroup().mGroups.empty());
    EXPECT_EQ(right.SideDrill.GetNumFeatures(), 0);
    EXPECT_FALSE(right.ReceivedFromHost.GetValue());
    // The added drill is gone and the list is back to its two starting entries, while the
    // finishing tool chosen by ID keeps its 17: Reset touches the lists, not the chosen tools.
    EXPECT_EQ(rightTools.GetList(NLensToolSelection::DRILLING).GetItemCount(), 2);
    EXPECT_EQ(rightTools.GetToolId(NLensToolSelection::FINISHING).GetValue(), 17);

    // This eye has no tool selection, so Reset must also work when there are no lists to restore.
    NSetupGroup parent("Frame");
    NEye alone("LeftEye", &parent);
    AddFeature(alone, 1.0);
    alone.Reset();
    EXPECT_EQ(alone.Drill.GetNumFeatures(), 0);
}

// The left eye starts with a segment and a feature of its own, which the copy has to replace, not
// extend: 3 segments and 2 features remain, not 4 and 3. The copied features must also be
// observing again, as those put in by InsertFeature are expected to.
TEST_F(EyeTest, CopyRebuildsSegmentsAndFeaturesAndPrintsTwoLines)
{
    for (int i = 0; i < 3; ++i) {
        AddSegment(right, 0.5 * i, 0.5 * i + 0.25);
    }
    AddFeature(right, 4.0);
    AddFeature(right, 6.0);
    JobTest::TraceCircle(right.EdgeTrace, 20.0);
    right.Groove.Depth.SetValue(0.5);
    right.Curve.SetValue(4.0);
    right.ReceivedFromHost.SetValue(true);
    AddSegment(left, 1.0, 2.0);
    AddFeature(left, 9.0);

    // The capture has to be ended by GetCapturedStdout before the text can be compared; the two
    // printed lines are part of what is checked.
    testing::internal::CaptureStdout();
    left = right;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Copy NEye::mEdgeStyle \nCopy Tool Selection \n");

    ASSERT_EQ(left.mEdgeStyle.GetNumSegments(), 3);
    const auto& segments = left.mEdgeStyle.GetGroup().mGroups;
    ASSERT_EQ(segments.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(segments[i]->GetName(), "Segment" + std::to_string(i));
        EXPECT_DOUBLE_EQ(left.mEdgeStyle[i].StartAngle.GetValue(), 0.5 * i);
    }
    ASSERT_EQ(left.Drill.GetNumFeatures(), 2);
    EXPECT_EQ(left.Drill.GetGroup().mGroups.size(), 2u);
    EXPECT_DOUBLE_EQ(left.Drill.GetFeature(1)->StartX.GetValue(), 6.0);
    EXPECT_TRUE(left.Drill.GetFeature(1)->IsObserving());
    EXPECT_EQ(left.EdgeTrace.GetNumPoints(), 400);
    EXPECT_DOUBLE_EQ(left.Groove.Depth.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(left.Curve.GetValue(), 4.0);
    EXPECT_TRUE(left.ReceivedFromHost.GetValue());
}

// Each eye keeps its own tool selection: a copy takes the other's chosen tools, and
// emptying the copy leaves the other eye's lists alone.
TEST_F(EyeTest, CopyKeepsEachEyesOwnToolSelection)
{
    rightTools.GetToolId(NLensToolSelection::GROOVING).SetValue(12);
    rightTools.GetList(NLensToolSelection::DRILLING).AddItem("Drill 3", "", 3);
    testing::internal::CaptureStdout();
    left = right;
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(left.GetToolSelection(), &leftTools);
    EXPECT_EQ(leftTools.GetToolId(NLensToolSelection::GROOVING).GetValue(), 12);
    left.Reset();
    EXPECT_EQ(rightTools.GetList(NLensToolSelection::DRILLING).GetItemCount(), 3);
    EXPECT_EQ(leftTools.GetToolId(NLensToolSelection::GROOVING).GetValue(), 12);
}

} // namespace
