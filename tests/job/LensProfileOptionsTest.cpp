/*
 * Pins down the tree of lens profile options: which groups hang under the root, the order of their
 * parameters, and their defaults, labels and limits. Members are reached both directly and through
 * the tree by name, and both ways must lead to the same objects. Some option sets exist as members
 * without being part of the tree. The last tests show that the two safety bevel sets do not share
 * values and that a value outside its limits is kept but not used.
 */
#include "job/NLensProfileOptions.h"

#include <gtest/gtest.h>

#include <cmath>

using NEdgeProfile::NLensProfileOptions;

namespace {

TEST(LensProfileOptions, TreeHoldsFourGroupsUnderRoot)
{
    NLensProfileOptions options;
    EXPECT_EQ(options.GetName(), "root");
    EXPECT_EQ(options.mLabel, "LensProfile");
    EXPECT_EQ(options.mBevel.GetPath(), "/root/Bevel/");
    ASSERT_EQ(options.GetGroups().size(), 4u);
    const char* names[] = {"Bevel", "Rimless", "Groove", "BackSB"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(options.GetGroups()[i]->GetName(), names[i]);
    }
    // The shelf and front safety bevel options are members of the object but are not listed as
    // groups, so code that walks the tree doesn't meet them. Looking up a name that is not in the
    // tree gives null, which callers have to expect.
    EXPECT_EQ(options.GetGroup("Shelf"), nullptr);
    EXPECT_EQ(options.GetGroup("FrontSB"), nullptr);
    EXPECT_EQ(options.GetGroup("Drill"), nullptr);
}

TEST(LensProfileOptions, GroupOrderAndDefaults)
{
    NLensProfileOptions options;
    const std::vector<std::string> bevelOrder = {"CenterIfThinBevel", "BevelMinEdgeThick", "BevelFrontMin",
                                                 "BevelBackMin"};
    // Stops the test on a different length, because the loop below would otherwise index past the
    // end of the parameter list.
    ASSERT_EQ(options.mBevel.GetParams().size(), bevelOrder.size());
    for (size_t i = 0; i < bevelOrder.size(); ++i) {
        EXPECT_EQ(options.mBevel.GetParams()[i]->GetName(), bevelOrder[i]);
    }
    const std::vector<std::string> grooveOrder = {"CenterIfThinGroove", "GrooveMinEdgeThick", "GrooveThinEdge"};
    for (size_t i = 0; i < grooveOrder.size(); ++i) {
        EXPECT_EQ(options.mGroove.GetParams()[i]->GetName(), grooveOrder[i]);
    }
    EXPECT_EQ(options.GetParams()[1]->GetName(), "FrameEdgeTraceSizeAdj.");
    EXPECT_FALSE(options.mFrameShelfTraceSizeAdj.IsVisible());
    EXPECT_TRUE(options.mBevel.mCenterIfThinBevel.GetValue());
    EXPECT_TRUE(options.mBevel.mCenterIfThinBevel.GetDefaultValue());
    EXPECT_DOUBLE_EQ(options.mBevel.mBevelMinEdgeThick.GetValue(), 3.0);
    EXPECT_EQ(options.mBevel.mBevelFrontMin.GetUILabel(), "Bevel Front Min");
    EXPECT_EQ(options.mBevel.mBevelFrontMin.GetDisplayUnit(), "mm");
    EXPECT_DOUBLE_EQ(options.mGroove.mGrooveThinEdge.GetValue(), 2.0);
    EXPECT_EQ(options.mRimless.mTimeBtwPoints.GetValue(), 10);
    // The default of 40 degrees is also the maximum, so any larger value is out of range. The
    // limit is kept in radians, about 0.698, although the value can be read in degrees.
    EXPECT_NEAR(options.mShelf.mMaxTiltShelf.GetDegrees(), 40.0, 1e-9);
    EXPECT_NEAR(options.mShelf.mMaxTiltShelf.GetMaxValue(), 40.0 * M_PI / 180.0, 1e-12);
    EXPECT_EQ(options.mBackSB.GetParams().size(), 3u);
    EXPECT_DOUBLE_EQ(options.mBackSB.mTiltAngle.GetMaxValue(), M_PI / 2.0);
    // The lookup returns the address of the member itself, so a change made through the tree is
    // seen by code that uses the member.
    EXPECT_EQ(options.GetParam("TraceSizeAdjustment"), &options.mTraceSizeAdjustment);
}

TEST(LensProfileOptions, SafetyBevelSetsAreIndependent)
{
    NLensProfileOptions options;
    EXPECT_DOUBLE_EQ(options.mFrontSB.mMinSBEdgeGroove.GetValue(), 1.6);
    EXPECT_DOUBLE_EQ(options.mBackSB.mTiltAngle.GetValue(), 0.0);
    // Both sets start at 1.6. Raising the front one to 2.0 must leave the back one alone, which
    // would fail if they shared a parameter.
    options.mFrontSB.mMinSBEdgeGroove.SetValue(2.0);
    EXPECT_DOUBLE_EQ(options.mBackSB.mMinSBEdgeGroove.GetValue(), 1.6);
}

TEST(LensProfileOptions, ValueBelowItsLimitReadsAsDefault)
{
    NLensProfileOptions options;
    // 4 is below the lower limit. The raw value stays in mValue, while GetValue() falls back to
    // the default of 10, so code that needs to know what was entered has to look at mValue or
    // IsValid().
    options.mRimless.mTimeBtwPoints.SetValue(4);
    EXPECT_FALSE(options.mRimless.mTimeBtwPoints.IsValid());
    EXPECT_EQ(options.mRimless.mTimeBtwPoints.mValue, 4);
    EXPECT_EQ(options.mRimless.mTimeBtwPoints.GetValue(), 10);
}

} // namespace
