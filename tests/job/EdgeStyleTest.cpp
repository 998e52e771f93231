/*
 * Checks NEdgeStyle, the edge type of an eye with its list of angular segments. Setting the count
 * rebuilds the list with default segments, while InsertSegment adds a filled one and raises the
 * count itself. Indexing with brackets gives a detached copy, and GetSegment gives the stored
 * segment for changing. Angle setters throw on a bad pair but keep the value, which the copy test
 * uses to prepare a source that cannot be copied.
 */
#include "JobTestSupport.h"

#include "job/NEdgeStyle.h"
#include "params/NSetupGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using JobTest::PI;
using JobTest::ThrownKey;
using JobTest::TWO_PI;
using NJob::NEdgeStyle;
using NJob::NEdgeStyleSegment;

namespace {

// The style registers its group in the eye's, so eye has to be built before it.
struct EdgeStyleFixture : testing::Test {
    NSetupGroup eye{"RightEye"};
    NEdgeStyle style{&eye};
};

} // namespace

// The type carries two texts, "Metal" as its label and "Frame" for display. The first and last of
// the six entries stay in the list but are hidden, so they can still be selected by ID.
TEST_F(EdgeStyleFixture, StartsOnMetalWithoutSegments)
{
    ASSERT_EQ(eye.mGroups.size(), 1u);
    EXPECT_EQ(eye.mGroups[0]->GetName(), "EdgeStyle");
    EXPECT_EQ(style.Type.GetId(), NEdgeStyle::EDGE_METAL);
    EXPECT_EQ(style.Type.GetLabel(), "Metal");
    EXPECT_EQ(style.Type.GetUILabel(), "Frame");
    EXPECT_EQ(style.Type.GetItemCount(), 6);
    EXPECT_FALSE(style.Type.GetListItem(0)->mVisible);
    EXPECT_TRUE(style.Type.GetListItem(4)->mVisible);
    EXPECT_FALSE(style.Type.GetListItem(5)->mVisible);
    EXPECT_EQ(style.Type.GetListItem(5)->mLabel, "Custom");
    EXPECT_EQ(style.GetNumSegments(), 0);
    ASSERT_EQ(style.GetChecks().Size(), 1);
    EXPECT_EQ(style.GetChecks().GetEntries()[0].mFlags, 5u);
}

