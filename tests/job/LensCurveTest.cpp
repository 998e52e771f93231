/*
 * Tests the geometry of one lens surface described by a base curve, an optional cross curve, a
 * layout axis and a prism. The power at a meridian is derived from the two curves first; the
 * height of the surface at a distance from the centre then follows from a radius of 530 divided by
 * that power, with the prism's thickness added. The surface tilt uses the same radius. Further
 * tests cover what clearing and assignment do to values, validity and names.
 */
#include "JobTestSupport.h"

#include "job/NLensCurve.h"
#include "job/NShapePoint.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <cmath>

using JobTest::PI;
using NJob::NLensCurve;

namespace {

// The group is declared before the curve because the curve registers itself in it while being
// built. GoogleTest creates a new fixture for each test, so values set in one test don't reach
// another.
struct CurveFixture : testing::Test {
    NSetupGroup lens{"RightLens"};
    NLensCurve curve{true, "FrontCurve", &lens};
};

} // namespace

TEST_F(CurveFixture, BuildsSixParametersInItsGroup)
{
    ASSERT_EQ(lens.mGroups.size(), 1u);
    const auto& params = curve.GetGroup().mParams;
    ASSERT_EQ(params.size(), 6u);
    const char* names[] = {"BaseCurve", "CrossCurve", "LayoutAxis", "Prism", "PrismAxis", "Index"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(params[i]->GetName(), names[i]);
        // The checks follow the order of the parameters and share flag bit 32, so validating with
        // that mask covers the complete curve.
        EXPECT_EQ(curve.GetChecks().GetEntries()[i].mFlags, 32u);
    }
    EXPECT_EQ(curve.BaseCurve.GetUILabel(), "Base");
    EXPECT_EQ(curve.CrossCurve.GetUILabel(), "Curve");
    EXPECT_EQ(curve.BaseCurve.GetDisplayUnit(), "dpt");
    EXPECT_EQ(curve.LayoutAxis.GetUnit(), 2);
    EXPECT_FALSE(curve.BaseCurve.IsValid());
    // Clearing this parameter by itself leaves it empty but valid. Clearing the whole curve is
    // different and makes it invalid again, as a later test shows.
    EXPECT_FALSE(curve.BaseCurve.mInvalidWhenCleared);
    EXPECT_TRUE(curve.Index.mInvalidWhenCleared);
}

TEST_F(CurveFixture, PowerPerMeridian)
{
    struct Case {
        const char* name;
        bool base;
        double b;
        bool cross;
        double c;
        double layout;
        double meridian;
        double expected;
    };
    // With both curves given, the power swings from base to cross with the squared sine of the
    // angle to the layout axis: halfway, 4 + (6 - 4) * 0.5 = 5. Turning the axis by a right angle
    // swaps the two ends. With neither curve the result is -50, and a cross curve without a base
    // gives 0.
    const Case cases[] = {
        {"nothing given", false, 0, false, 0, 0, 0.3, -50.0},
        {"base only", true, 4, false, 0, 0, 1.2, 4.0},
        {"cross without base", false, 0, true, 6, 0, 1.2, 0.0},
        {"toric at the axis", true, 4, true, 6, 0, 0.0, 4.0},
        {"toric opposite", true, 4, true, 6, 0, PI, 4.0},
        {"toric across", true, 4, true, 6, 0, PI / 2, 6.0},
        {"toric halfway", true, 4, true, 6, 0, PI / 4, 5.0},
        {"turned axis", true, 4, true, 6, PI / 2, 0.0, 6.0},
        {"turned axis across", true, 4, true, 6, PI / 2, PI / 2, 4.0},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so a curve that the row leaves out is still invalid and not a
        // remnant of the row before. The null parent means that it joins no group.
        NLensCurve surface(true, "c", nullptr);
        if (c.base) {
            surface.BaseCurve.SetValue(c.b);
        }
        if (c.cross) {
            surface.CrossCurve.SetValue(c.c);
        }
        surface.LayoutAxis.SetValue(c.layout);
        EXPECT_NEAR(surface.GetLensCurve(NAngle(c.meridian)), c.expected, 1e-12) << c.name;
    }
}

