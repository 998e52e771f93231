/*
 * Checks a whole outline: its derived sizes, the naming and indexing of its points, copying,
 * linked sources, notifications, access from two threads and the delayed building of points.
 * Points are added singly, by a JobTest builder, by copying, or by storing a count and allocating
 * for it, after which the polar values are written in bulk. The sizes are derived from the points
 * by a recalculation. An outline filled in bulk keeps plain numbers until its points are reached,
 * and the last tests compare it with one whose points are built at once.
 */
#include "JobTestSupport.h"

#include "job/NShape.h"
#include "params/NSetupGroup.h"
#include "utils/NWException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using JobTest::PI;
using JobTest::ThrownKey;
using JobTest::TWO_PI;
using NJob::NShape;

namespace {

// The lens stands first because the shape registers its group there, so it has to outlive the
// shape.
struct ShapeFixture : testing::Test {
    NSetupGroup lens{"RightLens"};
    NShape shape{"EdgeShape", &lens};
};

} // namespace

TEST_F(ShapeFixture, BuildsItsGroupAndSizeParameters)
{
    ASSERT_EQ(lens.mGroups.size(), 1u);
    EXPECT_EQ(lens.mGroups[0], &shape.GetGroup());
    // Only the number of points belongs to the settings group. The sizes are parameters of the
    // shape but are not listed there.
    ASSERT_EQ(shape.GetGroup().mParams.size(), 1u);
    EXPECT_EQ(shape.GetGroup().mParams[0], &shape.NumPoints);
    EXPECT_EQ(shape.GetSide(), 'R');
    // C and CEdit share one name, so code that looks up a size by name cannot tell them apart.
    EXPECT_EQ(shape.C.GetName(), "C");
    EXPECT_EQ(shape.CEdit.GetName(), "C");
    EXPECT_EQ(shape.A.GetUILabel(), "A:");
    EXPECT_FALSE(shape.A.IsEnabled());
    EXPECT_TRUE(shape.CEdit.IsEnabled());
    // The lower limit is negative because BLower is a coordinate below the centre, not a length.
    EXPECT_EQ(shape.BLower.GetMinValue(), -100.0);
    EXPECT_EQ(shape.C.GetMaxValue(), 300.0);
    EXPECT_EQ(shape.EvenlySpaced.GetName(), "IsEvenlySpaced");
}

TEST_F(ShapeFixture, TracedSquareGivesTheBoxingSizes)
{
    JobTest::TraceSquare(shape, 10.0);

    EXPECT_EQ(shape.GetNumPoints(), 400);
    EXPECT_EQ(shape.NumPoints.GetValue(), 400);
    EXPECT_NEAR(shape.A.GetValue(), 20.0, 1e-9);
    EXPECT_NEAR(shape.B.GetValue(), 20.0, 1e-9);
    EXPECT_NEAR(shape.BUpper.GetValue(), 10.0, 1e-9);
    EXPECT_NEAR(shape.BLower.GetValue(), -10.0, 1e-9);
    EXPECT_NEAR(shape.C.GetValue(), 80.0, 1e-9);
    EXPECT_NEAR(shape.CEdit.GetValue(), 80.0, 1e-9);
    // ED is twice the largest radius: a corner of this square lies sqrt(200), about 14.14, from
    // the centre. All four corners are equally far, and the angle reported is that of the one at
    // 45 degrees.
    EXPECT_NEAR(shape.ED.GetValue(), 2.0 * std::sqrt(200.0), 1e-9);
    EXPECT_NEAR(shape.GetEDAngle().GetRadians(), PI / 4, 1e-9);
    EXPECT_NEAR(shape.GetCenterX(), 0.0, 1e-9);
    EXPECT_NEAR(shape.GetCenterY(), 0.0, 1e-9);
    EXPECT_FALSE(shape.IsChanged());

    // Mirrored, normalised and sorted, the square keeps its sizes.
    shape.FlipPoints(NAngle(PI / 2));
    shape.NormalizePoints();
    shape.NormalizePointsSoAngle0First();
    // The sizes belong to the outline as it was last calculated, so they are derived again after
    // the points have moved.
    shape.Recalculate(false);
    EXPECT_EQ(shape.GetNumPoints(), 400);
    EXPECT_NEAR(shape.A.GetValue(), 20.0, 1e-9);
    EXPECT_NEAR(shape.BUpper.GetValue(), 10.0, 1e-9);
    EXPECT_NEAR(shape.C.GetValue(), 80.0, 1e-9);
    EXPECT_NEAR(shape.ED.GetValue(), 2.0 * std::sqrt(200.0), 1e-9);
    EXPECT_TRUE(shape.IsEvenlySpaced());
}

