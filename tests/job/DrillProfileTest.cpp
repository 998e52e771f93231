/*
 * Checks the outlines that NLensProfileDrill draws for holes, rectangles and slots in a right
 * lens. A test puts features into the right eye's drill with Add, draws one with Profile and reads
 * the two lists it fills, where entry 0 is the feature's centre and the outline follows. Settings
 * changed on the feature or the tool list take effect at the next draw, so tests alter one and
 * draw again. The last test draws from a second thread while features come and go.
 */
#include "job/NLensProfileDrill.h"
#include "process/NCylinderTool.h"
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using NEdgeProfile::NLensProfileDrill;
using NEdgeProfile::NLensProfileReference;
using NJob::NDrillFeature;
using Points = std::vector<NLensProfileReference>;

namespace {

class TestTool : public NCylinderTool {
public:
    explicit TestTool(double radius) : NCylinderTool("D1") { mRadius.SetValue(radius); }
};

// The right lens: both surfaces of 5.3 dpt (radius 100 mm), 2 mm thick, the front
// vertex 1 mm in front of the block.
class DrillProfileTest : public ::testing::Test {
protected:
    DrillProfileTest()
    {
        JobTest::TraceCircle(app.tray.RightLens.EdgeShape, 25.0);
        lens.FrontCurve.BaseCurve.SetValue(5.3);
        lens.BackCurve.BaseCurve.SetValue(5.3);
        lens.Thickness.SetValue(2.0);
        lens.ZOffset.SetValue(1.0);
        profile.SetEye(&app.tray.Frame.RightEye);
        profile.SetLens(&lens);
    }

    // Returns the drill's own feature, not the local source, which ends with this call, so a test
    // can set Depth or Angle on the result and draw again. Inserting at the current count appends,
    // so indices follow the order of the calls.
    NDrillFeature& Add(int type, double x1, double y1, double x2, double y2, double diameter = 2.0)
    {
        NDrillFeature source("", nullptr);
        source.Type.GoToID(type);
        source.CoordSystem.GoToID(NDrillFeature::CENTER);
        source.StartX.SetValue(x1);
        source.StartY.SetValue(y1);
        source.EndX.SetValue(x2);
        source.EndY.SetValue(y2);
        source.Diameter.SetValue(diameter);
        NJob::NDrill& drill = app.tray.Frame.RightEye.Drill;
        drill.InsertFeature(static_cast<unsigned int>(drill.GetNumFeatures()), source, true);
        return *drill.GetFeature(drill.GetNumFeatures() - 1);
    }

    // GetEdgeProfile appends to what the lists hold, so without the clearing the fixed indices
    // would meet points of an earlier draw.
    void Profile(int index)
    {
        first.clear();
        second.clear();
        profile.GetEdgeProfile(index, &first, &second);
    }

    // The tool is handed over by address, so it has to live as long as profiles are drawn with it.
    void UseDrillingTool(TestTool& tool)
    {
        NListParam& drilling = app.rightTools.GetList(NLensToolSelection::DRILLING);
        drilling.AddItem("D1", "", 5, true, &tool);
        drilling.GoToID(5);
    }

    // Height of the front surface at the point's polar position: the offset of 1 less the
    // thickness of 2, plus the sag there.
    double Front(const NLensProfileReference& c) const
    {
        return 1.0 - 2.0 + lens.FrontCurve.GetLensSag(NAngle(c.A.GetValue()), c.R.GetValue(), true);
    }

