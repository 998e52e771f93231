/*
 * Checks NEdgeAngle, an angle setting that is either fixed or dynamic and owns a list of segments,
 * each bounded by four angles. The tests follow the type's effect on the modifier, then how
 * segments come into being through AllocateStorage or AppendSegment, and last the boundary checks
 * and copies. Setters may throw and still keep the value, so ThrownKey turns each outcome into a
 * key, empty when nothing was thrown.
 */
#include "JobTestSupport.h"

#include "job/NEdgeAngle.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <string>

using JobTest::ThrownKey;
using NJob::NEdgeAngle;
using NJob::NEdgeAngleSegment;

namespace {

double Degrees(double degrees)
{
    return NAngle::FromDegrees(degrees).GetRadians();
}

// The angle is built on a pointer to bevel, so bevel has to be declared first; it is then also
// destroyed last.
struct EdgeAngleFixture : testing::Test {
    NSetupGroup bevel{"BevelPosition"};
    NEdgeAngle angle{"EdgeAngle", &bevel};
};

} // namespace

// Both angles share one parent group, so it is their own name that picks the starting type:
// EdgeAngle starts fixed with its modifier shown, GrooveAngle dynamic with it hidden.
TEST_F(EdgeAngleFixture, TypeFollowsTheGroupName)
{
    EXPECT_EQ(angle.Type.GetId(), NEdgeAngle::TYPE_FIXED);
    EXPECT_EQ(angle.Type.GetLabel(), "Fixed");
    EXPECT_TRUE(angle.Modifier.IsVisible());
    EXPECT_EQ(angle.Modifier.GetUnit(), 2);
    EXPECT_NEAR(angle.Modifier.GetMaxValue(), Degrees(55.0), 1e-12);
    EXPECT_EQ(angle.GetGroup().mParams.size(), 3u);
    EXPECT_EQ(angle.GetChecks().Size(), 2);

    NEdgeAngle groove("GrooveAngle", &bevel);
    EXPECT_EQ(groove.Type.GetId(), NEdgeAngle::TYPE_DYNAMIC);
    EXPECT_EQ(groove.Type.GetLabel(), "Dynamic");
    EXPECT_FALSE(groove.Modifier.IsVisible());
}

// The modifier of 60 degrees, above the limit of 55, is kept throughout. Dynamic reports it valid
// without changing it, and the return to fixed finds it invalid again. Whether Validate throws
// depends on its argument: 1 passes over the bad modifier, 4 does not.
TEST_F(EdgeAngleFixture, DynamicHidesTheModifierAndFixedJudgesItAgain)
{
    angle.Modifier.SetValue(Degrees(60.0));
    EXPECT_FALSE(angle.Modifier.IsValid());

    angle.Type.GoToID(NEdgeAngle::TYPE_DYNAMIC);
    EXPECT_FALSE(angle.Modifier.IsVisible());
    EXPECT_TRUE(angle.Modifier.IsValid());

    angle.Type.GoToID(NEdgeAngle::TYPE_FIXED);
    EXPECT_TRUE(angle.Modifier.IsVisible());
    EXPECT_FALSE(angle.Modifier.IsValid());
    EXPECT_NO_THROW(angle.GetChecks().Validate(1));
    EXPECT_EQ(ThrownKey([&] { angle.GetChecks().Validate(4); }), "ERR_MODIFIER_INVALID");

    angle.Modifier.SetValue(Degrees(20.0));
    angle.Type.GoToID(NEdgeAngle::TYPE_DYNAMIC);
    angle.Type.GoToID(NEdgeAngle::TYPE_FIXED);
    EXPECT_TRUE(angle.Modifier.IsValid());
}

// Setting the count only stores it; AllocateStorage builds that many segments, named by position
// and with unset angles. NameSegment forms a name from the number alone, so 7 works with two
// segments present.
TEST_F(EdgeAngleFixture, CountAloneBuildsNothingUntilStorageIsAllocated)
{
    angle.NumSegments.SetValue(2);
    EXPECT_EQ(angle.GetNumSegments(), 0);

    angle.AllocateStorage();

    ASSERT_EQ(angle.GetNumSegments(), 2);
    EXPECT_EQ(angle.GetGroup().mGroups[0]->GetName(), "Segment0");
    EXPECT_EQ(angle.GetGroup().mGroups[1]->GetName(), "Segment1");
    EXPECT_EQ(angle[1].Type.GetId(), NEdgeAngle::TYPE_FIXED);
    EXPECT_FALSE(angle[1].StartAngleMin.IsValid());
    EXPECT_EQ(angle.NameSegment(7), "Segment7");
}

