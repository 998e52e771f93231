/*
 * Checks the outline points that bevel, cylinder and angled tools compute from their dimensions,
 * and what a copied tool takes from its prototype. A profile is computed from the values at the
 * moment of the call, so the tests set the dimensions first and ask for a new profile after each
 * change. Points that fall outside the Z range are still stored and merely marked not valid.
 */
#include "process/NAngledTool.h"
#include "process/NBevelTool.h"
#include "process/NCylinderTool.h"
#include "process/NToolStoreLocation.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Point {
    double mR;
    double mZ;
    int mType;
};

// A differing count ends this helper before the loop, so GetPoint is not called with an index past
// the end. The calling test itself goes on.
void ExpectPoints(const NToolProfile& profile, const std::vector<Point>& expected)
{
    ASSERT_EQ(profile.GetNumPoints(), static_cast<int>(expected.size()));
    EXPECT_EQ(profile.mNumToolPoints.GetValue(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const NToolPoint& point = profile.GetPoint(static_cast<int>(i));
        EXPECT_NEAR(point.mR.mValue, expected[i].mR, 1e-9) << "point " << i;
        EXPECT_NEAR(point.mZ.mValue, expected[i].mZ, 1e-9) << "point " << i;
        EXPECT_EQ(point.mType.GetValue(), expected[i].mType) << "point " << i;
    }
}

// Half of 90 degrees is 45, so the flank from radius 2 to 6 spans 4 in Z on both sides of 10: 14
// and 6. The front adds 1, giving 15, and the full length of 20 ends at 15 - 20 = -5. The point
// (4, 12) lies halfway up the upper flank.
TEST(ToolProfile, BevelWorkedExample)
{
    NBevelTool tool("B");
    tool.mZ.SetValue(10);
    tool.mRadius.SetValue(2);
    tool.mRimlessRadius.SetValue(6);
    tool.mFrontRimless.SetValue(1);
    tool.mLength.SetValue(20);
    tool.mAngle.SetDegrees(90);
    const NToolProfile profile = tool.GetToolProfile();
    ExpectPoints(profile, {{6, 15, 0x300}, {6, 14, 0x200}, {4, 12, 0x200}, {2, 10, 0x202}, {6, 6, 0x200},
                           {6, -5, 0x300}});
    // Below the Z range: stored, marked not valid.
    EXPECT_FALSE(profile.GetPoint(5).mZ.IsValid());
    EXPECT_TRUE(profile.GetPoint(4).mZ.IsValid());
}

// Without dimensions the number of points stays fixed, but the halfway point has no usable radius.
// NaN equals nothing, not even itself, hence isnan.
TEST(ToolProfile, BevelWithDefaultsStillHasSixPoints)
{
    NBevelTool tool("B");
    const NToolProfile profile = tool.GetToolProfile();
    ASSERT_EQ(profile.GetNumPoints(), 6);
    EXPECT_TRUE(std::isnan(profile.GetPoint(2).mR.mValue));
    EXPECT_DOUBLE_EQ(profile.GetPoint(0).mR.mValue, 0.0);
}

// Z is the middle of the cylinder: a length of 20 around 10 reaches from 20 down to 0. With Z at 0
// the lower end falls to -10, outside the valid range.
TEST(ToolProfile, CylinderWorkedExample)
{
    NCylinderTool tool("C");
    tool.mZ.SetValue(10);
    tool.mRadius.SetValue(5);
    tool.mLength.SetValue(20);
    ExpectPoints(tool.GetToolProfile(), {{0, 20, 0x8100}, {5, 20, 0x8100}, {5, 15, 0x8100}, {5, 10, 0x810C},
                                         {5, 6, 0x8100}, {5, 5, 0x8100}, {5, 0, 0x8100}, {0, 0, 0x8100}});
    tool.mZ.SetValue(0);
    const NToolProfile low = tool.GetToolProfile();
    EXPECT_DOUBLE_EQ(low.GetPoint(7).mZ.mValue, -10.0);
    EXPECT_FALSE(low.GetPoint(7).mZ.IsValid());
}

TEST(ToolProfile, AngledToolBothWaysAndFlat)
{
    NAngledTool tool("A");
    // Unlike the bevel, an angled tool without dimensions has no points at all.
    EXPECT_EQ(tool.GetToolProfile().GetNumPoints(), 0);
    tool.mZ.SetValue(10);
    tool.mRadius.SetValue(8);
    tool.mLength.SetValue(20);
    tool.mAngle.SetDegrees(30);
    // The cutting Z lies half the length along the slope: 10 * sin(30) = 5 below the tool's Z.
    EXPECT_NEAR(tool.GetCuttingZ(), 10 - 5, 1e-9);
    const NToolProfile up = tool.GetToolProfile();
    ASSERT_EQ(up.GetNumPoints(), 5);
    EXPECT_NEAR(up.GetPoint(0).mR.mValue, 8, 1e-9);
    EXPECT_NEAR(up.GetPoint(0).mZ.mValue, 10, 1e-9);
    EXPECT_EQ(up.GetPoint(2).mType.GetValue(), 0x1020);
    EXPECT_NEAR(up.GetPoint(2).mZ.mValue, 5, 1e-9);
    // The sine of 60 equals the cosine of 30, so this is half the run of point 4: 8 - 8.66 =
    // -0.66. The radius may go below zero here.
    EXPECT_NEAR(up.GetPoint(2).mR.mValue, 8 - 10 * std::sin(60.0 * M_PI / 180), 1e-9);
    EXPECT_NEAR(up.GetPoint(4).mR.mValue, 8 - 20 * std::cos(30.0 * M_PI / 180), 1e-9);

    // A negative angle puts the cutting Z above, at 15, and reverses the order: the point at the
    // tool's own radius and Z is now the last one, not the first.
    tool.mAngle.SetDegrees(-30);
    EXPECT_NEAR(tool.GetCuttingZ(), 10 + 5, 1e-9);
    const NToolProfile down = tool.GetToolProfile();
    ASSERT_EQ(down.GetNumPoints(), 5);
    EXPECT_EQ(down.GetPoint(0).mType.GetValue(), 0x2000);
    EXPECT_EQ(down.GetPoint(2).mType.GetValue(), 0x2010);
    EXPECT_NEAR(down.GetPoint(4).mR.mValue, 8, 1e-9);
    EXPECT_NEAR(down.GetPoint(4).mZ.mValue, 10, 1e-9);
}

TEST(Tool, CreateNewCopiesDimensionsButNotCounterOrStatus)
{
    NBevelTool prototype("TOOL_FACTORY");
    prototype.mUid.SetValue(7);
    prototype.mCounterID.SetValue("C");
    prototype.mProcessData.SetValue("FINISHING_WHEEL");
    prototype.mRadius.SetValue(4.5);
    prototype.mAngle.SetDegrees(110);
    NToolStoreLocation location("MAIN_SPINDLE", false, 0);
    // The prototype is installed on purpose, to show that the copy starts out without a location.
    prototype.SetLocation(&location);

    const std::unique_ptr<NTool> made = prototype.CreateNew("T1");
    auto* bevel = dynamic_cast<NBevelTool*>(made.get());
    ASSERT_NE(bevel, nullptr);
    EXPECT_EQ(bevel->mName.GetValue(), "T1");
    EXPECT_EQ(bevel->mGeometry.GetValue(), "BEVEL");
    EXPECT_EQ(bevel->mUid.GetValue(), 7);
    EXPECT_EQ(bevel->mCounterID.GetValue(), "");
    EXPECT_EQ(bevel->mProcessData.GetValue(), "FINISHING_WHEEL");
    EXPECT_DOUBLE_EQ(bevel->mRadius.GetValue(), 4.5);
    EXPECT_NEAR(bevel->mAngle.GetDegrees(), 110, 1e-9);
    EXPECT_FALSE(bevel->mInstalled.GetValue());
    EXPECT_THROW(bevel->GetLocation(), NUtils::NWException);

    std::vector<std::string> dimensions;
    for (const NParam* param : bevel->mDimensions.GetParams()) {
        dimensions.push_back(param->GetName());
    }
    // The comparison covers the order as well as the names: the common dimensions come first, then
    // the angle, then those of the bevel.
    EXPECT_EQ(dimensions, (std::vector<std::string>{"z", "radius", "length", "angle", "rimlessRadius", "frontRimless"}));
    // The lower limit is in radians and below zero, which leaves room for the negative angles used
    // above.
    EXPECT_DOUBLE_EQ(NAngledTool("A").mAngle.GetMinValue(), -M_PI);
}

} // namespace