TEST_F(ShapeFixture, DerivedSizesOfSmallOutlines)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        double a, b, upper, lower, c;
    };
    const double root2 = std::sqrt(2.0);
    // Off centre, X runs from 3 to 5, but the box is stretched to 0, so A is 5 and not 2, and
    // BLower is 0. The circumference is not stretched: 2 + 1 + 2 + 1 = 6.
    const Case cases[] = {
        {"square", {{10, 10}, {-10, 10}, {-10, -10}, {10, -10}}, 20, 20, 10, -10, 80},
        {"diamond", {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, 2, 2, 1, -1, 4 * root2},
        // The box always holds the centre of rotation.
        {"off centre", {{3, 1}, {5, 1}, {5, 2}, {3, 2}}, 5, 2, 2, 0, 6},
    };
    for (const Case& c : cases) {
        JobTest::Polygon(shape, c.points);
        EXPECT_NEAR(shape.A.GetValue(), c.a, 1e-9) << c.name;
        EXPECT_NEAR(shape.B.GetValue(), c.b, 1e-9) << c.name;
        EXPECT_NEAR(shape.BUpper.GetValue(), c.upper, 1e-9) << c.name;
        EXPECT_NEAR(shape.BLower.GetValue(), c.lower, 1e-9) << c.name;
        EXPECT_NEAR(shape.C.GetValue(), c.c, 1e-9) << c.name;
    }
}

TEST_F(ShapeFixture, EmptyOutlineKeepsItsSizesUntilCleared)
{
    JobTest::TraceSquare(shape, 10.0);
    shape.ClearPoints();
    EXPECT_EQ(shape.NumPoints.GetValue(), 0);
    EXPECT_TRUE(shape.GetGroup().mGroups.empty());

    // With no points there is nothing to derive sizes from, so even this call keeps the old ones.
    // Clear, unlike ClearPoints, sets them to 0.
    shape.Recalculate(true);
    EXPECT_NEAR(shape.A.GetValue(), 20.0, 1e-9);
    EXPECT_NEAR(shape.C.GetValue(), 80.0, 1e-9);

    shape.Clear();
    for (const NUIDoubleParam* size : {&shape.A, &shape.B, &shape.BUpper, &shape.BLower, &shape.C, &shape.CEdit,
                                       &shape.ED}) {
        EXPECT_EQ(size->GetValue(), 0.0);
    }
}

TEST_F(ShapeFixture, DegenerateOutlinesGiveFiniteSizes)
{
    const std::vector<std::vector<std::pair<double, double>>> outlines = {
        {{4.0, 3.0}},
        {{4.0, 3.0}, {4.0, 3.0}, {4.0, 3.0}},
        {{0.0, 0.0}, {0.0, 0.0}},
    };
    for (const auto& points : outlines) {
        JobTest::Polygon(shape, points);
        for (const NUIDoubleParam* size : {&shape.A, &shape.B, &shape.C, &shape.ED}) {
            EXPECT_TRUE(std::isfinite(size->GetValue()));
        }
        // One point, or several in the same place, enclose no length, so the circumference must be
        // exactly 0.
        EXPECT_EQ(shape.C.GetValue(), 0.0);
    }
}

TEST_F(ShapeFixture, InsertionNamesPointsByPosition)
{
    JobTest::Polygon(shape, {{1, 0}, {0, 1}, {-1, 0}});

    shape.InsertPoint(NShape::APPEND, 0.0, -1.0);
    EXPECT_EQ(shape[3].GetGroup().GetName(), "Point3");

    // Inserting at the front moves the other points up by one. An NAngle as the last argument
    // selects polar values: radius 2 at angle 0 gives X = 2.
    shape.InsertPoint(0, 2.0, NAngle(0.0));
    EXPECT_EQ(shape.GetNumPoints(), 5);
    EXPECT_NEAR(shape[0].X.GetValue(), 2.0, 1e-12);
    EXPECT_EQ(JobTest::GroupNames(shape.GetGroup()),
              (std::vector<std::string>{"Point0", "Point1", "Point2", "Point3", "Point4"}));
    for (int i = 0; i < 5; ++i) {
        // The group's children must stand in the same order as the points, not in the order of
        // their insertion.
        EXPECT_EQ(shape.GetGroup().mGroups[i], &shape[i].GetGroup());
    }

    // Index 6 lies beyond the end of five points, and the refused insertion must leave the count
    // unchanged.
    EXPECT_EQ(ThrownKey([&] { shape.InsertPoint(6, 1.0, 1.0); }), "ERR_SHAPE_POINT_CANT_INSERT");
    EXPECT_EQ(shape.GetNumPoints(), 5);
}

