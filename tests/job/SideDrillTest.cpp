/*
 * Checks a side drill feature by itself, then the drill that keeps such features as child groups.
 * The flip tests change one feature in place. The drill is filled by two routes: InsertFeature
 * raises the count and adds a group in one call, while a count set by hand takes effect on the
 * storage through AllocateStorage. Indexing then reads features back and throws outside the stored
 * range.
 */
#include "job/NSideDrill.h"
#include "tests/job/JobTestSupport.h"

#include <gtest/gtest.h>

using JobTest::PI;
using JobTest::TWO_PI;
using NJob::NSideDrill;
using NJob::NSideDrillFeature;

namespace {

TEST(SideDrillFeature, FlipMirrorsStartEndAndRotation)
{
    NSideDrillFeature feature("", nullptr);
    feature.StartAngle.SetValue(PI / 6.0);
    feature.EndAngle.SetValue(PI / 3.0);
    feature.RotationalAngle.SetValue(0.2);
    feature.LateralAngle.SetValue(0.1);
    feature.StartDistance.SetValue(4.0);

    feature.FlipFeature();
    // Start and end angles become pi minus the angle: pi - pi/6 = 5 pi/6. The rotation only
    // changes sign, and the lateral angle and distance stay, so a second flip restores the
    // feature.
    EXPECT_NEAR(feature.StartAngle.GetValue(), 5.0 * PI / 6.0, 1e-12);
    EXPECT_NEAR(feature.EndAngle.GetValue(), 2.0 * PI / 3.0, 1e-12);
    EXPECT_NEAR(feature.RotationalAngle.GetValue(), -0.2, 1e-12);
    EXPECT_NEAR(feature.LateralAngle.GetValue(), 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(feature.StartDistance.GetValue(), 4.0);

    feature.FlipFeature();
    EXPECT_NEAR(feature.StartAngle.GetValue(), PI / 6.0, 1e-12);
    EXPECT_NEAR(feature.EndAngle.GetValue(), PI / 3.0, 1e-12);
    EXPECT_NEAR(feature.RotationalAngle.GetValue(), 0.2, 1e-12);
}

// A mirrored start of -2 pi lies at 3 pi, beyond the limits; the same direction one turn
// back keeps the feature valid and drilled where it belongs.
TEST(SideDrillFeature, FlipStaysWithinTheLimits)
{
    NSideDrillFeature feature("", nullptr);
    feature.StartAngle.SetValue(-TWO_PI);
    feature.FlipFeature();
    EXPECT_TRUE(feature.StartAngle.IsValid());
    EXPECT_NEAR(feature.StartAngle.GetValue(), PI, 1e-12);
}

TEST(SideDrill, InsertAppendsNamedFeatures)
{
    NSetupGroup eye("RightEye");
    NSideDrill drill(&eye);
    NSideDrillFeature source("", nullptr);
    source.Type.GoToID(2);
    source.Diameter.SetValue(1.5);
    for (int i = 0; i < 3; ++i) {
        drill.InsertFeature(source);
    }
    EXPECT_EQ(drill.NumFeatures.GetValue(), 3);
    ASSERT_EQ(drill.GetGroup().mGroups.size(), 3u);
    // Names count from zero, so the third feature is Feature2.
    EXPECT_EQ(drill.GetGroup().mGroups[2]->GetName(), "Feature2");
    const NSideDrillFeature copy = drill[2];
    EXPECT_EQ(copy.Type.GetId(), 2);
    EXPECT_DOUBLE_EQ(copy.Diameter.GetValue(), 1.5);
    // The copy has no parent, so making it adds no fourth group to the drill.
    EXPECT_EQ(copy.GetParent(), nullptr);
    EXPECT_EQ(drill.GetGroup().mGroups.size(), 3u);
}

TEST(SideDrill, StorageAndRangeChecks)
{
    NSetupGroup eye("RightEye");
    NSideDrill drill(&eye);
    drill.AllocateStorage();
    EXPECT_EQ(drill.GetNumFeatures(), 0);
    EXPECT_EQ(drill.NumFeatures.GetValue(), 0);
    drill.NumFeatures.SetValue(2);
    drill.AllocateStorage();
    EXPECT_EQ(drill.GetNumFeatures(), 2);
    EXPECT_EQ(drill.GetGroup().mGroups.size(), 2u);
    // With two features the valid indices are 0 and 1; these two calls fall just outside either
    // end.
    EXPECT_EQ(JobTest::ThrownKey([&] { (void)drill[-1]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(JobTest::ThrownKey([&] { (void)drill[2]; }), "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    EXPECT_EQ(drill[1].GetChecks().Size(), 9);
}

} // namespace
