/*
 * Checks that the shape data of a tray survives being written to XML and read back, and that
 * damaged files are handled in a defined way. Side joins an eye group and a lens group under one
 * tray, and the shape objects register in those groups, so one read or write of the tray reaches
 * them. Reading needs two passes with storage allocation between them, because points and segments
 * can be filled only after their counts are known. The later tests feed hand-written files through
 * the same structure.
 */
#include "JobTestSupport.h"

#include "job/NBevel.h"
#include "job/NEdgeStyle.h"
#include "job/NLensCurve.h"
#include "job/NShape.h"
#include "params/NSetupFile.h"
#include "params/NXmlSetupParser.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

using JobTest::ThrownKey;
using NJob::NEdgeStyle;
using NJob::NShape;

namespace {

// One side of a tray as the job stores it: an eye with its edge style and traced
// outline, a lens with a curve and a bevel whose edge angle has segments.
struct Side {
    // The two groups are created without a parent and are hooked onto the tray here. Without this
    // step a read or write that starts at the tray would not find them.
    Side()
    {
        tray.mGroups.push_back(&eye);
        tray.mGroups.push_back(&lens);
    }
    // The first pass fills the counts, storage follows them, the second pass fills
    // the points and segments.
    void Read(const std::string& path)
    {
        tray.Read(path);
        trace.AllocateStorage();
        style.AllocateStorage();
        bevel.EdgeAngle.AllocateStorage();
        tray.Read(path);
        // Has to come after the second pass, since the outline's derived values depend on points
        // that are filled by then.
        trace.Recalculate(true);
    }

