/*
 * Checks how a step bevel keeps its nine shelf heights consistent and how it turns them and an
 * edge shape into a shelf shape. A height that changes notifies the step bevel, which copies the
 * common height to the other eight or averages a side into its two corners. Its own writes carry a
 * special hint so that they do not start another round. The later tests attach an edge and a
 * shelf, set the heights and then call CreateStepBevelFromEdge, which resamples the edge, moves it
 * inwards by the heights and removes loops.
 */
#include "JobTestSupport.h"

#include "job/NShape.h"
#include "job/NStepBevel.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <cmath>

using JobTest::PI;
using JobTest::ThrownKey;
using JobTest::TWO_PI;
using NJob::NShape;
using NJob::NStepBevel;

namespace {

// Members are built in the order declared, so the lens exists before the step bevel receives its
// address and outlives it on destruction.
struct StepBevelFixture : testing::Test {
    void Set(NUIDoubleParam& height, double value) { height.SetValue(value); }

    NSetupGroup lens{"RightLens"};
    NStepBevel step{"ShelfPostion", &lens};
};

} // namespace

TEST_F(StepBevelFixture, BuildsTheShelfPositionAndNineHeights)
{
    EXPECT_EQ(step.GetGroup().GetName(), "ShelfPostion");
    EXPECT_EQ(step.Type.GetId(), NJob::NBevel::POSITION_FIXED);
    EXPECT_EQ(step.HeightTop.GetName(), "HeightTop");
    EXPECT_EQ(step.HeightTop.GetMinValue(), -10.0);
    EXPECT_EQ(step.HeightTop.GetMaxValue(), 6.5);
    EXPECT_EQ(step.LensSideReference.GetValue(), 'R');
    // The heights are reached through the step bevel, not by group path.
    EXPECT_EQ(step.GetGroup().mParams.size(), 3u);
}

TEST_F(StepBevelFixture, AllSetsTheEightOthersOnce)
{
    JobTest::Counter widget;
    for (NUIDoubleParam* height : {&step.HeightTop, &step.HeightBottom, &step.HeightLeft, &step.HeightRight,
                                   &step.HeightTopLeft, &step.HeightTopRight, &step.HeightBotLeft,
                                   &step.HeightBotRight}) {
        height->AddObserver(&widget);
    }

    // Setting the common height also changes the four sides. If those changes were averaged into
    // the corners as usual, the corners would notify again and the count would exceed eight.
    Set(step.HeightAll, 2.0);

    EXPECT_EQ(widget.Count(), 8);
    for (void* hint : widget.mHints) {
        // The hint lets an observer tell a height written by the step bevel from one entered from
        // outside.
        EXPECT_EQ(hint, NStepBevel::OwnChangeHint());
    }
    for (const NUIDoubleParam* height : {&step.HeightTop, &step.HeightBotLeft, &step.HeightTopRight}) {
        EXPECT_DOUBLE_EQ(height->GetValue(), 2.0);
    }
}

TEST_F(StepBevelFixture, SideHeightsAverageIntoTheirCorners)
{
    struct Case {
        const char* name;
        NUIDoubleParam NStepBevel::*side;
        double value;
        NUIDoubleParam NStepBevel::*first;
        double firstExpected;
        NUIDoubleParam NStepBevel::*second;
        double secondExpected;
    };
    // The cases share one bevel and build on each other, so their order matters. Starting from
    // left 3, right 5, top and bottom 0, top 1 gives corners (1 + 3) / 2 = 2 and (1 + 5) / 2 = 3.
    // By the last case top is 1 and bottom -1, so right 0 gives 0.5 and -0.5.
    const Case cases[] = {
        {"top", &NStepBevel::HeightTop, 1.0, &NStepBevel::HeightTopLeft, 2.0, &NStepBevel::HeightTopRight, 3.0},
        {"bottom", &NStepBevel::HeightBottom, -1.0, &NStepBevel::HeightBotLeft, 1.0, &NStepBevel::HeightBotRight,
         2.0},
        {"left", &NStepBevel::HeightLeft, 5.0, &NStepBevel::HeightTopLeft, 3.0, &NStepBevel::HeightBotLeft, 2.0},
        {"right", &NStepBevel::HeightRight, 0.0, &NStepBevel::HeightTopRight, 0.5, &NStepBevel::HeightBotRight,
         -0.5},
    };
    NStepBevel bevel("ShelfPostion", &lens);
    bevel.HeightLeft.SetValue(3.0);
    bevel.HeightRight.SetValue(5.0);
    bevel.HeightBottom.SetValue(0.0);
    for (const Case& c : cases) {
        (bevel.*c.side).SetValue(c.value);
        EXPECT_DOUBLE_EQ((bevel.*c.first).GetValue(), c.firstExpected) << c.name;
        EXPECT_DOUBLE_EQ((bevel.*c.second).GetValue(), c.secondExpected) << c.name;
    }

    // Averaging runs one way, from sides to corners. A corner set by hand leaves its sides alone,
    // and stays until one of them changes.
    const double before = bevel.HeightTop.GetValue();
    bevel.HeightTopLeft.SetValue(4.0);
    EXPECT_DOUBLE_EQ(bevel.HeightTop.GetValue(), before);
}

