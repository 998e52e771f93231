/*
 * Tests the geometry behind lens edge profiles, from single points up to the profile base class.
 * Spheres give heights to the probed surfaces, either one for the whole surface or one per angular
 * sector, and the heights at the centre of a front and a back surface become the thickness and
 * offset of the lens. Separately, a profile can turn its points about a reference point, depending
 * on where the tool is installed. Small stand-alone helpers supply the spheres, the tilted
 * reference and the tool.
 */
#include "job/NLensCurveProbed.h"
#include "job/NLensCurveProbedBySector.h"
#include "job/NLensProfileBase.h"
#include "job/NLensProfileReference.h"
#include "job/NSphere.h"
#include "job/NTray.h"
#include "process/NCylinderTool.h"
#include "process/NToolStoreLocation.h"
#include "tests/job/JobTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using JobTest::PI;
using NEdgeProfile::NLensCurveProbed;
using NEdgeProfile::NLensCurveProbedBySector;
using NEdgeProfile::NLensCurveSector;
using NEdgeProfile::NLensProfileBase;
using NEdgeProfile::NLensProfilePoint;
using NEdgeProfile::NLensProfileReference;
using NEdgeProfile::NLensProfileSegment;
using NEdgeProfile::NSphere;

namespace {

// The centre sits on the z axis, so heights at the origin are simply z plus or minus the radius.
NSphere SphereAt(double z, double radius)
{
    return NSphere(NUtils::NPoint3D(NAngle(0.0), 0.0, z), radius, 0.0);
}

TEST(LensProfilePoint, PolarAndCartesianStayInStep)
{
    // Setting X to 3 and Y to 4 must update the polar side to R = 5. Setting R to 10 then keeps
    // the angle and scales the Cartesian side to 6 and 8. Height plays no part in R, so setting Z
    // leaves it at 10.
    NLensProfileReference point;
    point.X.SetValue(3.0);
    point.Y.SetValue(4.0);
    EXPECT_NEAR(point.R.GetValue(), 5.0, 1e-12);
    EXPECT_NEAR(point.A.GetValue(), std::atan2(4.0, 3.0), 1e-12);
    point.R.SetValue(10.0);
    EXPECT_NEAR(point.X.GetValue(), 6.0, 1e-12);
    EXPECT_NEAR(point.Y.GetValue(), 8.0, 1e-12);
    point.Z.SetValue(2.0);
    EXPECT_NEAR(point.R.GetValue(), 10.0, 1e-12);

    const NJob::NShapePoint shapePoint = point.GetShapePoint();
    EXPECT_NEAR(shapePoint.X.GetValue(), 6.0, 1e-9);
    EXPECT_NEAR(shapePoint.Y.GetValue(), 8.0, 1e-9);
    EXPECT_NEAR(shapePoint.R.GetValue(), 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(shapePoint.Z.GetValue(), 2.0);

    point.Tilt.SetValue(0.5);
    const NLensProfileReference copy(point);
    EXPECT_DOUBLE_EQ(copy.R.GetValue(), 10.0);
    EXPECT_DOUBLE_EQ(copy.Y.GetValue(), point.Y.GetValue());
    EXPECT_DOUBLE_EQ(copy.Tilt.GetValue(), 0.5);
}

TEST(Sphere, HeightIsTheCapNearerTheLensPlane)
{
    // A centre at 10 with radius 5 has caps at 5 and 15, and the one closer to zero is wanted;
    // mirrored below the plane this gives -5. At a distance of 20 the term 25 - 400 is negative,
    // which a plain root could not handle.
    const NUtils::NPoint2D origin(NAngle(0.0), 0.0);
    EXPECT_DOUBLE_EQ(SphereAt(10.0, 5.0).GetZ(origin), 5.0);
    EXPECT_DOUBLE_EQ(SphereAt(-10.0, 5.0).GetZ(origin), -5.0);
    // Outside the footprint the root of the magnitude keeps the result real.
    EXPECT_TRUE(std::isfinite(SphereAt(10.0, 5.0).GetZ(NUtils::NPoint2D(NAngle(0.0), 20.0))));
}

TEST(ProbedSurface, SagAgainstTheVertex)
{
    const NLensCurveProbed none;
    EXPECT_DOUBLE_EQ(none.GetSag(NAngle(0.3), 10.0, true), 0.0);
    EXPECT_DOUBLE_EQ(none.GetZoffset(), 0.0);

    // The upper cap touches zero at the centre, so the offset is 0. At 30 from the centre the
    // height is -100 + sqrt(9100), about -4.606.
    const NSphere sphere = SphereAt(-100.0, 100.0);
    const NLensCurveProbed probed(&sphere);
    EXPECT_DOUBLE_EQ(probed.GetZoffset(), 0.0);
    EXPECT_NEAR(probed.GetSag(NAngle(0.3), 30.0, false), -(100.0 - std::sqrt(9100.0)), 1e-9);
}

TEST(ProbedSurface, SectorsAreSearchedInOrderOnTheWrappedAngle)
{
    const NSphere first = SphereAt(-10.0, 12.0);
    const NSphere second = SphereAt(-20.0, 25.0);
    NLensCurveProbedBySector surface;
    surface.mSectors.emplace_back(&first, 0.0, PI);
    surface.mSectors.emplace_back(&second, PI, 2.0 * PI);
    // At the origin the first sphere gives -10 + 12 = 2 and the second -20 + 25 = 5, so the offset
    // is their mean of 3.5. Sags are measured from this common height, whichever sector they fall
    // in.
    const double offset = (first.GetZ(NUtils::NPoint2D()) + second.GetZ(NUtils::NPoint2D())) / 2.0;
    EXPECT_DOUBLE_EQ(surface.GetZoffset(), offset);

    // Minus a quarter turn is the same direction as three quarters of a turn, which lies in the
    // second sector. The direction PI belongs to the borders of both sectors, and the first one in
    // the list wins.
    const NAngle down(-PI / 2.0);
    EXPECT_DOUBLE_EQ(surface.GetSag(down, 3.0), second.GetZ(NUtils::NPoint2D(down, 3.0)) - offset);
    const NAngle left(PI);
    EXPECT_DOUBLE_EQ(surface.GetSag(left, 3.0), first.GetZ(NUtils::NPoint2D(left, 3.0)) - offset);

    NLensCurveProbedBySector gap;
    // The sector ends at 1.0, so no sector covers the angle 2.0 and the sag is 0 instead of a
    // height from the nearest sphere.
    gap.mSectors.emplace_back(&first, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(gap.GetSag(NAngle(2.0), 3.0), 0.0);
}

// A surface without sectors has no centre height: the mean over nothing must not reach
// the lens's thickness.
TEST(ProbedSurface, NoSectorsGiveNoHeight)
{
    NJob::NTray tray;
    NLensCurveProbedBySector empty;
    EXPECT_DOUBLE_EQ(empty.GetZoffset(), 0.0);
    NEdgeProfile::NLensProfileBase profile;
    profile.SetLens(&tray.RightLens);
    // Set before the probe data arrives. Taking two centre heights of zero at face value would
    // give a thickness of 0, so the 4.0 that remains shows that nothing was written.
    tray.RightLens.Thickness.SetValue(4.0);
    profile.SetProbeData(&empty, &empty);
    EXPECT_DOUBLE_EQ(tray.RightLens.Thickness.GetValue(), 4.0);
}

TEST(ProbedSurface, InitialProbesGiveThicknessAndOffset)
{
    NJob::NTray tray;
    NLensProfileBase profile;
    // The centre heights are -50 + 44 = -6 for the front and -50 + 48 = -2 for the back. The
    // thickness becomes -2 - (-6) = 4 and the offset is the front height, -6.
    const NSphere frontSphere = SphereAt(-50.0, 44.0);
    const NSphere backSphere = SphereAt(-50.0, 48.0);
    NLensCurveProbed front(&frontSphere);
    NLensCurveProbed back(&backSphere);

    // Neither a lens nor a back surface is available yet. The call has to do nothing in this state
    // instead of following a null pointer.
    profile.SetInitProbeData(&front, nullptr);
    EXPECT_DOUBLE_EQ(tray.RightLens.Thickness.GetValue(), 0.0);

    profile.SetLens(&tray.RightLens);
    profile.SetInitProbeData(&front, &back);
    EXPECT_DOUBLE_EQ(tray.RightLens.Thickness.GetValue(), back.GetZoffset() - front.GetZoffset());
    EXPECT_DOUBLE_EQ(tray.RightLens.ZOffset.GetValue(), front.GetZoffset());
}

// A profile whose reference lies at R 20, Z 0, tilted by a right angle.
class TiltedProfile : public NLensProfileBase {
public:
    // Tilting obtains its pivot through this virtual call. Z is left at its default of 0.
    // Declaring one overload here hides the two-argument GetRefPoint for callers that use this
    // class directly.
    NLensProfileReference GetRefPoint(double) override
    {
        NLensProfileReference reference;
        reference.R.SetValue(20.0);
        reference.Tilt.SetValue(PI / 2.0);
        return reference;
    }
};

class TestTool : public NCylinderTool {
public:
    TestTool() : NCylinderTool("T1") {}
};

NLensProfileSegment OnePoint(double r, double z)
{
    NLensProfileSegment segment;
    segment.mPoints.emplace_back();
    segment.mPoints.back().R.SetValue(r);
    segment.mPoints.back().Z.SetValue(z);
    return segment;
}

TEST(LensProfileTilt, TurnsAboutTheReferenceAtAFourAxesLocation)
{
    TestTool tool;
    NToolStoreLocation drill("DRILL", true, 1);
    tool.SetLocation(&drill);
    TiltedProfile tilted;
    tilted.SetTool(&tool);
    // The point lies 2 outside the pivot at R 20. A quarter turn moves that distance from R into
    // Z, which gives R 20 and Z 2.
    NLensProfileSegment segment = OnePoint(22.0, 0.0);
    tilted.TiltProfile(&segment, 0.0);
    EXPECT_NEAR(segment.mPoints[0].R.GetValue(), 20.0, 1e-12);
    EXPECT_NEAR(segment.mPoints[0].Z.GetValue(), 2.0, 1e-12);

    // The base class answers with a reference whose tilt is 0, so even at a location that allows
    // tilting the point stays where it is.
    NLensProfileBase plain;
    plain.SetTool(&tool);
    NLensProfileSegment untouched = OnePoint(22.0, 1.0);
    plain.TiltProfile(&untouched, 0.0);
    EXPECT_DOUBLE_EQ(untouched.mPoints[0].R.GetValue(), 22.0);
    EXPECT_DOUBLE_EQ(untouched.mPoints[0].Z.GetValue(), 1.0);
}

TEST(LensProfileTilt, NeedsAnInstalledTool)
{
    TestTool tool;
    TiltedProfile tilted;
    NLensProfileSegment segment = OnePoint(22.0, 0.0);
    // Tilting throws without a tool, and it still throws when the tool has no location, because
    // the location decides whether to turn at all.
    EXPECT_THROW(tilted.TiltProfile(&segment, 0.0), NUtils::NWException);
    tilted.SetTool(&tool);
    EXPECT_THROW(tilted.TiltProfile(&segment, 0.0), NUtils::NWException);

    // This location is built with false where the drill has true. Tilting is then skipped without
    // an error, although the reference asks for a right angle.
    NToolStoreLocation spindle("MAIN_SPINDLE", false, 0);
    tool.SetLocation(&spindle);
    tilted.TiltProfile(&segment, 0.0);
    EXPECT_DOUBLE_EQ(segment.mPoints[0].R.GetValue(), 22.0);
}

TEST(LensProfileBase, DefaultsGiveNothing)
{
    // A derived profile that overrides nothing gets an empty segment and a reference at zero. Tool
    // and options are null until they are set, so their users have to test for that.
    NLensProfileBase profile;
    EXPECT_TRUE(profile.GetEdgeProfile(1.0).mPoints.empty());
    const NLensProfileReference reference = profile.GetRefPoint(1.0, NAngle(1.0));
    EXPECT_DOUBLE_EQ(reference.R.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(reference.Tilt.GetValue(), 0.0);
    EXPECT_EQ(profile.GetTool(), nullptr);
    EXPECT_EQ(profile.GetOptions(), nullptr);
}

} // namespace