// Default segments have no valid angles, so they pass no angle check until both are set; a count
// of 0 empties the group as well.
TEST_F(EdgeStyleFixture, CountRebuildsDefaultSegments)
{
    style.NumSegments.SetValue(3);

    ASSERT_EQ(style.GetNumSegments(), 3);
    EXPECT_EQ(JobTest::GroupNames(style.GetGroup()), (std::vector<std::string>{"Segment0", "Segment1", "Segment2"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(style[i].Type.GetId(), NEdgeStyleSegment::SEGMENT_UNKNOWN);
        EXPECT_FALSE(style[i].StartAngle.IsValid());
        EXPECT_FALSE(style[i].EndAngle.IsValid());
    }

    style.NumSegments.SetValue(0);
    EXPECT_EQ(style.GetNumSegments(), 0);
    EXPECT_TRUE(style.GetGroup().mGroups.empty());
}

// The count rises to 2 without notifying its observers. Setting it through SetValue would rebuild
// default segments, as the test above shows, and the inserted angles would be lost.
TEST_F(EdgeStyleFixture, InsertionAppendsRenamesAndCountsWithoutRebuilding)
{
    NEdgeStyleSegment source("", nullptr);
    source.Type.GoToID(NEdgeStyleSegment::SEGMENT_FRONT_SB);
    source.StartAngle.SetValue(0.5);
    source.EndAngle.SetValue(1.5);
    JobTest::Counter widget;
    style.NumSegments.AddObserver(&widget);

    style.InsertSegment(0, source);
    style.InsertSegment(0, source);

    ASSERT_EQ(style.GetNumSegments(), 2);
    EXPECT_EQ(style.NumSegments.GetValue(), 2);
    EXPECT_TRUE(style.NumSegments.mSet);
    EXPECT_EQ(widget.Count(), 0);
    EXPECT_EQ(JobTest::GroupNames(style.GetGroup()), (std::vector<std::string>{"Segment0", "Segment1"}));
    EXPECT_EQ(style[1].Type.GetId(), NEdgeStyleSegment::SEGMENT_FRONT_SB);
    EXPECT_DOUBLE_EQ(style[1].EndAngle.GetValue(), 1.5);
}

TEST_F(EdgeStyleFixture, IndexOutsideTheListThrowsAndCopiesAreDetached)
{
    style.NumSegments.SetValue(2);
    EXPECT_EQ(ThrownKey([&] { style[-1]; }), "ERR_EDGE_STYLE_OUT_OF_RANGE");
    EXPECT_EQ(ThrownKey([&] { style[2]; }), "ERR_EDGE_STYLE_OUT_OF_RANGE");
    EXPECT_EQ(ThrownKey([&] { style.GetSegment(2); }), "ERR_EDGE_STYLE_OUT_OF_RANGE");

    {
        // Changing the copy must leave the stored segment unset, and ending its scope must not
        // take "Segment0" out of the style's group.
        NEdgeStyleSegment copy = style[0];
        copy.StartAngle.SetValue(1.0);
        EXPECT_EQ(copy.GetGroup().GetName(), "Segment0");
    }
    EXPECT_FALSE(style[0].StartAngle.IsValid());
    EXPECT_EQ(style.GetGroup().mGroups.size(), 2u);
}

// The first setter has no partner to be judged against, so only the second can throw. A span of
// two pi is refused, while 6.28, just under 6.2832, passes.
TEST_F(EdgeStyleFixture, AngleChecksRaiseFromTheSetter)
{
    struct Case {
        const char* name;
        double start;
        double end;
        const char* key;
    };
    const Case cases[] = {
        {"end before start", 1.0, 0.5, "ERR_EDGE_STYLE_ANGLE_ERROR"},
        {"a full turn", 0.0, TWO_PI, "ERR_EDGE_STYLE_RANGE_ERROR"},
        {"just below a turn", 0.0, 6.28, ""},
        {"ordinary", 0.2, 1.0, ""},
    };
    for (const Case& c : cases) {
        // From the second row on the count is 1 already, yet this must still give a fresh segment.
        // With the old one, the third row would set its start of 0 against the end of two pi left
        // by the second row and throw too early.
        style.NumSegments.SetValue(1);
        NEdgeStyleSegment& segment = style.GetSegment(0);
        EXPECT_EQ(ThrownKey([&] { segment.StartAngle.SetValue(c.start); }), "") << c.name;
        EXPECT_EQ(ThrownKey([&] { segment.EndAngle.SetValue(c.end); }), c.key) << c.name;
        // The values stay as set.
        EXPECT_DOUBLE_EQ(segment.EndAngle.GetValue(), c.end) << c.name;
    }
}

// Mirroring turns (start, end) into (pi - end, pi - start), so 0.2 to 1.0 becomes 2.142 to 2.942.
// Neither order of setting would do for all rows: a new start of 2.142 passes the old end of 1.0,
// and for 2.0 to 2.5 a new end of 1.142 falls below the old start. Only the finished pair may be
// judged.
TEST_F(EdgeStyleFixture, FlipMirrorsAndJudgesOnlyTheMirroredPair)
{
    struct Case {
        double start;
        double end;
    };
    for (const Case c : {Case{2.0, 2.5}, Case{0.2, 1.0}, Case{-1.0, 3.0}}) {
        NEdgeStyleSegment segment("", nullptr);
        segment.StartAngle.SetValue(c.start);
        segment.EndAngle.SetValue(c.end);
        EXPECT_NO_THROW(segment.FlipSegment());
        EXPECT_NEAR(segment.StartAngle.GetValue(), PI - c.end, 1e-12);
        EXPECT_NEAR(segment.EndAngle.GetValue(), PI - c.start, 1e-12);
    }
}

TEST_F(EdgeStyleFixture, StorageFollowsTheStoredCount)
{
    // Written past SetValue, which would build the segments itself and leave AllocateStorage
    // nothing to show.
    style.NumSegments.mValue = 2;
    style.AllocateStorage();
    ASSERT_EQ(style.GetNumSegments(), 2);
    EXPECT_EQ(JobTest::GroupNames(style.GetGroup()), (std::vector<std::string>{"Segment0", "Segment1"}));
}

TEST_F(EdgeStyleFixture, CopyIsAllOrNothing)
{
    NSetupGroup otherEye("LeftEye");
    NEdgeStyle source(&otherEye);
    source.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    source.NumSegments.SetValue(3);
    for (int i = 0; i < 3; ++i) {
        source.GetSegment(i).StartAngle.SetValue(i);
        source.GetSegment(i).EndAngle.SetValue(i + 0.5);
    }
    style.NumSegments.SetValue(1);

    style = source;

    ASSERT_EQ(style.GetNumSegments(), 3);
    EXPECT_EQ(style.Type.GetId(), NEdgeStyle::EDGE_GROOVE);
    EXPECT_EQ(JobTest::GroupNames(style.GetGroup()), (std::vector<std::string>{"Segment0", "Segment1", "Segment2"}));
    EXPECT_DOUBLE_EQ(style[2].EndAngle.GetValue(), 2.5);

    // A rejected setter keeps its value, so a source segment can hold an inconsistent
    // pair; copying it fails before anything here has changed.
    EXPECT_EQ(ThrownKey([&] { source.GetSegment(1).EndAngle.SetValue(0.1); }), "ERR_EDGE_STYLE_ANGLE_ERROR");
    // Changed after the source has become bad, so that a copy stopped halfway would show in the
    // type. The bad pair, 1 to 0.1, sits in the middle segment for the same reason.
    source.Type.GoToID(NEdgeStyle::EDGE_PLASTIC);

    EXPECT_EQ(ThrownKey([&] { style = source; }), "ERR_EDGE_STYLE_ANGLE_ERROR");

    EXPECT_EQ(style.GetNumSegments(), 3);
    EXPECT_EQ(style.Type.GetId(), NEdgeStyle::EDGE_GROOVE);
    EXPECT_DOUBLE_EQ(style[1].EndAngle.GetValue(), 1.5);
}