    // Has to stay ahead of lens, which binds to its tray; members are built in this order.
    JobTest::AppTray app;
    NJob::NLens& lens = app.tray.RightLens;
    NLensProfileDrill profile;
    Points first;
    Points second;
};

// The 21 entries are the centre and 20 points around it. Diameter 2 gives radius 1, so the walk
// starts at X 5 + 1 = 6. The outline is flat, sharing the centre's height, and the second list
// repeats it 10 higher.
TEST_F(DrillProfileTest, HoleIsACircleAboutItsCentre)
{
    Add(NDrillFeature::HOLE, 5.0, 3.0, 5.0, 3.0);
    Profile(0);
    ASSERT_EQ(first.size(), 21u);
    ASSERT_EQ(second.size(), 21u);
    const NLensProfileReference& centre = first[0];
    EXPECT_NEAR(centre.X.GetValue(), 5.0, 1e-9);
    EXPECT_NEAR(centre.Y.GetValue(), 3.0, 1e-9);
    EXPECT_NEAR(centre.R.GetValue(), std::hypot(5.0, 3.0), 1e-9);
    EXPECT_NEAR(centre.Z.GetValue(), Front(centre) - 1.0, 1e-9);
    EXPECT_NEAR(first[1].X.GetValue(), 6.0, 1e-9);
    EXPECT_NEAR(first[1].Y.GetValue(), 3.0, 1e-9);
    for (size_t i = 1; i < first.size(); ++i) {
        EXPECT_NEAR(std::hypot(first[i].X.GetValue() - 5.0, first[i].Y.GetValue() - 3.0), 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(first[i].Z.GetValue(), centre.Z.GetValue());
        EXPECT_DOUBLE_EQ(second[i].Z.GetValue(), centre.Z.GetValue() + 10.0);
        EXPECT_DOUBLE_EQ(second[i].X.GetValue(), first[i].X.GetValue());
    }
}

// The larger radius wins: the hole's own is 1, so a tool of 1.5 moves the first point to 5 + 1.5 =
// 6.5, while one of 0.5 leaves it at 6.
TEST_F(DrillProfileTest, DrillingToolWidensTheHole)
{
    Add(NDrillFeature::HOLE, 5.0, 0.0, 5.0, 0.0);
    TestTool wide(1.5);
    UseDrillingTool(wide);
    Profile(0);
    EXPECT_NEAR(first[1].X.GetValue(), 6.5, 1e-9);

    app.rightTools.ResetLists();
    TestTool narrow(0.5);
    UseDrillingTool(narrow);
    Profile(0);
    EXPECT_NEAR(first[1].X.GetValue(), 6.0, 1e-9);
}

// The sign of the depth chooses the surface. Zero enters 1 below the front and -2 enters 2 below
// it, while +2 is measured from the back surface and enters 2 below that.
TEST_F(DrillProfileTest, DepthChoosesTheEntryHeight)
{
    NDrillFeature& hole = Add(NDrillFeature::HOLE, 5.0, 0.0, 5.0, 0.0);
    const struct {
        double depth;
        double below;
    } cases[] = {{0.0, -1.0}, {-2.0, -2.0}};
    for (const auto& c : cases) {
        hole.Depth.SetValue(c.depth);
        Profile(0);
        EXPECT_NEAR(first[0].Z.GetValue(), Front(first[0]) + c.below, 1e-9) << c.depth;
    }
    hole.Depth.SetValue(2.0);
    Profile(0);
    const double back = 1.0 + lens.BackCurve.GetLensSag(NAngle(0.0), 5.0, false);
    EXPECT_NEAR(first[0].Z.GetValue(), back - 2.0, 1e-9);
}

// FRONT takes the slope of the front surface at the hole: 20 mm out on a radius of 530 / 5.3 = 100
// mm is asin(0.2), about 0.201. ANGLE takes the feature's own value as it stands.
TEST_F(DrillProfileTest, TiltFollowsTheAngleMode)
{
    NDrillFeature& hole = Add(NDrillFeature::HOLE, 20.0, 0.0, 20.0, 0.0);
    hole.AngleMode.GoToID(NDrillFeature::FRONT);
    Profile(0);
    EXPECT_NEAR(first[0].Tilt.GetValue(), std::asin(20.0 * 5.3 / 530.0), 1e-9);
    hole.AngleMode.GoToID(NDrillFeature::ANGLE);
    hole.Angle.SetValue(0.3);
    Profile(0);
    EXPECT_DOUBLE_EQ(first[0].Tilt.GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(first[1].Tilt.GetValue(), 0.3);
}

// The first feature has both ends at X 4, so its width comes from the diameter: 4 + 1 = 5 on one
// side, 4 - 1 = 3 on the other. Ends that differ in both axes are opposite corners instead.
TEST_F(DrillProfileTest, RectangleCorners)
{
    Add(NDrillFeature::RECT, 4.0, 1.0, 4.0, 5.0);
    Add(NDrillFeature::RECT, 2.0, 1.0, 6.0, 3.0);
    Profile(0);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_NEAR(first[1].X.GetValue(), 5.0, 1e-9);
    EXPECT_NEAR(first[3].X.GetValue(), 3.0, 1e-9);
    EXPECT_NEAR(first[2].Y.GetValue(), 5.0, 1e-9);
    Profile(1);
    const double corners[4][2] = {{2.0, 1.0}, {2.0, 3.0}, {6.0, 3.0}, {6.0, 1.0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(first[i + 1].X.GetValue(), corners[i][0], 1e-9);
        EXPECT_NEAR(first[i + 1].Y.GetValue(), corners[i][1], 1e-9);
    }
}

// Two caps of 11 points and the centre make 23 entries even for a slot without length. Its
// direction then depends on the side it lies on: -X for the second slot, so that walk starts at Y
// 2 + 1 = 3.
TEST_F(DrillProfileTest, SlotWithCoincidentEndsIsACircle)
{
    Add(NDrillFeature::SLOT, 3.0, 2.0, 3.0, 2.0);
    Add(NDrillFeature::SLOT, -3.0, 2.0, -3.0, 2.0);
    Profile(0);
    ASSERT_EQ(first.size(), 23u);
    for (size_t i = 1; i < first.size(); ++i) {
        EXPECT_NEAR(std::hypot(first[i].X.GetValue() - 3.0, first[i].Y.GetValue() - 2.0), 1.0, 1e-9);
    }
    // The first cap starts a quarter turn clockwise of the slot's direction, +X here.
    EXPECT_NEAR(first[1].X.GetValue(), 3.0, 1e-9);
    EXPECT_NEAR(first[1].Y.GetValue(), 1.0, 1e-9);
    Profile(1);
    EXPECT_NEAR(first[1].Y.GetValue(), 3.0, 1e-9);
}

// Entries 1 to 11 round the end at X 8 and 12 to 22 the end at X 2. The straight sides are the
// steps from 11 to 12 and from 22 back to 1.
TEST_F(DrillProfileTest, SlotWalksOnceAroundFromTheOuterEnd)
{
    Add(NDrillFeature::SLOT, 2.0, 0.0, 8.0, 0.0);
    Profile(0);
    ASSERT_EQ(first.size(), 23u);
    // The outer end comes first: its cap runs from below to above it.
    EXPECT_NEAR(first[1].X.GetValue(), 8.0, 1e-9);
    EXPECT_NEAR(first[1].Y.GetValue(), -1.0, 1e-9);
    EXPECT_NEAR(first[11].X.GetValue(), 8.0, 1e-9);
    EXPECT_NEAR(first[11].Y.GetValue(), 1.0, 1e-9);
    EXPECT_NEAR(first[12].X.GetValue(), 2.0, 1e-9);
    EXPECT_NEAR(first[12].Y.GetValue(), 1.0, 1e-9);
    EXPECT_NEAR(first[22].Y.GetValue(), -1.0, 1e-9);
}

TEST_F(DrillProfileTest, NoFeatureTypeGivesTheCentreAlone)
{
    Add(NDrillFeature::TYPE_NONE, 1.0, 1.0, 1.0, 1.0);
    Profile(0);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    // Called without the clearing in Profile, to show that a second centre is added behind the
    // first.
    profile.GetEdgeProfile(0, &first, &second);
    EXPECT_EQ(first.size(), 2u);
}

// The feature's position is not applied without a lens, so the circle of radius 1 starts at X 0 +
// 1 = 1.
TEST_F(DrillProfileTest, WithoutALensTheCentreStaysAtTheOrigin)
{
    Add(NDrillFeature::HOLE, 5.0, 3.0, 5.0, 3.0);
    profile.SetLens(nullptr);
    Profile(0);
    EXPECT_DOUBLE_EQ(first[0].X.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(first[0].Z.GetValue(), 0.0);
    EXPECT_NEAR(first[1].X.GetValue(), 1.0, 1e-9);
}

TEST_F(DrillProfileTest, IndexOutsideTheDrillAppendsNothing)
{
    Add(NDrillFeature::HOLE, 5.0, 3.0, 5.0, 3.0);
    EXPECT_EQ(JobTest::ThrownKey([&] { Profile(1); }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
}

// A quarter turn about (1, 1) carries (2, 1) to (1, 2). Points are changed in place, and an empty
// list is accepted.
TEST(DrillProfileRotation, TurnsCounterClockwiseAboutTheCentre)
{
    NLensProfileDrill profile;
    NLensProfileReference centre;
    centre.X.SetValue(1.0);
    centre.Y.SetValue(1.0);
    std::vector<std::pair<double, double>> points = {{2.0, 1.0}};
    profile.RotatePoints(points, centre, JobTest::PI / 2.0);
    EXPECT_NEAR(points[0].first, 1.0, 1e-12);
    EXPECT_NEAR(points[0].second, 2.0, 1e-12);
    std::vector<std::pair<double, double>> none;
    profile.RotatePoints(none, centre, 1.0);
    EXPECT_TRUE(none.empty());
}

} // namespace

// The lens pictures draw the drill on their own threads while a page empties the tray
// and a job loads its features: every profile drawn is of a whole feature, and one that
// is gone by the time it is asked for is an out-of-range error, never a freed one.
TEST_F(DrillProfileTest, APictureThreadDrawsWholeFeaturesWhileThePageEmptiesTheDrill)
{
    NJob::NDrill& drill = app.tray.Frame.RightEye.Drill;
    std::atomic<bool> done{false};
    std::atomic<int> draws{0};
    // Written by the picture thread alone and read only after the join, so it needs no lock.
    std::string unexpected;
    std::thread picture([&] {
        NLensProfileDrill reader;
        reader.SetEye(&app.tray.Frame.RightEye);
        reader.SetLens(&lens);
        while (!done.load()) {
            // The count can fall between this check and the draw, which is why the out-of-range
            // key is accepted below.
            for (int i = 0; i < drill.GetNumFeatures(); ++i) {
                Points front;
                Points back;
                try {
                    reader.GetEdgeProfile(i, &front, &back);
                    // A drill emptied after the copy was taken gives the centre at the
                    // origin; anything else is the hole that was put in.
                    const double x = front.empty() ? -1.0 : front.front().X.GetValue();
                    if (!(std::fabs(x - 5.0) < 1e-6 || x == 0.0)) {
                        unexpected = "centre " + std::to_string(x);
                    }
                } catch (const NUtils::NWException& error) {
                    if (error.ToString().find("ERR_DRILL_FEATURE_OUT_OF_RANGE") == std::string::npos) {
                        unexpected = error.ToString();
                    }
                }
            }
            draws.fetch_add(1);
        }
    });
    // Runs on past 200 rounds until the reader has made 20 passes, so a thread that starts late
    // still overlaps with the changes. Rounds add 1 to 4 holes, all at X 5, which lets the reader
    // judge a centre by X alone.
    for (int round = 0; round < 200 || draws.load() < 20; ++round) {
        for (int k = 0; k < 1 + round % 4; ++k) {
            Add(NDrillFeature::HOLE, 5.0, 3.0 + k, 5.0, 3.0 + k);
        }
        drill.RemoveAllFeatures();
    }
    // The reader loops until it sees this flag, so setting it after the join would wait forever.
    done.store(true);
    picture.join();
    EXPECT_EQ(unexpected, "");
}