TEST_F(StepBevelFixture, HeightOutOfItsLimitsStillFeedsTheCorners)
{
    // The upper limit is 6.5, so 7 is stored as invalid and contributes nothing to the corner
    // average.
    Set(step.HeightTop, 7.0);
    EXPECT_FALSE(step.HeightTop.IsValid());
    EXPECT_DOUBLE_EQ(step.HeightTopLeft.GetValue(), 0.0);
    // The getter of the invalid top gives its default 0, so the corners average 0.
    Set(step.HeightLeft, 2.0);
    EXPECT_DOUBLE_EQ(step.HeightTopLeft.GetValue(), 1.0);
}

TEST_F(StepBevelFixture, OwnHintIsIgnoredEntirely)
{
    JobTest::Counter watcher;
    step.AddObserver(&watcher);
    // The value is written straight into the field, so that the explicit UpdateObserver calls
    // below decide whether anything happens. With the own hint neither the corners nor the
    // observers of the step bevel hear of it; with a null hint the top left becomes (3 + 0) / 2 =
    // 1.5.
    step.HeightTop.mValue = 3.0;
    step.UpdateObserver(&step.HeightTop, NStepBevel::OwnChangeHint());
    EXPECT_EQ(watcher.Count(), 0);
    EXPECT_DOUBLE_EQ(step.HeightTopLeft.GetValue(), 0.0);

    step.UpdateObserver(&step.HeightTop, nullptr);
    EXPECT_EQ(watcher.Count(), 1);
    EXPECT_DOUBLE_EQ(step.HeightTopLeft.GetValue(), 1.5);
}

TEST_F(StepBevelFixture, ClearWithValuesEmptiesEveryHeight)
{
    NUIDoubleParam twin;
    twin.Init(0.0, -10.0, 6.5, "ShelfHeightTop");
    // The link is set at both ends, because clearing with links has to switch on this height and
    // its partner alike.
    step.HeightTop.mLink = &twin;
    twin.mLink = &step.HeightTop;
    Set(step.HeightAll, 2.0);

    step.Clear(true, true);

    for (const NUIDoubleParam* height : {&step.HeightTop, &step.HeightBottom, &step.HeightLeft, &step.HeightRight,
                                         &step.HeightTopLeft, &step.HeightBotLeft, &step.HeightTopRight,
                                         &step.HeightBotRight, &step.HeightAll}) {
        EXPECT_EQ(height->mValue, 0.0);
        // A cleared height holds 0 and still has mSet true, yet it is empty and invalid. Neither
        // field alone therefore tells a cleared height from an entered 0; IsEmpty does.
        EXPECT_TRUE(height->mSet);
        EXPECT_TRUE(height->IsEmpty());
        EXPECT_FALSE(height->IsValid());
    }
    EXPECT_EQ(step.GetHeightChecks().Size(), 0);
    EXPECT_FALSE(step.HasHeight());
    EXPECT_TRUE(step.HeightTop.mLinkEnabled);
    EXPECT_TRUE(twin.mLinkEnabled);
    // This height has no partner, so there is no link to enable.
    EXPECT_FALSE(step.HeightBottom.mLinkEnabled);
    EXPECT_EQ(step.Type.GetId(), NJob::NBevel::POSITION_FIXED);

    // Observation is back: a side height again fills its corners.
    Set(step.HeightRight, 2.0);
    // Top and bottom are still empty here, yet one entered side is enough to make its two corners
    // valid.
    EXPECT_TRUE(step.HasHeight());
    EXPECT_TRUE(step.HeightTopRight.IsValid());
    EXPECT_TRUE(step.HeightBotRight.IsValid());
}

TEST_F(StepBevelFixture, ClearWithoutValuesRebuildsOnlyTheSideChecks)
{
    Set(step.HeightAll, 2.0);
    step.Clear(false, false);

    EXPECT_DOUBLE_EQ(step.HeightTop.GetValue(), 2.0);
    // Without clearing values, the four sides are registered again as checks, in this order, while
    // the corners and the common height get none. After a clear with values the list is empty
    // instead.
    const auto& entries = step.GetHeightChecks().GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    const NParam* sides[] = {&step.HeightTop, &step.HeightBottom, &step.HeightLeft, &step.HeightRight};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].mParam, sides[i]);
        EXPECT_EQ(entries[i].mFlags, 4u);
        EXPECT_STREQ(entries[i].mKey, "ERR_INVALID_SHELF_WIDTH");
    }
    // 9 exceeds the limit of 6.5. The argument to Validate matches the flag 4 carried by the side
    // entries, so the bad left height is reported under their shared key.
    step.HeightLeft.SetValue(9.0);
    try {
        step.GetHeightChecks().Validate(4);
        FAIL() << "an invalid side height passed";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.ToString(), "NJob_NBevel_ERR_INVALID_SHELF_WIDTH : The shelf width is invalid");
    }
}

