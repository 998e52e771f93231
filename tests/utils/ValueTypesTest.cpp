/*
 * Pins down conventions of the angle, point and time types: radians as the base unit, x and y
 * worked out from angle and radius, and month-first text with padded fields.
 */
#include "utils/NAngle.h"
#include "utils/NPoint3D.h"
#include "utils/NSystemTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NAngleTest, DefaultIsOneRadianAndUnitsConvert)
{
    EXPECT_DOUBLE_EQ(NAngle().GetRadians(), 1.0);
    const NAngle thirty = NAngle::FromDegrees(30);
    EXPECT_DOUBLE_EQ(thirty.GetRadians(), 0.5235987755982988);
    EXPECT_NEAR(thirty.GetDegrees(), 30.0, 1e-12);
    // The two-argument form takes a part of a full turn: 100 of 400 is a quarter, or TWO_PI / 4.
    EXPECT_DOUBLE_EQ(NAngle(100, 400).GetRadians(), NAngle::TWO_PI / 4);
    EXPECT_DOUBLE_EQ(NAngle(-7.0).GetRadians(), -7.0); // not normalised
}

TEST(NPointTest, PolarFormGivesCartesianCoordinates)
{
    const NUtils::NPoint2D origin;
    EXPECT_DOUBLE_EQ(origin.mAngle.GetRadians(), 1.0);
    EXPECT_EQ(origin.mRadius, 0.0);
    EXPECT_EQ(origin.mX, 0.0);
    EXPECT_EQ(origin.mY, 0.0);

    const NUtils::NPoint2D up(NAngle::FromDegrees(90), 2);
    // The cosine of 90 degrees is not exactly 0 in floating point, so x needs a tolerance.
    EXPECT_NEAR(up.mX, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(up.mY, 2.0);
    EXPECT_EQ(up.mTag, 0);
}

TEST(NPointTest, Point3DCopyRecomputesXAndY)
{
    NUtils::NPoint3D point(NAngle(0.0), 3, 1.5);
    // The false 99s show where the copy gets its values: x comes back as 3 * cos 0 = 3, while z
    // and the tag are carried over.
    point.mX = 99;
    point.mY = 99;
    point.mTag = 7;
    const NUtils::NPoint3D copy(point);
    EXPECT_DOUBLE_EQ(copy.mX, 3.0);
    EXPECT_NEAR(copy.mY, 0.0, 1e-15);
    EXPECT_EQ(copy.mZ, 1.5);
    EXPECT_EQ(copy.mTag, 7);
}

TEST(NSystemTimeTest, TextFormsPutMonthFirst)
{
    NSystemTime time;
    time.mYear = 2024;
    time.mMonth = 3;
    time.mDay = 5;
    time.mHour = 7;
    time.mMinute = 8;
    time.mSecond = 9;
    time.mMillisecond = 12;
    // Single-digit values prove the zero padding, and the flag changes just the separator.
    EXPECT_EQ(time.ToString(false), "03/05/2024 07:08:09.012");
    EXPECT_EQ(time.ToString(true), "03/05/2024,07:08:09.012");
}

TEST(NSystemTimeTest, CurrentTimeIsPlausible)
{
    const auto now = NSystemTime::GetCurrentTimes();
    EXPECT_GE(now->mYear, 2024);
    EXPECT_GE(now->mMonth, 1);
    EXPECT_LE(now->mMonth, 12);
    EXPECT_LT(now->mMillisecond, 1000);
}

} // namespace