TEST_F(ShapeFixture, IndexOutsideTheOutlineThrows)
{
    JobTest::Polygon(shape, {{1, 0}, {0, 1}});
    // The const reference selects the other index operator, which has to refuse the same indexes.
    const NShape& constant = shape;
    for (int i : {-1, 2}) {
        EXPECT_EQ(ThrownKey([&] { shape[i]; }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
        EXPECT_EQ(ThrownKey([&] { constant[i]; }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
    // The copy is independent: setting its X leaves the outline's point alone, though it carries
    // the same name.
    NJob::NShapePoint copy = constant[1];
    copy.X.SetValue(9.0);
    EXPECT_NEAR(shape[1].X.GetValue(), 0.0, 1e-12);
    EXPECT_EQ(copy.GetGroup().GetName(), "Point1");
}

TEST_F(ShapeFixture, FractionalPointsInterpolateAroundTheClosedOutline)
{
    JobTest::Polygon(shape, {{10, 0}, {0, 10}, {-10, 0}, {0, -10}});
    shape[3].Z.SetValue(2.0);

    // Index 3.5 lies halfway between the last point (0, -10) and the first (10, 0). X, Y and Z are
    // averaged, and the radius follows from the result: sqrt(50), about 7.07, not the 10 of both
    // neighbours.
    const NJob::NShapePoint last = shape.GetPoint(3.5);
    EXPECT_NEAR(last.X.GetValue(), 5.0, 1e-12);
    EXPECT_NEAR(last.Y.GetValue(), -5.0, 1e-12);
    EXPECT_NEAR(last.Z.GetValue(), 1.0, 1e-12);
    EXPECT_NEAR(last.R.GetValue(), std::hypot(5.0, 5.0), 1e-12);
    EXPECT_TRUE(last.GetGroup().GetName().empty());

    // A negative index counts back around the closed outline, so -0.25 is 3.75 and -1 is the last
    // point.
    EXPECT_NEAR(shape.GetPoint(-0.25).X.GetValue(), shape.GetPoint(3.75).X.GetValue(), 1e-12);
    EXPECT_NEAR(shape.GetPoint(2.0).X.GetValue(), -10.0, 1e-12);
    EXPECT_NEAR(shape.GetPoint(-1.0).Y.GetValue(), -10.0, 1e-12);
}

TEST_F(ShapeFixture, FractionalPointNeedsTwoPointsAndAFiniteIndex)
{
    JobTest::Polygon(shape, {{10, 0}});
    EXPECT_EQ(ThrownKey([&] { shape.GetPoint(0.0); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    JobTest::Polygon(shape, {{10, 0}, {0, 10}});
    // An index that is not finite cannot be reduced to the outline and must be refused.
    EXPECT_EQ(ThrownKey([&] { shape.GetPoint(std::nan("")); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(ThrownKey([&] { shape.GetPoint(HUGE_VAL); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    // A large index is still reduced exactly: the remainder of 1e12 + 1 by two points is 1, which
    // is the point (0, 10).
    EXPECT_NEAR(shape.GetPoint(1e12 + 1.0).X.GetValue(), 0.0, 1e-9);
}

TEST_F(ShapeFixture, RotationSubtractsWithoutWrapping)
{
    shape.InsertPoint(NShape::APPEND, 1.0, NAngle(0.0));
    shape.RotatePoints(NAngle(PI / 2));
    // The result is -PI / 2 and not 3 PI / 2, so code that needs angles within one turn has to
    // normalise after rotating.
    EXPECT_NEAR(shape[0].A.GetValue(), -PI / 2, 1e-12);
    EXPECT_NEAR(shape[0].X.GetValue(), 0.0, 1e-12);
    EXPECT_NEAR(shape[0].Y.GetValue(), -1.0, 1e-12);
}

TEST_F(ShapeFixture, CopyOfEqualCountsKeepsZNamesAndSide)
{
    NSetupGroup other("LeftLens");
    NShape target("EdgeShape", &other);
    target.SetSide('L');
    JobTest::TraceCircle(target, 5.0);
    // The Z values mark the target's own points, which shows whether the copy keeps or replaces
    // them.
    for (int i = 0; i < 400; ++i) {
        target[i].Z.SetValue(1.0);
    }
    JobTest::TraceSquare(shape, 10.0);

    target = shape;

    EXPECT_EQ(target.GetSide(), 'L');
    // Point 50 of 400 lies at 45 degrees, the corner (10, 10) of the square.
    EXPECT_NEAR(target[50].X.GetValue(), 10.0, 1e-9);
    EXPECT_EQ(target[7].Z.GetValue(), 1.0);
    EXPECT_EQ(target[7].GetGroup().GetName(), "Point7");
}

TEST_F(ShapeFixture, CopyOfOtherCountsRebuildsThePointsAndTakesTheSide)
{
    NSetupGroup other("LeftLens");
    NShape source("EdgeShape", &other);
    source.SetSide('L');
    JobTest::TraceSquare(source, 10.0);
    JobTest::Polygon(shape, {{1, 0}, {0, 1}});

    // The counts differ, 2 against 400, so the points are built again and the side comes over too.
    // With equal counts the target keeps its side.
    shape = source;

    EXPECT_EQ(shape.GetNumPoints(), 400);
    EXPECT_EQ(shape.GetSide(), 'L');
    EXPECT_EQ(shape.GetGroup().mGroups.size(), 400u);
    EXPECT_EQ(shape[399].GetGroup().GetName(), "Point399");
    EXPECT_NEAR(shape[50].Y.GetValue(), 10.0, 1e-9);
}

TEST_F(ShapeFixture, OnePointOutlineCopiesInsteadOfLeavingTheTargetEmpty)
{
    NSetupGroup other("Other");
    NShape source("EdgeShape", &other);
    JobTest::Polygon(source, {{4, 3}});
    JobTest::Polygon(shape, {{1, 0}, {0, 1}, {-1, 0}});

    // A source with a single point must neither throw nor leave the target without points; the
    // three old points give way to one.
    EXPECT_NO_THROW(shape = source);

    ASSERT_EQ(shape.GetNumPoints(), 1);
    EXPECT_NEAR(shape[0].R.GetValue(), 5.0, 1e-12);
}

TEST_F(ShapeFixture, AllocateStorageBuildsDefaultPointsForTheStoredCount)
{
    // The count is stored first, because the allocation reads it to decide how many points to
    // build.
    shape.NumPoints.SetValue(3);
    shape.AllocateStorage();

    ASSERT_EQ(shape.GetNumPoints(), 3);
    EXPECT_EQ(JobTest::GroupNames(shape.GetGroup()), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
    // The new points have no place yet, so their radius is invalid until values are written.
    EXPECT_FALSE(shape[2].R.IsValid());
    EXPECT_TRUE(shape.IsChanged());

    // A negative count is treated as an empty outline.
    shape.NumPoints.SetValue(-4);
    shape.AllocateStorage();
    EXPECT_EQ(shape.GetNumPoints(), 0);
}

TEST_F(ShapeFixture, UpdateFromFrameCopiesTheLinkedSource)
{
    NSetupGroup eye("RightEye");
    NShape trace("EdgeTrace", &eye);
    JobTest::TraceSquare(trace, 12.0);

    // Without a linked source the call leaves the outline empty.
    shape.UpdateFromFrame();
    EXPECT_EQ(shape.GetNumPoints(), 0);

    shape.SetSourceShape(&trace);
    // The mark is set by hand so that the check below can show that the copy takes it back.
    shape.SetDerivedCurrent(true);
    shape.UpdateFromFrame();

    EXPECT_EQ(shape.GetNumPoints(), 400);
    EXPECT_NEAR(shape.A.GetValue(), 24.0, 1e-9);
    // After the copy, anything derived from the old outline is out of date.
    EXPECT_FALSE(shape.IsDerivedCurrent());
}

// A copy that stores nothing skips the walk over the points, not the announcement: a
// size edited since is put back and ED tells again.
TEST_F(ShapeFixture, UnchangedCopyFromTheFrameAnnouncesTheSizesAgain)
{
    NSetupGroup eye("RightEye");
    NShape trace("EdgeTrace", &eye);
    JobTest::TraceSquare(trace, 12.0);
    shape.SetSourceShape(&trace);
    shape.UpdateFromFrame();
    JobTest::Counter widget;
    shape.ED.AddObserver(&widget);
    // Both sizes are put out of step with the points. ED is set without telling its observers, so
    // the single notification counted below comes from the copy.
    shape.CEdit.SetValue(5.0);
    shape.ED.SetValue(1.0, false, nullptr, false);

    shape.UpdateFromFrame();

    // The square of half side 12 measures 4 * 24 = 96 around, and its corners lie sqrt(288) from
    // the centre.
    EXPECT_NEAR(shape.CEdit.GetValue(), 96.0, 1e-9);
    EXPECT_NEAR(shape.ED.GetValue(), 2.0 * std::sqrt(288.0), 1e-9);
    EXPECT_EQ(widget.CountFrom(&shape.ED), 1);
    EXPECT_FALSE(shape.IsChanged());
}

// Reading a trace sets many points at once and marks the outline once; a point or value
// that someone else watches is still set through its setter and tells its watchers.
TEST_F(ShapeFixture, PolarValuesReachWatchedPointsAndFollowInXY)
{
    shape.NumPoints.SetValue(3);
    shape.AllocateStorage();
    shape.Recalculate(true);
    JobTest::Counter widget;
    // One observer watches a single value and the other a whole point, so both kinds of watcher
    // are covered.
    shape[1].R.AddObserver(&widget);
    shape[2].AddObserver(&widget);

    // The flag chooses between radii and angles, and the number after it is the index of the first
    // point written.
    shape.SetPolarValues(false, 0, {10.0, 20.0, 30.0});
    shape.SetPolarValues(true, 1, {PI / 2, PI});

    EXPECT_TRUE(shape.IsChanged());
    EXPECT_EQ(widget.CountFrom(&shape[1].R), 1);
    // The watched point tells once for its radius and once for its angle.
    EXPECT_EQ(widget.CountFrom(&shape[2]), 2);
    // Point 0 received no angle and stays at its default of 0, so its radius of 10 lies along X.
    EXPECT_NEAR(shape[0].X.GetValue(), 10.0, 1e-12);
    EXPECT_NEAR(shape[1].Y.GetValue(), 20.0, 1e-12);
    EXPECT_NEAR(shape[2].X.GetValue(), -30.0, 1e-12);
    // Only the outline is marked as changed; an unwatched point and its values carry no mark of
    // their own.
    EXPECT_FALSE(shape[0].R.IsChanged());
    EXPECT_FALSE(shape[0].IsChanged());

    // Values are stored up to the end of the outline before the error is thrown: 40 reaches the
    // last point and 50 has no place. A caller that catches the error keeps the part already
    // written.
    EXPECT_EQ(ThrownKey([&] { shape.SetPolarValues(false, 2, {40.0, 50.0}); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_NEAR(shape[2].R.GetValue(), 40.0, 1e-12);
    EXPECT_EQ(ThrownKey([&] { shape.SetPolarValues(false, -1, {1.0}); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
}

TEST_F(ShapeFixture, SizeParametersNotifyTheirObservers)
{
    JobTest::Counter widget;
    shape.ED.AddObserver(&widget);
    shape.A.AddObserver(&widget);
    JobTest::TraceSquare(shape, 10.0);
    // Building 400 points leads to one notification for the finished size, not one for each point.
    EXPECT_EQ(widget.CountFrom(&shape.A), 1);
    EXPECT_EQ(widget.CountFrom(&shape.ED), 1);

    // ED always tells, even when nothing moved.
    shape.Recalculate(true);
    EXPECT_EQ(widget.CountFrom(&shape.A), 1);
    EXPECT_EQ(widget.CountFrom(&shape.ED), 2);
}

// The lens renderer reads an outline on its own thread while the cycle traces it and a
// page empties the tray: every copy it takes is whole, and a point that is gone by the
// time it asks is an out-of-range error, never a freed point.
TEST_F(ShapeFixture, AReaderOnAnotherThreadSeesWholePointsWhileTheOutlineIsRebuilt)
{
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The reader alone writes this string, and the main thread reads it only after the join, so it
    // needs no lock.
    std::string unexpected;
    std::thread reader([&] {
        while (!done.load()) {
            const NShape& outline = shape;
            // The count may be out of date before the point is indexed, since the other thread can
            // shrink the outline in between. That is why an out-of-range error is accepted below.
            for (int i = 0; i < outline.GetNumPoints(); ++i) {
                try {
                    const double r = outline[i].R.GetValue();
                    // The negated form also catches NaN, for which both comparisons are false. A
                    // radius of -1, which a point reads before it is placed, fails as well.
                    if (!(r >= 0.0 && r <= 20.0 + 1e-6)) {
                        unexpected = "radius " + std::to_string(r);
                    }
                } catch (const NUtils::NWException& error) {
                    if (error.ToString().find("ERR_SHAPE_POINT_OUT_OF_RANGE") == std::string::npos) {
                        unexpected = error.ToString();
                    }
                }
            }
            // What the renderers draw from: one outline read whole.
            const std::vector<NShape::NPolar> polar = outline.GetPolarPoints();
            for (const NShape::NPolar& point : polar) {
                if (!(point.R >= 0.0 && point.R <= 20.0 + 1e-6)) {
                    unexpected = "polar radius " + std::to_string(point.R);
                }
            }
            // Recalculating here makes both threads derive sizes from the same outline at once.
            shape.Recalculate(true);
            reads.fetch_add(1);
        }
    });
    // There are at least 200 rounds, and more if needed until the reader has finished 20 passes,
    // so the test cannot end before the threads have overlapped.
    for (int round = 0; round < 200 || reads.load() < 20; ++round) {
        // The radius alternates between 10 and 20 and the count runs from 100 to 106, so the
        // outline is rebuilt with changing sizes.
        JobTest::TraceCircle(shape, round % 2 == 0 ? 10.0 : 20.0, 100 + round % 7);
        NShape copy("Copy", nullptr);
        JobTest::TraceCircle(copy, 10.0, 90);
        shape = copy;
        shape.RemovePoint(0);
        shape.RotateStartTo(5);
        shape.Clear();
    }
    done.store(true);
    // The join must come before the string is read and before the thread object goes out of scope,
    // because destroying a joinable thread ends the program.
    reader.join();
    EXPECT_EQ(unexpected, "");
}

// A job read replaces whole outlines: the points of the next outline must be as new,
// whatever the last one left in the points it had.
TEST_F(ShapeFixture, PointsOfARereadOutlineAreAsNew)
{
    // The reference is an outline that never held other points; the renewed points are compared
    // with it value by value.
    NShape fresh("EdgeShape", nullptr);
    fresh.NumPoints.SetValue(3);
    fresh.AllocateStorage();
    for (int i = 0; i < 4; ++i) {
        shape.InsertPoint(NShape::APPEND, 20.0 + i, NAngle::FromDegrees(90.0 * i), 1.5);
    }
    // These leave traces that a reused point could carry over: a radius beyond its limits and an X
    // that was cleared.
    shape[1].R.SetValue(120.0);
    shape[2].X.Clear();
    shape.ClearPoints();
    EXPECT_EQ(JobTest::GroupNames(shape.GetGroup()), std::vector<std::string>{});

    shape.NumPoints.SetValue(3);
    shape.AllocateStorage();
    ASSERT_EQ(shape.GetNumPoints(), 3);
    EXPECT_EQ(JobTest::GroupNames(shape.GetGroup()), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
    for (int i = 0; i < 3; ++i) {
        for (auto [value, twin] : {std::pair{&shape[i].R, &fresh[i].R}, std::pair{&shape[i].X, &fresh[i].X},
                                   std::pair{&shape[i].Y, &fresh[i].Y}, std::pair{&shape[i].Z, &fresh[i].Z},
                                   std::pair<NDoubleParam*, NDoubleParam*>{&shape[i].A, &fresh[i].A}}) {
            SCOPED_TRACE(value->GetName() + " of point " + std::to_string(i));
            EXPECT_EQ(value->GetName(), twin->GetName());
            // The raw value is compared because the getter shows the default for an invalid value
            // and could hide a leftover.
            EXPECT_EQ(value->mValue, twin->mValue);
            EXPECT_EQ(value->IsValid(), twin->IsValid());
            EXPECT_EQ(value->IsEmpty(), twin->IsEmpty());
            EXPECT_EQ(value->IsSet(), twin->IsSet());
            EXPECT_EQ(value->GetMinValue(), twin->GetMinValue());
            EXPECT_EQ(value->GetMaxValue(), twin->GetMaxValue());
            EXPECT_EQ(value->GetDefaultValue(), twin->GetDefaultValue());
        }
        // A reused point must not have its parameters or checks registered a second time.
        EXPECT_EQ(shape[i].GetGroup().mParams.size(), 5u);
        EXPECT_EQ(shape[i].GetChecks().Size(), 5);
    }
    // The renewed points still follow their values and tell the outline.
    shape.Recalculate(true);
    shape[0].R.SetValue(30.0);
    EXPECT_TRUE(shape.IsChanged());
    EXPECT_NEAR(shape[0].X.GetValue(), 30.0, 1e-9);
}

namespace {

// Everything of an outline that a reader, the settings tree or a later setter can see:
// the sizes, the changed mark, and each point's name and values with their valid
// states and unannounced changes.
std::string Described(NShape& shape)
{
    // The sizes are collected before the loop below indexes the points, so they are read as the
    // last calculation left them.
    std::string text = std::to_string(shape.GetNumPoints()) + (shape.IsChanged() ? " changed" : " unchanged");
    for (const double size : {shape.A.GetValue(), shape.B.GetValue(), shape.BUpper.GetValue(),
                              shape.BLower.GetValue(), shape.C.GetValue(), shape.CEdit.GetValue(),
                              shape.ED.GetValue(), shape.GetEDAngle().GetRadians(), shape.GetLastResizeRatio()}) {
        text += " " + std::to_string(size);
    }
    text += "\n";
    const std::vector<std::string> names = JobTest::GroupNames(shape.GetGroup());
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NJob::NShapePoint& point = shape[i];
        // Each point's own name is printed beside the name found at the same place in the group,
        // so a wrong order or a missing group shows in the text. The bounds test keeps the index
        // within the names when the group has fewer entries.
        text += point.GetGroup().GetName() + (i < static_cast<int>(names.size()) ? "/" + names[i] : "/-") + ":";
        for (const NDoubleParam* value : {&point.R, static_cast<const NDoubleParam*>(&point.A), &point.X, &point.Y,
                                          &point.Z}) {
            char number[64];
            // Seventeen significant digits identify a double exactly, so even a difference in the
            // last bit shows. An exclamation mark stands for invalid and an asterisk for an
            // unannounced change.
            std::snprintf(number, sizeof number, " %.17g%s%s", value->mValue, value->IsValid() ? "" : "!",
                          value->IsChanged() ? "*" : "");
            text += number;
        }
        text += point.IsChanged() ? " *\n" : "\n";
    }
    return text;
}

// Called after each operation of a step: the outline's points are reached at once, or
// only at the end.
using Reach = std::function<void()>;

// One sequence of operations that is run on two outlines. Each step gets the outline and a
// function to call between its operations, so the same code serves for reaching the points early
// or late.
struct UnfoldCase {
    const char* name;
    std::vector<std::function<void(NShape&, const Reach&)>> steps;
};

std::vector<double> Numbers(int count, double (*at)(int))
{
    std::vector<double> numbers;
    for (int i = 0; i < count; ++i) {
        numbers.push_back(at(i));
    }
    return numbers;
}

double Oval(int i)
{
    // The radius runs between 15 and 25 twice in one turn, within the range that the trace read
    // accepts.
    return 20.0 + 5.0 * std::cos(2.0 * i * TWO_PI / 90);
}

// Radii a reader refuses (0, beyond 45) or that leave their limits (beyond 100, below 0).
double Ragged(int i)
{
    // Each seventh index takes the next odd radius in turn: 0 gives 0, 7 gives 46, 14 gives 120,
    // 21 gives -3 and 28 gives 0 again. The others follow Oval.
    const double odd[] = {0.0, 46.0, 120.0, -3.0};
    return i % 7 == 0 ? odd[(i / 7) % 4] : Oval(i);
}

double Uneven(int i)
{
    // The extra 0, 0.001 or 0.002 spoils the even spacing but keeps the order, since the regular
    // step is about 0.07.
    return i * TWO_PI / 90 + 0.001 * (i % 3);
}

// The steps of a trace read.
void ReadTrace(NShape& shape, double (*radius)(int), bool angles, const Reach& reach)
{
    // The count and the allocation must come first, because writing polar values to points that do
    // not exist throws. The reach call between operations lets one run build the points at each
    // stage.
    shape.NumPoints.SetValue(90);
    shape.AllocateStorage();
    reach();
    shape.SetPolarValues(false, 0, Numbers(90, radius));
    reach();
    // The radii are judged after they are written, and here 0 and anything above 45 is marked
    // invalid. A negative radius is not matched by this test and is left to the limits of the
    // parameter.
    shape.InvalidateRadii([](double r) { return r == 0.0 || r > 45.0; });
    reach();
    if (angles) {
        shape.SetPolarValues(true, 0, Numbers(90, Uneven));
    } else {
        // A trace without angles gets its points spread evenly over the turn.
        shape.SpaceAnglesEvenly();
    }
    reach();
}

} // namespace

// An outline filled in one go keeps its points as plain numbers until they are
// reached. Whatever it then goes through, once reached it must look exactly like an
// outline whose points were reached after every operation.
TEST(ShapeUnfold, PointsReachedLateAreThePointsReachedAtEveryStep)
{
    // The cases share this source and hold it by reference, so it is declared before them. Its
    // points are left unreached, so copies also start from plain numbers.
    NShape source("Source", nullptr);
    ReadTrace(source, Oval, true, [] {});
    const auto copy = [&source](NShape& s, const Reach& reach) {
        s.SetSourceShape(&source);
        s.UpdateFromFrame();
        reach();
    };
    const std::vector<UnfoldCase> cases = {
        {"trace read with angles", {[](NShape& s, const Reach& r) { ReadTrace(s, Oval, true, r); }}},
        {"trace read without angles", {[](NShape& s, const Reach& r) { ReadTrace(s, Ragged, false, r); }}},
        {"trace read over an older one",
         {[](NShape& s, const Reach& r) { ReadTrace(s, Oval, true, r); },
          [](NShape& s, const Reach& r) { ReadTrace(s, Ragged, true, r); }}},
        {"copy of another count", {copy}},
        {"copy again after the source changed",
         {copy,
          [&source](NShape& s, const Reach& reach) {
              // The source is changed between copies, once with larger steps and once with angles
              // only 1e-9 apart, to show that the target follows each change.
              source.SetPolarValues(false, 10, {30.0, 31.0, 0.0, 50.0});
              s.UpdateFromFrame();
              reach();
              source.SetPolarValues(true, 20, {1.0, 1.0 + 1e-9});
              s.UpdateFromFrame();
              reach();
              // The source gets its old values back because the same step runs again for the
              // second outline, and later cases copy from it too.
              source.SetPolarValues(false, 10, {Oval(10), Oval(11), Oval(12), Oval(13)});
              source.SetPolarValues(true, 20, {Uneven(20), Uneven(21)});
          }}},
        {"box resize",
         {copy,
          [](NShape& s, const Reach& reach) {
              // The copy step linked the source, so each resize starts from it: a size of 0 gives
              // the source's size, and 2.5 is added to that and not to an earlier result.
              s.Resize(0.0, NJob::SIZING_BOX);
              reach();
              s.Resize(2.5, NJob::SIZING_BOX);
              reach();
          }}},
        {"circumference fit", {copy, [](NShape& s, const Reach&) { s.Resize(150.0, NJob::SIZING_CIRCUMFERENCE); }}},
        {"fit that fails and restores the radii",
         {[](NShape& s, const Reach& r) { ReadTrace(s, Ragged, true, r); },
          [](NShape& s, const Reach&) { s.Resize(280.0, NJob::SIZING_CIRCUMFERENCE); }}},
        {"mirrored copy",
         {copy, [](NShape& s, const Reach&) { s.FlipPoints(NAngle(PI / 2.0)); }}},
        {"rotated and normalized",
         {[](NShape& s, const Reach& r) { ReadTrace(s, Ragged, true, r); },
          [](NShape& s, const Reach& reach) {
              s.RotatePoints(NAngle(2.5));
              reach();
              s.NormalizePoints();
              reach();
              // Numbers are named by their place when built: after a new order, as every
              // caller of a reorder does.
              s.UpdateNumPoints(true);
          }}},
        {"cleared",
         {[](NShape& s, const Reach& r) { ReadTrace(s, Oval, true, r); }, [](NShape& s, const Reach&) { s.Clear(); }}},
    };
    for (const UnfoldCase& unfoldCase : cases) {
        SCOPED_TRACE(unfoldCase.name);
        NSetupGroup earlyLens("Lens");
        // Both groups and both shapes carry the same names, so that the descriptions can differ
        // only in the points and sizes.
        NSetupGroup lateLens("Lens");
        NShape early("EdgeShape", &earlyLens);
        NShape late("EdgeShape", &lateLens);
        for (const auto& step : unfoldCase.steps) {
            // Asking for the group builds the points of the early outline after each operation.
            // The late outline gets an empty function and goes on as numbers.
            step(early, [&early] { early.GetGroup(); });
            early.Recalculate();
            early.GetGroup();
            step(late, [] {});
            // Nothing reaches the late points between steps, so a second step also works on an
            // outline still kept as numbers.
            late.Recalculate();
        }
        EXPECT_EQ(JobTest::ThrownKey([&late] { late.ValidatePoints(4); }),
                  JobTest::ThrownKey([&early] { early.ValidatePoints(4); }));
        EXPECT_EQ(late.GetPolarPoints().size(), early.GetPolarPoints().size());
        // The full description comes last because it indexes the points and so builds them; the
        // comparisons above run on the late outline before that.
        EXPECT_EQ(Described(late), Described(early));
    }
}

// A walk of the settings tree reaches the points of an outline still kept as numbers.
TEST(ShapeUnfold, TheSettingsTreeFindsThePointsOfAReadTrace)
{
    NSetupGroup lens("Lens");
    NShape shape("EdgeShape", &lens);
    ReadTrace(shape, Oval, true, [] {});

    // The search by name starts at the lens, as a reader of the settings would, and not through
    // the shape, so it is the tree itself that has to bring the points into being.
    const NSetupGroup* group = lens.GetGroup("EdgeShape");
    ASSERT_NE(group, nullptr);
    const NSetupGroup* point = group->GetGroup("Point89");
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->mParams.size(), 5u);
    // The first parameter is the radius, printed with the same six decimals that std::to_string
    // gives.
    EXPECT_EQ(point->mParams[0]->ToString(), std::to_string(Oval(89)));
    EXPECT_EQ(lens.mGroups[0]->mGroups.size(), 90u);
}