TEST_F(StepBevelFixture, DisableLinksClearsBothSides)
{
    NUIDoubleParam twin;
    step.HeightAll.mLink = &twin;
    twin.mLink = &step.HeightAll;
    step.HeightAll.mLinkEnabled = twin.mLinkEnabled = true;
    step.DisableLinks();
    EXPECT_FALSE(step.HeightAll.mLinkEnabled);
    EXPECT_FALSE(twin.mLinkEnabled);
}

namespace {

// Gives the shelf tests a step bevel wired to an edge and a shelf, with its sides and corners at a
// valid zero. The shapes are declared before the step bevel that is handed their addresses, so
// they outlive it.
struct ShelfFixture : testing::Test {
    ShelfFixture()
    {
        step.SetShapes(&edge, &shelf);
        step.Clear(true, true);
        // The clear leaves the heights empty and invalid, so an explicit 0 is entered to make them
        // usable. Sides come before corners, because a side overwrites its corners.
        for (NUIDoubleParam* height : {&step.HeightTop, &step.HeightBottom, &step.HeightLeft, &step.HeightRight,
                                       &step.HeightTopLeft, &step.HeightBotLeft, &step.HeightTopRight,
                                       &step.HeightBotRight}) {
            height->SetValue(0.0);
        }
    }
    // Distance from the centre of the shelf point nearest to the angle.
    double ShelfRadiusAt(double angle)
    {
        // An angular distance is at most pi, so a start of 10 lets the first point win. An empty
        // shelf gives 0.
        double best = 10.0;
        double radius = 0.0;
        for (int i = 0; i < shelf.GetNumPoints(); ++i) {
            // The remainder wraps the difference into -pi to pi, so angles of 0.01 and 2 pi - 0.01
            // count as 0.02 apart.
            const double d = std::fabs(std::remainder(shelf[i].A.GetValue() - angle, TWO_PI));
            if (d < best) {
                best = d;
                radius = shelf[i].R.GetValue();
            }
        }
        return radius;
    }
    NSetupGroup lens{"RightLens"};
    NShape edge{"EdgeShape", &lens};
    NShape shelf{"ShelfShape", &lens};
    NStepBevel step{"ShelfPostion", &lens};
};

} // namespace

TEST_F(ShelfFixture, ZeroHeightsGiveTheResampledEdge)
{
    JobTest::TraceCircle(edge, 20.0);

    step.CreateStepBevelFromEdge(0.0, 0.0);

    // 400 points 0.314 mm apart: nothing inserted, nothing closer than 0.05 mm.
    EXPECT_EQ(shelf.GetNumPoints(), 400);
    EXPECT_NEAR(shelf.C.GetValue(), edge.C.GetValue(), 1e-9);
    EXPECT_EQ(shelf.GetGroup().mGroups.back()->GetName(), "Point399");
    // The derived values are already up to date after the build; the caller need not recalculate
    // the shelf.
    EXPECT_TRUE(shelf.IsDerivedCurrent());
}

TEST_F(ShelfFixture, ResamplingInsertsPointsAtMostAStepApart)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        int expected;
    };
    // Expected counts are the original corners plus the points inserted on the sides. In the
    // second case a side of 20 mm takes 26 points, which makes 27 spacings of about 0.74 mm. In
    // the third, the side of 4.24 mm takes five, and the centre point itself is kept.
    const Case cases[] = {
        // The 3 mm side gets four points, 0.6 mm apart; the sides of 2.5 mm three.
        {"three millimetre side", {{1.0, 0.0}, {4.0, 0.0}, {2.5, 2.0}}, 3 + 4 + 3 + 3},
        // 0.7 mm apart: nothing between them; the long closing side gets points.
        {"short step", {{10.0, 0.0}, {10.0, 0.7}, {-10.0, 0.0}}, 3 + 0 + 26 + 26},
        // A point at the centre of rotation is a gap: nothing on either side of it.
        {"gap at the centre", {{3.0, 0.0}, {0.0, 3.0}, {0.0, 0.0}}, 3 + 5},
    };
    for (const Case& c : cases) {
        JobTest::Polygon(edge, c.points);
        // The shelf is rebuilt from scratch on each call, so the counts do not add up from case to
        // case.
        step.CreateStepBevelFromEdge(0.0, 0.0);
        EXPECT_EQ(shelf.GetNumPoints(), c.expected) << c.name;
    }
}

