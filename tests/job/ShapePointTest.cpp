/*
 * Checks a single outline point, whose polar pair R and A and Cartesian pair X and Y describe the
 * same place while Z is independent. Setting a value in one pair recomputes the other, and
 * observers of the point are told of changes that are large enough. The tests also cover the
 * point's validity checks, its assignment, its membership in a parent group and its behaviour with
 * values that are not finite.
 */
#include "JobTestSupport.h"

#include "job/NShapePoint.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <cmath>

using NJob::NShapePoint;

TEST(ShapePoint, FreshPointIsInvalidUntilPlaced)
{
    NShapePoint point("Point0", nullptr);
    // An unplaced point reads as radius -1, which no placed point can have.
    EXPECT_FALSE(point.R.IsValid());
    EXPECT_DOUBLE_EQ(point.R.GetValue(), -1.0);

    point.SetXY(3.0, 4.0);

    EXPECT_TRUE(point.R.IsValid());
    EXPECT_DOUBLE_EQ(point.R.GetValue(), 5.0);
    EXPECT_DOUBLE_EQ(point.A.GetValue(), std::atan2(4.0, 3.0));
    EXPECT_NEAR(point.X.GetValue(), 3.0, 1e-12);
    EXPECT_NEAR(point.Y.GetValue(), 4.0, 1e-12);
}

TEST(ShapePoint, EachPairFollowsTheOtherAndZStandsAlone)
{
    NShapePoint point("p", nullptr);
    point.SetXY(3.0, 4.0);

    // The point moves from (3, 4) to (0, 4), so the polar pair becomes radius 4 at 90 degrees.
    point.X.SetValue(0.0);
    EXPECT_NEAR(point.R.GetValue(), 4.0, 1e-12);
    EXPECT_NEAR(point.A.GetValue(), JobTest::PI / 2, 1e-12);

    // Changing the radius keeps the angle of 90 degrees, so the whole length of 2 goes into Y.
    point.R.SetValue(2.0);
    EXPECT_NEAR(point.X.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(point.Y.GetValue(), 2.0, 1e-12);

    point.Z.SetValue(7.0);
    EXPECT_NEAR(point.R.GetValue(), 2.0, 1e-12);
    EXPECT_NEAR(point.Y.GetValue(), 2.0, 1e-12);
}

TEST(ShapePoint, TellsItsObserversOfEveryParameterNotificationButNotOfTinyMoves)
{
    NShapePoint point("p", nullptr);
    point.SetXY(3.0, 4.0);
    JobTest::Counter counter;
    // The observer is added after the point is placed, so the placing itself is not counted.
    point.AddObserver(&counter);

    point.X.SetValue(3.0 + 1e-7);
    EXPECT_EQ(counter.Count(), 0);

    point.Z.SetValue(1.0);
    EXPECT_EQ(counter.Count(), 1);
    EXPECT_EQ(counter.mHints.back(), nullptr);
}

TEST(ShapePoint, ChecksAreTheFiveCoordinatesWithFlags21)
{
    NShapePoint point("p", nullptr);
    const auto& entries = point.GetChecks().GetEntries();
    ASSERT_EQ(entries.size(), 5u);
    const char* keys[] = {"ERR_R_INVALID", "ERR_A_INVALID", "ERR_X_INVALID", "ERR_Y_INVALID", "ERR_Z_INVALID"};
    // The pointers pin the order of the checks. R comes first, and its key is the one thrown for a
    // point that was never placed.
    const NParam* params[] = {&point.R, &point.A, &point.X, &point.Y, &point.Z};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].mParam, params[i]);
        EXPECT_EQ(entries[i].mFlags, 21u);
        EXPECT_STREQ(entries[i].mKey, keys[i]);
    }
    EXPECT_EQ(JobTest::ThrownKey([&] { point.GetChecks().Validate(4); }), "ERR_R_INVALID");
}

TEST(ShapePoint, AssignmentCopiesTheFiveValuesExactly)
{
    NShapePoint source("a", nullptr);
    source.SetXY(-2.0, 5.0);
    source.Z.SetValue(1.5);
    NShapePoint target("b", nullptr);

    target = source;

    // A is compared separately below because its parameter type differs from the other four.
    for (auto pair : {std::make_pair(&target.R, &source.R), std::make_pair(&target.X, &source.X),
                      std::make_pair(&target.Y, &source.Y), std::make_pair(&target.Z, &source.Z)}) {
        EXPECT_DOUBLE_EQ(pair.first->GetValue(), pair.second->GetValue());
    }
    EXPECT_DOUBLE_EQ(target.A.GetValue(), source.A.GetValue());
    // The values are taken over, but the target keeps its own name.
    EXPECT_EQ(target.GetGroup().GetName(), "b");
}

TEST(ShapePoint, GroupLeavesItsParentWithThePoint)
{
    NSetupGroup parent("EdgeTrace");
    {
        NShapePoint point("Point0", &parent);
        ASSERT_EQ(parent.mGroups.size(), 1u);
        EXPECT_EQ(parent.mGroups[0]->GetName(), "Point0");
        EXPECT_EQ(parent.mGroups[0]->mParams.size(), 5u);
        // The copy has no parent, so it does not add a second entry to the group.
        const NShapePoint copy(point);
        EXPECT_EQ(copy.GetParent(), nullptr);
    }
    // The destructor took the point's group out of the parent, which would otherwise keep a
    // dangling pointer.
    EXPECT_TRUE(parent.mGroups.empty());
}

TEST(ShapePoint, NonFiniteCoordinatesNeverReachTheGetters)
{
    // A NaN X is replaced by the X of the pair it leaves behind.
    NShapePoint point("p", nullptr);
    point.SetXY(3.0, 4.0);
    // The point ends at (0, 4): Y is kept, X reads 0 and the radius follows as 4.
    point.X.SetValue(std::nan(""));
    EXPECT_TRUE(point.X.IsValid());
    EXPECT_NEAR(point.X.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(point.R.GetValue(), 4.0, 1e-12);

    // A NaN or infinite radius stays, invalid; the getters give the defaults and the
    // point's checks report it.
    for (double radius : {std::nan(""), HUGE_VAL}) {
        NShapePoint bad("p", nullptr);
        bad.SetXY(3.0, 4.0);
        bad.R.SetValue(radius);
        EXPECT_FALSE(bad.R.IsValid());
        EXPECT_EQ(bad.R.GetValue(), -1.0);
        // X and Y must stay finite although the radius they depend on is not.
        EXPECT_TRUE(std::isfinite(bad.X.GetValue()));
        EXPECT_TRUE(std::isfinite(bad.Y.GetValue()));
        EXPECT_EQ(JobTest::ThrownKey([&] { bad.GetChecks().Validate(4); }), "ERR_R_INVALID");
    }
}