TEST_F(CurveFixture, SagittaOfTheWorkedExamples)
{
    struct Case {
        double base;
        double r;
        bool positive;
        double expected;
    };
    // A power of 5.3 gives a radius of 530 / 5.3 = 100, and at 30 from the centre the sagitta is
    // 100 - sqrt(100 * 100 - 30 * 30), about 4.606.
    const double sag = 100.0 - std::sqrt(9100.0);
    // A negative base curve and a false positive flag both turn the sign, so together they cancel
    // out. At 150, beyond the radius of 100, the height stops at the radius itself.
    const Case cases[] = {
        {5.3, 30.0, true, sag},    {5.3, 30.0, false, -sag}, {-5.3, 30.0, true, -sag},
        {-5.3, 30.0, false, sag},  {5.3, 150.0, true, 100.0}, {5.3, 0.0, true, 0.0},
    };
    for (const Case& c : cases) {
        curve.BaseCurve.SetValue(c.base);
        EXPECT_NEAR(curve.GetLensSag(NAngle(0.7), c.r, c.positive), c.expected, 1e-9) << c.base << " " << c.r;
    }
    EXPECT_NEAR(sag, 4.606, 0.0005);

    // Zero power means a flat surface. It has to be treated apart, as the radius 530 / 0 does not
    // exist.
    curve.BaseCurve.SetValue(0.0);
    EXPECT_EQ(curve.GetLensSag(NAngle(0.0), 30.0, true), 0.0);
}

TEST_F(CurveFixture, PrismAddsItsThickness)
{
    // On a flat surface the prism is the sole contribution: 2.0 * 26.5 / 53 = 1.0 along its axis,
    // 0 at a right angle to it and -1.0 on the opposite side.
    curve.BaseCurve.SetValue(0.0);
    curve.Prism.SetValue(2.0);
    curve.PrismAxis.SetValue(0.0);
    EXPECT_NEAR(curve.GetLensSag(NAngle(0.0), 26.5, true), 1.0, 1e-12);
    EXPECT_NEAR(curve.GetLensSag(NAngle(PI / 2), 26.5, true), 0.0, 1e-12);
    EXPECT_NEAR(curve.GetLensSag(NAngle(PI), 26.5, true), -1.0, 1e-12);

    // 20 radians is more than three full turns. The axis is not wrapped into range; the prism then
    // adds nothing at all.
    curve.PrismAxis.SetValue(20.0);
    EXPECT_EQ(curve.GetPrismThickness(NAngle(0.0), 26.5), 0.0);
}

TEST_F(CurveFixture, SurfaceTiltAtAnOutlinePoint)
{
    NJob::NShapePoint point("p", nullptr);
    // A radius of 100 and a point 50 from the centre give asin(50 / 100), which is PI / 6. With
    // the later power of 30 the radius is about 17.7, so a point at 20 lies outside it.
    point.SetXY(50.0, 0.0);
    curve.BaseCurve.SetValue(5.3);
    EXPECT_NEAR(curve.GetLensAngle(point).GetRadians(), PI / 6, 1e-12);

    curve.BaseCurve.SetValue(0.0);
    EXPECT_NEAR(curve.GetLensAngle(point).GetRadians(), 0.0, 1e-12);

    // Beyond the tilt radius the surface stands upright instead of giving NaN.
    curve.BaseCurve.SetValue(30.0);
    point.SetXY(20.0, 0.0);
    EXPECT_NEAR(curve.GetLensAngle(point).GetRadians(), PI / 2, 1e-12);
}

TEST_F(CurveFixture, ClearMakesBothCurvesInvalidAgain)
{
    curve.BaseCurve.SetValue(4.0);
    curve.CrossCurve.SetValue(6.0);
    curve.Index.SetValue(1.6);
    JobTest::Counter widget;
    curve.BaseCurve.AddObserver(&widget);

    curve.Clear();

    // Clearing tells observers of the base curve once, even though the value is reset and also
    // marked invalid.
    EXPECT_EQ(widget.Count(), 1);
    EXPECT_FALSE(curve.BaseCurve.IsValid());
    EXPECT_FALSE(curve.CrossCurve.IsValid());
    EXPECT_DOUBLE_EQ(curve.Index.GetValue(), 1.53);
    EXPECT_DOUBLE_EQ(curve.GetLensCurve(NAngle(0.0)), -50.0);
}

TEST_F(CurveFixture, AssignmentCopiesValuesAndAttributesButNotNames)
{
    // Created as a back surface, so that the assignment below can be seen to carry over the side
    // along with the values.
    NLensCurve backup(false, "BackupFrontCurve", nullptr);
    curve.BaseCurve.SetValue(4.0);
    curve.CrossCurve.Clear();
    curve.Prism.SetVisible(false);

    backup = curve;

    EXPECT_TRUE(backup.IsFront());
    EXPECT_DOUBLE_EQ(backup.BaseCurve.GetValue(), 4.0);
    // Empty but valid is a state of its own and must survive the copy. The group keeps the name it
    // was built with, since a renamed group would no longer match its place in a stored job.
    EXPECT_TRUE(backup.CrossCurve.IsEmpty());
    EXPECT_TRUE(backup.CrossCurve.IsValid());
    EXPECT_FALSE(backup.Prism.IsVisible());
    EXPECT_EQ(backup.GetGroup().GetName(), "BackupFrontCurve");
    EXPECT_EQ(backup.BaseCurve.GetName(), "BaseCurve");
}
