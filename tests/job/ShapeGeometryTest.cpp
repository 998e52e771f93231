/*
 * Checks what the geometry operations of an outline do to its points and sizes: mirroring,
 * ordering by angle, resizing, reading X at a height, spacing and line intersection. Each fixture
 * test starts with an empty shape under a lens group, fills it from polar values or through the
 * JobTest builders, runs an operation and reads the points or sizes back. Several tests run
 * further operations on the result of the first, so the order of their calls matters. Empty,
 * degenerate and corrupt outlines are tested beside ordinary ones.
 */
#include "JobTestSupport.h"

#include "job/NShape.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using JobTest::PI;
using JobTest::TWO_PI;
using NJob::NShape;

namespace {

// The shape is built with a pointer to the lens group, so the lens is declared first: it exists
// before the shape and is destroyed after it.
struct GeometryFixture : testing::Test {
    // Angles of the outline in vector order.
    std::vector<double> Angles()
    {
        std::vector<double> angles;
        for (int i = 0; i < shape.GetNumPoints(); ++i) {
            angles.push_back(shape[i].A.GetValue());
        }
        return angles;
    }
    // Replaces the outline by points at the given angles in the given order, unsorted, so a test
    // can start from a decreasing or mixed sequence. Equal radii leave the angles as the only
    // difference between the points.
    void Polar(const std::vector<double>& angles, double radius = 10.0)
    {
        shape.ClearPoints();
        for (double angle : angles) {
            shape.InsertPoint(NShape::APPEND, radius, NAngle(angle));
        }
    }
    NSetupGroup lens{"RightLens"};
    NShape shape{"EdgeShape", &lens};
};

// A traced outline that is not symmetric, so that a mirror image differs from it.
double Egg(double angle)
{
    // The cosine term changes sign under a -> pi - a and so does the sine term: the radius is 24
    // at angle 0 but 16 at pi. A flip that only reordered the points would therefore be noticed.
    return 20.0 + 4.0 * std::cos(angle) + 2.0 * std::sin(2.0 * angle);
}

} // namespace

TEST_F(GeometryFixture, TracedOutlineSurvivesFlipNormaliseAndSort)
{
    JobTest::Trace(shape, Egg);
    EXPECT_TRUE(shape.IsEvenlySpaced());
    std::vector<std::pair<double, double>> before;
    for (int i = 0; i < 400; ++i) {
        // The coordinates are copied out now because the flips below change the points in place.
        before.emplace_back(shape[i].X.GetValue(), shape[i].Y.GetValue());
    }

    // A mirror at PI / 2 is the Y axis. It reverses the sense of rotation, so the checks below
    // show that the points are also put back into increasing order within one turn.
    shape.FlipPoints(NAngle(PI / 2));

    ASSERT_EQ(shape.GetNumPoints(), 400);
    const std::vector<double> angles = Angles();
    for (size_t i = 1; i < angles.size(); ++i) {
        EXPECT_GT(angles[i], angles[i - 1]) << i;
    }
    EXPECT_GE(angles.front(), 0.0);
    EXPECT_LT(angles.back(), TWO_PI);
    for (int i = 0; i < 400; ++i) {
        // The names must follow the new positions, not travel with the mirrored points.
        EXPECT_EQ(shape[i].GetGroup().GetName(), "Point" + std::to_string(i));
    }
    // Point i at angle a is found again at pi - a, X mirrored.
    for (int i : {37, 150, 260}) {
        // With 400 points, pi is 200 steps, so point i lands at 200 - i. Adding 400 before the
        // remainder keeps the index positive: 260 gives -60, then 340.
        const int mirror = (200 - i + 400) % 400;
        EXPECT_NEAR(shape[mirror].X.GetValue(), -before[i].first, 1e-9) << i;
        EXPECT_NEAR(shape[mirror].Y.GetValue(), before[i].second, 1e-9) << i;
    }

    shape.NormalizePointsSoAngle0First();
    EXPECT_EQ(shape[0].A.GetValue(), 0.0);
    EXPECT_TRUE(shape.IsEvenlySpaced());

    shape.Recalculate(false);
    // A second flip about the same axis undoes the first, so the points must return to the
    // coordinates saved at the start, at their old indexes.
    shape.FlipPoints(NAngle(PI / 2));
    shape.NormalizePointsSoAngle0First();
    shape.Recalculate(false);
    for (int i : {0, 57, 133, 399}) {
        EXPECT_NEAR(shape[i].X.GetValue(), before[i].first, 1e-9) << i;
        EXPECT_NEAR(shape[i].Y.GetValue(), before[i].second, 1e-9) << i;
    }
}