TEST_F(EdgeAngleFixture, AppendedSegmentsAreCountedAndNotified)
{
    JobTest::Counter widget;
    angle.NumSegments.AddObserver(&widget);
    angle.AppendSegment();
    angle.AppendSegment();
    EXPECT_EQ(angle.NumSegments.GetValue(), 2);
    EXPECT_EQ(widget.Count(), 2);
}

// The four angles go in as start minimum, start maximum, end maximum, end minimum. A segment is
// judged only once all four are set, so even a start of 20 beyond its maximum of 10 passes until
// the last setter. The full turn fails because 200 - (-180) = 380 degrees.
TEST_F(EdgeAngleFixture, BoundaryChecks)
{
    struct Case {
        const char* name;
        double a, b, c, d;
        const char* key;
    };
    const Case cases[] = {
        {"in order", 10, 20, 30, 40, ""},
        {"ends swapped", 10, 20, 40, 30, "ERR_EDGE_ANGLE_ANGLE_ERROR"},
        {"start after its maximum", 20, 10, 30, 40, "ERR_EDGE_ANGLE_ANGLE_ERROR"},
        {"a full turn", -180, 0, 10, 200, "ERR_EDGE_ANGLE_RANGE_ERROR"},
    };
    for (const Case& c : cases) {
        NEdgeAngleSegment& segment = angle.AppendSegment();
        EXPECT_EQ(ThrownKey([&] { segment.StartAngleMin.SetValue(Degrees(c.a)); }), "") << c.name;
        EXPECT_EQ(ThrownKey([&] { segment.StartAngleMax.SetValue(Degrees(c.b)); }), "") << c.name;
        EXPECT_EQ(ThrownKey([&] { segment.EndAngleMax.SetValue(Degrees(c.c)); }), "") << c.name;
        EXPECT_EQ(ThrownKey([&] { segment.EndAngleMin.SetValue(Degrees(c.d)); }), c.key) << c.name;
        EXPECT_EQ(ThrownKey([&] { angle.CheckSegments(); }), c.key) << c.name;
        if (*c.key != '\0') {
            // A stored inconsistent segment cannot be copied out either.
            EXPECT_EQ(ThrownKey([&] { angle[angle.GetNumSegments() - 1]; }), c.key) << c.name;
        }
        // Rebuilds the segments without this row's angles. A bad one left behind could answer
        // CheckSegments in the next row, giving the full turn the key of the row before.
        angle.AllocateStorage();
    }
}

// The copy lives in an inner scope so that the group count after it also proves that its end
// removes nothing from the original's group.
TEST_F(EdgeAngleFixture, CopiesAreDetachedAndRangeChecked)
{
    NEdgeAngleSegment& segment = angle.AppendSegment();
    segment.Type.GoToID(NEdgeAngle::TYPE_DYNAMIC);
    segment.Modifier.SetValue(Degrees(12.0));
    segment.StartAngleMin.SetValue(Degrees(10));
    segment.StartAngleMax.SetValue(Degrees(20));
    segment.EndAngleMax.SetValue(Degrees(30));
    segment.EndAngleMin.SetValue(Degrees(40));

    {
        const NEdgeAngleSegment copy = angle[0];
        EXPECT_EQ(copy.GetGroup().GetName(), "Segment0");
        EXPECT_EQ(copy.Type.GetId(), NEdgeAngle::TYPE_DYNAMIC);
        EXPECT_NEAR(copy.EndAngleMin.GetValue(), Degrees(40), 1e-12);
        EXPECT_NEAR(copy.Modifier.GetValue(), Degrees(12), 1e-12);
    }
    EXPECT_EQ(angle.GetGroup().mGroups.size(), 1u);
    EXPECT_EQ(ThrownKey([&] { angle[1]; }), "ERR_EDGE_ANGLE_OUT_OF_RANGE");
    EXPECT_EQ(ThrownKey([&] { angle[-1]; }), "ERR_EDGE_ANGLE_OUT_OF_RANGE");
}