TEST_F(ShelfFixture, TopHeightMovesTheShelfInwardsAroundTheTop)
{
    JobTest::TraceCircle(edge, 20.0);
    step.HeightTop.SetValue(2.0);
    // Setting the top to 2 has just averaged the two corners to 1, so they are put back to 0
    // afterwards. In the other order the zeros would be lost.
    step.HeightTopLeft.SetValue(0.0);
    step.HeightTopRight.SetValue(0.0);

    step.CreateStepBevelFromEdge(0.0, 0.0);

    EXPECT_NEAR(ShelfRadiusAt(PI / 2), 18.0, 1e-6);
    // Heights are blended by angle between neighbours: halfway between the corner at pi/4 with 0
    // and the top at pi/2 with 2 the shelf moves in by 1, from 20 to 19.
    EXPECT_NEAR(ShelfRadiusAt(3 * PI / 8), 19.0, 0.01);
    EXPECT_NEAR(ShelfRadiusAt(PI / 4), 20.0, 1e-6);
    EXPECT_NEAR(ShelfRadiusAt(PI), 20.0, 1e-6);
    const std::vector<double> first = {shelf[0].A.GetValue(), shelf[1].A.GetValue()};
    EXPECT_GE(first[0], 0.0);
    EXPECT_GT(first[1], first[0]);
}

TEST_F(ShelfFixture, FrontReferenceLeavesTheShelfAlone)
{
    JobTest::TraceCircle(edge, 20.0);
    // Two arbitrary points mark the old shelf, so any rebuild or clearing would show in the count.
    JobTest::Polygon(shelf, {{1, 1}, {2, 2}});
    step.LensSideReference.SetValue('F');
    step.CreateStepBevelFromEdge(0.0, 0.0);
    EXPECT_EQ(shelf.GetNumPoints(), 2);

    step.LensSideReference.SetValue('R');
    // With the rear reference back, an edge without points is the second reason to return early
    // and keep the old shelf.
    edge.ClearPoints();
    step.CreateStepBevelFromEdge(0.0, 0.0);
    EXPECT_EQ(shelf.GetNumPoints(), 2);
}

TEST_F(ShelfFixture, OnePointEdgeEmptiesTheShelfAndSaysSo)
{
    JobTest::Polygon(edge, {{5, 5}});
    JobTest::Polygon(shelf, {{1, 1}, {2, 2}});
    // Unlike an empty edge, a single point is an error. The shelf is emptied before the throw, so
    // a caller that catches it does not find the old points.
    EXPECT_EQ(ThrownKey([&] { step.CreateStepBevelFromEdge(0.0, 0.0); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(shelf.GetNumPoints(), 0);
}

TEST_F(ShelfFixture, FoldedOffsetLosesItsLoop)
{
    // A deep, narrow notch at the top: a 3 mm shelf folds it over itself.
    JobTest::Trace(edge, [](double angle) {
        // The notch is 6 mm deep and 0.16 rad wide, about 2 to 3 mm, which is less than twice the
        // shelf height. Offsets from its two walls therefore overlap.
        const double d = std::fabs(std::remainder(angle - PI / 2, TWO_PI));
        return d < 0.08 ? 14.0 : 20.0;
    });
    step.HeightAll.SetValue(3.0);

    step.CreateStepBevelFromEdge(0.0, 0.0);

    const int n = shelf.GetNumPoints();
    // Guards against loop removal that throws away the main outline and keeps the small loop,
    // which would pass the checks below.
    ASSERT_GT(n, 100);
    for (int i = 0; i < n; ++i) {
        const NJob::NShapePoint& a = shelf[i];
        // The modulo brings in the closing step from the last point to the first.
        const NJob::NShapePoint& b = shelf[(i + 1) % n];
        EXPECT_GE(std::hypot(b.X.GetValue() - a.X.GetValue(), b.Y.GetValue() - a.Y.GetValue()), 0.05) << i;
    }
    // No two segments away from each other cross any more.
    int crossings = 0;
    for (int j = 0; j + 1 < n; ++j) {
        // Neighbouring segments share an end point and would count as crossing, so the comparison
        // starts two segments on.
        for (int k = j + 2; k + 1 < n; ++k) {
            double x = 0.0;
            double y = 0.0;
            if (NShape::LinesIntersect(shelf[j].X.GetValue(), shelf[j].Y.GetValue(), shelf[j + 1].X.GetValue(),
                                       shelf[j + 1].Y.GetValue(), shelf[k].X.GetValue(), shelf[k].Y.GetValue(),
                                       shelf[k + 1].X.GetValue(), shelf[k + 1].Y.GetValue(), &x, &y)) {
                ++crossings;
            }
        }
    }
    EXPECT_EQ(crossings, 0);
}