TEST_F(GeometryFixture, NormaliseChoosesDirectionAndStart)
{
    struct Case {
        const char* name;
        std::vector<double> angles;
        std::vector<double> expected;
    };
    // The last case takes -1.0 to 5.283 and 7.0 to 0.717 by one turn of 2 pi each. The sequence
    // 5.283, 0.717, 2, 3 is then rotated to begin at its smallest angle. The second case shows
    // that the points are not sorted: 1.5 stays behind 2.0.
    const Case cases[] = {
        {"decreasing is reversed", {3.0, 2.0, 1.0, 0.5}, {0.5, 1.0, 2.0, 3.0}},
        {"three of four steps increasing stay", {0.5, 1.0, 2.0, 1.5}, {0.5, 1.0, 2.0, 1.5}},
        {"rotated to the smallest angle", {1.0, 2.0, 3.0, 0.2}, {0.2, 1.0, 2.0, 3.0}},
        {"taken into one turn", {-1.0, 7.0, 2.0, 3.0}, {0.7168146928204138, 2.0, 3.0, 5.283185307179586}},
    };
    for (const Case& c : cases) {
        Polar(c.angles);
        shape.NormalizePoints();
        const std::vector<double> angles = Angles();
        ASSERT_EQ(angles.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < angles.size(); ++i) {
            EXPECT_NEAR(angles[i], c.expected[i], 1e-12) << c.name << " " << i;
        }
    }
}

TEST_F(GeometryFixture, NormaliseEndsForCorruptAngles)
{
    Polar({1.0, 2.0, 3.0});
    // Writing mValue directly bypasses the setter. At 1e300 a double cannot resolve 2 pi, so
    // subtracting one turn at a time would never change the value; the two calls below must still
    // return.
    shape[1].A.mValue = 1e300;
    shape[2].A.mValue = HUGE_VAL;
    shape.NormalizePoints();
    shape.NormalizePointsSoAngle0First();
    EXPECT_FALSE(shape.IsEvenlySpaced());
    EXPECT_EQ(shape.GetNumPoints(), 3);
}

TEST_F(GeometryFixture, SortByAngleStartsAtZero)
{
    // The first point is already at angle 0, so the order is left alone, even though 2.0 stands
    // before 1.0.
    Polar({0.0, 2.0, 1.0});
    shape.NormalizePointsSoAngle0First();
    EXPECT_EQ(Angles(), (std::vector<double>{0.0, 2.0, 1.0}));

    // 359.996 degrees is 0.004 short of a full turn and counts as angle 0, so this point must come
    // first with an angle of exactly 0.0.
    Polar({2.0, 1.0, NAngle::FromDegrees(359.996).GetRadians(), 1.0});
    // The different radius tells the two points at angle 1.0 apart after the sort.
    shape[3].R.SetValue(7.0);
    shape.NormalizePointsSoAngle0First();
    const std::vector<double> angles = Angles();
    EXPECT_EQ(angles[0], 0.0);
    EXPECT_NEAR(angles[1], 1.0, 1e-12);
    EXPECT_NEAR(angles[2], 1.0, 1e-12);
    EXPECT_NEAR(angles[3], 2.0, 1e-12);
    // Equal angles keep their order: the radius 10 comes before the 7.
    EXPECT_NEAR(shape[1].R.GetValue(), 10.0, 1e-12);
    EXPECT_NEAR(shape[2].R.GetValue(), 7.0, 1e-12);
}