    // The order of these members matters: eye and lens must exist before the style, trace, curve
    // and bevel that take their addresses, and C++ destroys members in reverse order, so the
    // groups also outlive them.
    NSetupFile tray{""};
    NSetupGroup eye{"RightEye"};
    NEdgeStyle style{&eye};
    NShape trace{"EdgeTrace", &eye};
    NSetupGroup lens{"RightLens"};
    NJob::NLensCurve front{true, "FrontCurve", &lens};
    NJob::NBevel bevel{"BevelPosition", &lens};
};

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of this statement, so the text is complete on disk
    // before a reader opens the file. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(JobXml, ShapeGroupReadsBackThroughTheTwoPassRead)
{
    ZandorTest::ScratchDir scratch;
    Side stored;
    JobTest::TraceSquare(stored.trace, 10.0);
    for (int i = 0; i < 400; i += 40) {
        stored.trace[i].Z.SetValue(i / 100.0);
    }
    stored.style.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    // Setting the count builds the segments, so it must come before segment 1 is touched. Segment
    // 0 keeps its unset values on purpose, and the reading side is later expected to show its
    // start angle as invalid.
    stored.style.NumSegments.SetValue(2);
    stored.style.GetSegment(1).Type.GoToID(NJob::NEdgeStyleSegment::SEGMENT_BACK_SB);
    stored.style.GetSegment(1).StartAngle.SetValue(0.5);
    stored.style.GetSegment(1).EndAngle.SetValue(2.0);
    stored.front.BaseCurve.SetValue(5.3);
    stored.bevel.Type.GoToID(NJob::NBevel::POSITION_BACK);
    stored.bevel.Modifier.SetValue(1.25);
    NJob::NEdgeAngleSegment& angle = stored.bevel.EdgeAngle.AppendSegment();
    angle.StartAngleMin.SetValue(0.1);
    angle.StartAngleMax.SetValue(0.2);
    angle.EndAngleMax.SetValue(0.3);
    angle.EndAngleMin.SetValue(0.4);
    NXmlSetupParser writer;
    ASSERT_TRUE(writer.Write("job.xml", &stored.tray));

    // A second, untouched Side takes the data, so whatever it holds beyond its defaults must have
    // come from the file.
    Side read;
    read.Read("job.xml");

    ASSERT_EQ(read.trace.GetNumPoints(), 400);
    EXPECT_EQ(read.trace.GetGroup().mGroups[399]->GetName(), "Point399");
    for (int i = 0; i < 400; i += 13) {
        EXPECT_NEAR(read.trace[i].X.GetValue(), stored.trace[i].X.GetValue(), 1e-5) << i;
        EXPECT_NEAR(read.trace[i].Y.GetValue(), stored.trace[i].Y.GetValue(), 1e-5) << i;
        EXPECT_NEAR(read.trace[i].R.GetValue(), stored.trace[i].R.GetValue(), 1e-5) << i;
        EXPECT_NEAR(read.trace[i].Z.GetValue(), stored.trace[i].Z.GetValue(), 1e-6) << i;
    }
    // The traced square reaches 10 to either side of the centre, which makes it 20 wide and gives
    // a circumference of 4 * 20 = 80.
    EXPECT_NEAR(read.trace.A.GetValue(), 20.0, 1e-5);
    EXPECT_NEAR(read.trace.C.GetValue(), 80.0, 1e-4);
    EXPECT_TRUE(read.trace.IsEvenlySpaced());

    EXPECT_EQ(read.style.Type.GetId(), NEdgeStyle::EDGE_GROOVE);
    ASSERT_EQ(read.style.GetNumSegments(), 2);
    EXPECT_EQ(read.style[1].Type.GetId(), NJob::NEdgeStyleSegment::SEGMENT_BACK_SB);
    // Angles are held in radians but stored in degrees, so 2.0 travels as roughly 114.59 and is
    // converted back. That is why a small tolerance is used instead of an exact comparison.
    EXPECT_NEAR(read.style[1].EndAngle.GetValue(), 2.0, 1e-9);
    EXPECT_FALSE(read.style[0].StartAngle.IsValid());

    EXPECT_DOUBLE_EQ(read.front.BaseCurve.GetValue(), 5.3);
    // The cross curve was never set before writing. It must come back invalid and not as a valid
    // zero, because the two mean different things when the power is computed.
    EXPECT_FALSE(read.front.CrossCurve.IsValid());
    EXPECT_EQ(read.bevel.Type.GetId(), NJob::NBevel::POSITION_BACK);
    EXPECT_DOUBLE_EQ(read.bevel.Modifier.GetValue(), 1.25);
    ASSERT_EQ(read.bevel.EdgeAngle.GetNumSegments(), 1);
    EXPECT_NEAR(read.bevel.EdgeAngle[0].EndAngleMin.GetValue(), 0.4, 1e-9);
}

TEST(JobXml, MalformedStoredOutlinesReadAsFarAsTheyGo)
{
    ZandorTest::ScratchDir scratch;
    struct Case {
        const char* name;
        const char* trace;
        int points;
    };
    // A row holds the inside of the EdgeTrace element and the number of points expected after
    // reading. An unreadable or negative count gives an empty outline instead of an error. The
    // last row announces two points but holds data for Point0 alone, and the count decides.
    const Case cases[] = {
        {"count not a number", "<NumPoints valid=\"yes\" empty=\"no\">?</NumPoints>", 0},
        {"negative count", "<NumPoints valid=\"yes\" empty=\"no\">-3</NumPoints>", 0},
        {"count without points",
         "<NumPoints valid=\"yes\" empty=\"no\">2</NumPoints><Point0><R valid=\"yes\" empty=\"no\">7.5</R></Point0>", 2},
    };
    for (const Case& c : cases) {
        WriteFile("bad.xml", std::string("<?xml version=\"1.0\"?>\n<root><RightEye><EdgeTrace>") + c.trace +
                                 "</EdgeTrace></RightEye></root>");
        Side read;
        read.Read("bad.xml");
        ASSERT_EQ(read.trace.GetNumPoints(), c.points) << c.name;
        if (c.points == 2) {
            EXPECT_DOUBLE_EQ(read.trace[0].R.GetValue(), 7.5);
            // A point the file does not hold stays at its invalid default.
            EXPECT_FALSE(read.trace[1].R.IsValid());
            EXPECT_EQ(ThrownKey([&] { read.trace[1].GetChecks().Validate(4); }), "ERR_R_INVALID");
        }
        // This also runs for the two empty outlines, where the circumference must not turn into
        // NaN or infinity although there are no points to add up.
        EXPECT_TRUE(std::isfinite(read.trace.C.GetValue())) << c.name;
    }
}

TEST(JobXml, InconsistentStoredSegmentIsReportedByItsCheck)
{
    ZandorTest::ScratchDir scratch;
    // The start angle of 90 degrees lies beyond the end angle of 45, which the segment check
    // refuses.
    WriteFile("bad.xml", "<?xml version=\"1.0\"?>\n<root><RightEye><EdgeStyle>"
                         "<NumSegments valid=\"yes\" empty=\"no\">1</NumSegments><Segment0>"
                         "<StartAngle valid=\"yes\" empty=\"no\">90</StartAngle>"
                         "<EndAngle valid=\"yes\" empty=\"no\">45</EndAngle>"
                         "</Segment0></EdgeStyle></RightEye></root>");
    Side read;

    // The stored count builds the segment at once, so already the first pass reaches it.
    EXPECT_EQ(ThrownKey([&] { read.tray.Read("bad.xml"); }), "ERR_EDGE_STYLE_ANGLE_ERROR");

    // The exception does not undo the reading: the segment still exists with its stored end angle,
    // and calling the check directly reports the same key.
    ASSERT_EQ(read.style.GetNumSegments(), 1);
    EXPECT_NEAR(read.style.GetSegment(0).EndAngle.GetDegrees(), 45.0, 1e-9);
    EXPECT_EQ(ThrownKey([&] { read.style.CheckSegments(); }), "ERR_EDGE_STYLE_ANGLE_ERROR");
}