TEST_F(GeometryFixture, ResizeByBoxScalesTheLargerDimension)
{
    struct Case {
        double width, height, size, ratio;
    };
    // The size is a change of the larger dimension, and the ratio follows from it: (50 + 1) / 50 =
    // 1.02, (40 + 2) / 40 = 1.05 and (50 - 5) / 50 = 0.9.
    const Case cases[] = {{50, 40, 1.0, 1.02}, {40, 50, 1.0, 1.02}, {40, 40, 2.0, 1.05}, {50, 40, -5.0, 0.9}};
    for (const Case& c : cases) {
        JobTest::Polygon(shape, {{c.width / 2, c.height / 2},
                                 {-c.width / 2, c.height / 2},
                                 {-c.width / 2, -c.height / 2},
                                 {c.width / 2, -c.height / 2}});
        const double radius = shape[0].R.GetValue();
        EXPECT_TRUE(shape.Resize(c.size, NJob::SIZING_BOX));
        EXPECT_NEAR(shape.GetLastResizeRatio(), c.ratio, 1e-12);
        // The whole outline is scaled by one ratio, so a corner's radius grows by the same factor
        // as the box.
        EXPECT_NEAR(shape[0].R.GetValue(), radius * c.ratio, 1e-9);
        EXPECT_NEAR(std::max(shape.A.GetValue(), shape.B.GetValue()), std::max(c.width, c.height) + c.size, 1e-9);
    }
}

TEST_F(GeometryFixture, ResizeByCircumferenceReachesTheTarget)
{
    struct Case {
        double size;
        NJob::NSizingMethodType method;
        double expected;
    };
    // A traced square of 20 mm: 80 mm around. Sizes up to 65 are a change, above it a target.
    const Case cases[] = {{150.0, NJob::SIZING_BOX, 150.0},
                          {150.0, NJob::SIZING_CIRCUMFERENCE, 150.0},
                          {2.0, NJob::SIZING_CIRCUMFERENCE, 82.0},
                          {-3.0, NJob::SIZING_CIRCUMFERENCE, 77.0}};
    for (const Case& c : cases) {
        JobTest::TraceSquare(shape, 10.0);
        EXPECT_TRUE(shape.Resize(c.size, c.method));
        EXPECT_NEAR(shape.C.GetValue(), c.expected, NShape::FIT_TOLERANCE);
        // A circumference fit reports a ratio of 1.0, even though the outline has changed size.
        EXPECT_EQ(shape.GetLastResizeRatio(), 1.0);
    }

    JobTest::TraceCircle(shape, 150.0 / TWO_PI);
    EXPECT_TRUE(shape.Resize(200.0, NJob::SIZING_CIRCUMFERENCE));
    EXPECT_NEAR(shape.C.GetValue(), 200.0, NShape::FIT_TOLERANCE);
}

TEST_F(GeometryFixture, ResizeStartsFromTheLinkedSource)
{
    NSetupGroup eye("RightEye");
    NShape trace("EdgeTrace", &eye);
    JobTest::TraceSquare(trace, 10.0);
    shape.SetSourceShape(&trace);

    // Each resize starts again from the 20 mm trace, so two steps of 2 give 22 and not 24, and a
    // size of 0 brings back 20.
    shape.Resize(2.0, NJob::SIZING_BOX);
    shape.Resize(2.0, NJob::SIZING_BOX);
    EXPECT_NEAR(shape.A.GetValue(), 22.0, 1e-9);
    shape.Resize(0.0, NJob::SIZING_BOX);
    EXPECT_NEAR(shape.A.GetValue(), 20.0, 1e-9);
}

TEST_F(GeometryFixture, CircumferenceFitThatCannotSucceedLeavesTheOutline)
{
    JobTest::TraceSquare(shape, 10.0);
    EXPECT_FALSE(shape.Resize(300.0, NJob::SIZING_CIRCUMFERENCE));
    EXPECT_NEAR(shape.C.GetValue(), 80.0, 1e-9);

    // A long outline on one side of the centre needs radii beyond their limits, which
    // read back as -1: the passes could alternate for ever.
    JobTest::Polygon(shape, {{5, 1}, {30, 1}, {60, 1}, {60, -1}, {30, -1}, {5, -1}});
    // The outline is 55 + 2 + 55 + 2 = 114 mm around. Reaching 250 takes a factor of about 2.19,
    // which would put this radius of 60 near 132.
    const double radius = shape[2].R.GetValue();
    EXPECT_FALSE(shape.Resize(250.0, NJob::SIZING_CIRCUMFERENCE));
    EXPECT_NEAR(shape.C.GetValue(), 114.0, 1e-9);
    EXPECT_NEAR(shape[2].R.GetValue(), radius, 1e-9);

    // Radii stored beyond their limits from the start: each pass scales the -1 they read
    // back as, and the passes alternate between two sizes; the bound ends them.
    shape.ClearPoints();
    for (int i = 0; i < 400; ++i) {
        shape.InsertPoint(NShape::APPEND, 150.0, NAngle(i * TWO_PI / 400));
    }
    EXPECT_FALSE(shape.Resize(250.0, NJob::SIZING_CIRCUMFERENCE));
    // The raw value is compared because the getter would give -1 for a radius beyond its limits.
    EXPECT_EQ(shape[10].R.mValue, 150.0);
}

TEST_F(GeometryFixture, DegenerateOutlinesResizeWithoutHarm)
{
    // No point, one point, three coinciding points and two points on the centre all have a
    // circumference of 0, so a ratio of target to current size has no finite value.
    const std::vector<std::vector<std::pair<double, double>>> outlines = {
        {}, {{4.0, 3.0}}, {{4.0, 3.0}, {4.0, 3.0}, {4.0, 3.0}}, {{0.0, 0.0}, {0.0, 0.0}}};
    for (const auto& points : outlines) {
        JobTest::Polygon(shape, points);
        shape.Resize(150.0, NJob::SIZING_CIRCUMFERENCE);
        shape.Resize(2.0, NJob::SIZING_BOX);
        for (int i = 0; i < shape.GetNumPoints(); ++i) {
            // The raw values are tested, since the getters replace a value that is not finite by a
            // default and would hide it.
            EXPECT_TRUE(std::isfinite(shape[i].R.mValue));
            EXPECT_TRUE(std::isfinite(shape[i].X.mValue));
        }
        EXPECT_TRUE(std::isfinite(shape.C.GetValue()));
    }
    JobTest::TraceSquare(shape, 10.0);
    // A size that is not finite is refused, and the square keeps its 80 mm.
    EXPECT_FALSE(shape.Resize(std::nan(""), NJob::SIZING_BOX));
    EXPECT_FALSE(shape.Resize(HUGE_VAL, NJob::SIZING_CIRCUMFERENCE));
    EXPECT_NEAR(shape.C.GetValue(), 80.0, 1e-9);
}

TEST_F(GeometryFixture, XAtHeightOnEitherSide)
{
    JobTest::TraceCircle(shape, 20.0);
    struct Case {
        char letter;
        double y;
        unsigned int side;
        double expected;
    };
    // The shape's letter and the side number together choose the half: R with 1 and L with 2 give
    // +20. At height 10 the circle of radius 20 has X = sqrt(400 - 100). An unknown letter, a side
    // of 3 and a height above the circle all give 0.
    const Case cases[] = {
        {'R', 0.0, 1, 20.0}, {'R', 0.0, 2, -20.0}, {'L', 0.0, 1, -20.0}, {'L', 0.0, 2, 20.0},
        {'R', 10.0, 1, std::sqrt(300.0)}, {'X', 0.0, 1, 0.0}, {'R', 0.0, 3, 0.0}, {'R', 25.0, 1, 0.0},
    };
    for (const Case& c : cases) {
        shape.SetSide(c.letter);
        EXPECT_NEAR(shape.GetXAtY(c.y, c.side), c.expected, 0.01) << c.letter << " " << c.y << " " << c.side;
    }
    shape.SetSide('R');
    EXPECT_EQ(shape.GetXAtY(std::nan(""), 1), 0.0);
}

TEST_F(GeometryFixture, XAtHeightOfAFlatSegmentIsFinite)
{
    // The top edge runs from X 10 to X 5 at the same height of 5, so interpolating by height would
    // divide by zero. Either end is accepted as the answer.
    JobTest::Polygon(shape, {{10, 5}, {5, 5}, {5, -5}, {10, -5}});
    const double x = shape.GetXAtY(5.0, 1);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(x == 10.0 || x == 5.0);
    shape.ClearPoints();
    EXPECT_EQ(shape.GetXAtY(0.0, 1), 0.0);
}

TEST_F(GeometryFixture, EvenSpacing)
{
    shape.InsertPoint(NShape::APPEND, 10.0, NAngle(0.0));
    EXPECT_TRUE(shape.IsEvenlySpaced());

    JobTest::TraceCircle(shape, 20.0);
    EXPECT_TRUE(shape.IsEvenlySpaced());
    // The regular step is 2 pi / 400, about 0.0157, so a shift of 0.001 must be enough to fail the
    // check.
    shape[123].A.SetValue(shape[123].A.GetValue() + 0.001);
    EXPECT_FALSE(shape.IsEvenlySpaced());

    // Even steps count in either direction: this outline starts at 0 and then runs down from just
    // below one turn.
    std::vector<double> decreasing;
    for (int i = 0; i < 400; ++i) {
        decreasing.push_back(i == 0 ? 0.0 : TWO_PI - i * TWO_PI / 400);
    }
    Polar(decreasing);
    EXPECT_TRUE(shape.IsEvenlySpaced());

    // Two evenly spaced points would lie pi apart, not 0.5.
    Polar({0.5, 1.0});
    EXPECT_FALSE(shape.IsEvenlySpaced());
    shape.ClearPoints();
    EXPECT_TRUE(shape.IsEvenlySpaced());
}

TEST(ShapeLines, Intersections)
{
    struct Case {
        const char* name;
        // Two segments, each as x and y of its start followed by x and y of its end.
        double l[8];
        bool crosses;
        double x, y;
    };
    // In the third case the lines meet at (3, 3), past the end (1, 1) of the first segment. In the
    // fourth they meet at (1, 1), past the end (0.5, 1.5) of the second. A miss of this kind sets
    // the result to 0, 0.
    const Case cases[] = {
        {"crossing diagonals", {0, 0, 2, 2, 0, 2, 2, 0}, true, 1, 1},
        {"touching at an end", {0, 0, 1, 1, 1, 1, 2, 0}, true, 1, 1},
        {"crossing outside the first", {0, 0, 1, 1, 3, 0, 3, 5}, false, 0, 0},
        {"crossing outside the second", {0, 0, 4, 4, 0, 2, 0.5, 1.5}, false, 0, 0},
        {"not a number", {0, 0, std::nan(""), 2, 0, 2, 2, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        double x = -7.0;
        double y = -7.0;
        EXPECT_EQ(NShape::LinesIntersect(c.l[0], c.l[1], c.l[2], c.l[3], c.l[4], c.l[5], c.l[6], c.l[7], &x, &y),
                  c.crosses)
            << c.name;
        EXPECT_NEAR(x, c.x, 1e-12) << c.name;
        EXPECT_NEAR(y, c.y, 1e-12) << c.name;
    }
    double x = -7.0;
    double y = -7.0;
    // Parallel lines have no meeting point, and here the outputs keep the values they had, unlike
    // the misses above.
    EXPECT_FALSE(NShape::LinesIntersect(0, 0, 1, 1, 0, 1, 1, 2, &x, &y));
    EXPECT_EQ(x, -7.0);
    EXPECT_EQ(y, -7.0);
}
