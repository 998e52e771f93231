/*
 * Saves a filled tray as XML, reads it into another tray and compares the two, then tries files
 * that are damaged or lack a group. FillJob sets up the job with the help of AddSegment and
 * AddFeature, SaveToXml and ReadFromXml carry it through a file, and ExpectSameTree walks both
 * setup trees side by side. The file names are relative to the working directory, and every test
 * declares its ScratchDir before its trays, so it outlives them.
 */
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using NJob::NDrillFeature;
using NJob::NEdgeStyle;
using NJob::NLens;

namespace {

// Equal value for value: the same tree, and every parameter with the same state and,
// where it holds a valid value, the same value (doubles within their text's precision).
void ExpectSameTree(const NSetupGroup& expected, const NSetupGroup& actual, const std::string& path)
{
    // The loops below index both trees with the sizes of the expected one, so differing names must
    // stop the walk here. An ASSERT leaves just this call: the callers go on with the neighbouring
    // groups.
    ASSERT_EQ(JobTest::ParamNames(expected), JobTest::ParamNames(actual)) << path;
    ASSERT_EQ(JobTest::GroupNames(expected), JobTest::GroupNames(actual)) << path;
    for (size_t i = 0; i < expected.mParams.size(); ++i) {
        const NParam& a = *expected.mParams[i];
        const NParam& b = *actual.mParams[i];
        const std::string where = path + a.GetName();
        EXPECT_EQ(a.IsValid(), b.IsValid()) << where;
        EXPECT_EQ(a.IsEmpty(), b.IsEmpty()) << where;
        // The states were compared above. An invalid or empty parameter has no value worth
        // comparing, so it ends here.
        if (!a.IsValid() || a.IsEmpty()) {
            continue;
        }
        const auto* da = dynamic_cast<const NDoubleParam*>(&a);
        const auto* db = dynamic_cast<const NDoubleParam*>(&b);
        // Doubles pass through decimal text and may lose their last digits, hence the tolerance of
        // 1e-5. Everything else must give the same text.
        if (da != nullptr && db != nullptr) {
            EXPECT_NEAR(da->GetValue(), db->GetValue(), 1e-5) << where;
        } else {
            EXPECT_EQ(a.ToString(), b.ToString()) << where;
        }
    }
    for (size_t i = 0; i < expected.mGroups.size(); ++i) {
        // The path grows with the depth, from "/" to "/Frame/" to "/Frame/RightEye/", so a failure
        // names the exact parameter.
        ExpectSameTree(*expected.mGroups[i], *actual.mGroups[i], path + expected.mGroups[i]->GetName() + "/");
    }
}

// The segment is filled completely before it is inserted, so the edge style receives it with its
// final type and angles.
void AddSegment(NJob::NEye& eye, int type, double start, double end)
{
    NJob::NEdgeStyleSegment segment("", nullptr);
    segment.Type.GoToID(type);
    segment.StartAngle.SetValue(start);
    segment.EndAngle.SetValue(end);
    eye.mEdgeStyle.InsertSegment(0, segment);
}

// Callers vary the type, the coordinate system and the two points. Side, diameter and depth are
// the same for every feature made here.
void AddFeature(NJob::NEye& eye, int type, int system, double x1, double y1, double x2, double y2)
{
    NDrillFeature feature("", nullptr);
    feature.Type.GoToID(type);
    feature.CoordSystem.GoToID(system);
    feature.Side.GoToID(NDrillFeature::NASAL);
    feature.StartX.SetValue(x1);
    feature.StartY.SetValue(y1);
    feature.EndX.SetValue(x2);
    feature.EndY.SetValue(y2);
    feature.Diameter.SetValue(2.2);
    feature.UIDepthType.GoToID(NDrillFeature::REMOVE);
    // The depth is given twice, as the UI entry and as Depth, and both get 1.2 so that the two
    // agree.
    feature.UIDepthEntry.SetValue(1.2);
    feature.Depth.SetValue(1.2);
    // The current count is the index behind the last feature, so features keep the order of the
    // calls: the right eye's hole becomes feature 0 and its slot feature 1, as the tests below
    // expect.
    eye.Drill.InsertFeature(static_cast<unsigned int>(eye.Drill.GetNumFeatures()), feature, true);
}

// A job as a lab host sends it: both sides traced, bevels, a groove, drills and side
// drills, lens data with resize amounts and a negative crib.
void FillJob(JobTest::AppTray& app)
{
    NJob::NTray& tray = app.tray;
    // The tool ids live in the selections beside the tray, not in the tray object. They still have
    // to travel through the file, which the round trip checks with this 31.
    app.rightTools.GetToolId(NLensToolSelection::DRILLING).SetValue(31);
    app.leftTools.GetToolId(NLensToolSelection::FINISHING).SetValue(8);
    tray.Number.SetValue("A-1027");
    tray.DO.SetValue("B");
    tray.Status.SetValue(12);
    tray.Frame.Manufacturer.SetValue("Acme");
    tray.Frame.Model.SetValue("Vista 52");
    tray.Frame.EyeSize.SetValue(52);
    tray.Frame.DBL.SetValue(18.0);
    tray.Frame.RightEye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    tray.Frame.LeftEye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_RIMLESS);

    NJob::NEye& right = tray.Frame.RightEye;
    NJob::NEye& left = tray.Frame.LeftEye;
    // The traces must be in place before the lens loop, because EdgeShape.UpdateFromFrame works
    // from the eye's trace. The square has 400 points and a first radius of 24.0, which the test
    // of unreadable files looks for.
    JobTest::TraceSquare(right.EdgeTrace, 24.0);
    JobTest::TraceCircle(left.EdgeTrace, 25.0);
    JobTest::TraceCircle(right.ShelfTrace, 22.0, 40);
    right.Groove.Width.SetValue(0.6);
    right.Groove.Depth.SetValue(0.5);
    right.Curve.SetValue(4.25);
    right.ReceivedFromHost.SetValue(true);
    AddSegment(right, NJob::NEdgeStyleSegment::SEGMENT_GROOVE, 0.0, 2.0);
    AddSegment(right, NJob::NEdgeStyleSegment::SEGMENT_BACK_SB, 2.5, 4.0);
    // A hole has one position, so its start and end are the same point. The slot and the rectangle
    // below have two different ones.
    AddFeature(right, NDrillFeature::HOLE, NDrillFeature::CENTER, 18.0, 2.0, 18.0, 2.0);
    AddFeature(right, NDrillFeature::SLOT, NDrillFeature::EDGE, 3.0, -2.0, 5.0, -2.5);
    AddFeature(left, NDrillFeature::RECT, NDrillFeature::BOX, 4.0, 1.0, 6.0, 3.0);
    NJob::NSideDrillFeature side("", nullptr);
    side.Type.GoToID(1);
    side.StartAngle.SetValue(0.4);
    side.EndAngle.SetValue(0.6);
    side.Diameter.SetValue(1.1);
    left.SideDrill.InsertFeature(side);

    for (NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        // The outline is fetched first, so that the BoxSize and CircSize set further down find a
        // shape to act on.
        lens->EdgeShape.UpdateFromFrame();
        lens->Manufacturer.SetValue("Lensco");
        lens->Type.SetValue(4);
        lens->Index.SetValue(1.6);
        lens->FrontCurve.BaseCurve.SetValue(5.25);
        lens->BackCurve.BaseCurve.SetValue(7.0);
        lens->BackCurve.CrossCurve.SetValue(9.0);
        lens->Thickness.SetValue(2.2);
        lens->Diameter.SetValue(70.0);
        // The crib acts on the diameter: raising it from -2.0 to -1.0 takes 1.0 off. That is why
        // the round trip reads the diameter from the filled tray and does not assume the 70.0 set
        // above.
        lens->Crib.SetValue(-2.0);
        lens->IPD.SetValue(31.5);
        lens->NPD.SetValue(29.5);
        lens->OCHT.SetValue(22.0);
        lens->FCOCIN.SetValue(2.5);
        lens->FBOCIN.SetValue(1.0);
        lens->ADD.SetValue(2.25);
        lens->BackSB.SetValue(true);
        lens->BackSBWidth.SetValue(0.4);
        lens->BoxSize.SetValue(1.5);
        lens->CircSize.SetValue(4.0);
        lens->BevelPosition.Type.GoToID(NJob::NBevel::POSITION_BACK);
        lens->BevelPosition.Modifier.SetValue(1.25);
        // The angles nest: the Min pair spans 0.1 to 1.1 and the Max pair lies inside it, from 0.2
        // to 1.0.
        NJob::NEdgeAngleSegment& angle = lens->GrooveAngle.AppendSegment();
        angle.StartAngleMin.SetValue(0.1);
        angle.StartAngleMax.SetValue(0.2);
        angle.EndAngleMax.SetValue(1.0);
        angle.EndAngleMin.SetValue(1.1);
        // Just the modifier is set, so this segment also carries untouched angles through the
        // file.
        lens->BevelPosition.EdgeAngle.AppendSegment().Modifier.SetValue(0.3);
    }
}

TEST(TrayXml, WholeJobComesBackValueForValue)
{
    ZandorTest::ScratchDir scratch;
    JobTest::AppTray written;
    FillJob(written);
    const double diameter = written.tray.RightLens.Diameter.GetValue();
    // Without a written file the rest would prove nothing, so a failed save ends the test.
    ASSERT_TRUE(written.tray.SaveToXml("job.xml"));

    JobTest::AppTray read;
    read.tray.ReadFromXml("job.xml");
    ExpectSameTree(written.tray.GetSetupFile(), read.tray.GetSetupFile(), "/");

    // Derived values are read as stored, not derived a second time.
    EXPECT_DOUBLE_EQ(read.tray.RightLens.Diameter.GetValue(), diameter);
    // Compared with the written tray and not with the 1.5 from FillJob, because CircSize was set
    // after BoxSize and may have moved it.
    EXPECT_NEAR(read.tray.RightLens.BoxSize.GetValue(), written.tray.RightLens.BoxSize.GetValue(), 1e-6);
    EXPECT_EQ(read.tray.Frame.RightEye.Drill.GetNumFeatures(), 2);
    EXPECT_EQ(read.tray.Frame.RightEye.mEdgeStyle.GetNumSegments(), 2);
    EXPECT_EQ(read.tray.LeftLens.GrooveAngle.GetNumSegments(), 1);
    // The last coordinate system is state kept beside the parameters, so the tree comparison
    // doesn't cover it.
    EXPECT_EQ(read.tray.Frame.RightEye.Drill.GetFeature(1)->GetLastCoordSystem(), NDrillFeature::EDGE);
    EXPECT_EQ(read.rightTools.GetToolId(NLensToolSelection::DRILLING).GetValue(), 31);
    EXPECT_FALSE(read.tray.RightLens.DownloadingFromJob.GetValue());
    EXPECT_TRUE(read.tray.RightLens.GrooveAngle.Type.IsVisible());

    // The tray keeps reacting after the read.
    read.tray.RightLens.Crib.SetValue(-1.0);
    // From -2.0 to -1.0 the diameter drops by exactly 1.0, which shows that the crib handler works
    // again and starts from the crib that was read.
    EXPECT_DOUBLE_EQ(read.tray.RightLens.Diameter.GetValue(), diameter - 1.0);
}

// Reading into a tray that still holds another job: the values read must not resize
// that job's outlines, nor an outline that is not read yet.
TEST(TrayXml, ReadingIntoAFilledTrayGivesTheStoredJob)
{
    ZandorTest::ScratchDir scratch;
    JobTest::AppTray written;
    FillJob(written);
    ASSERT_TRUE(written.tray.SaveToXml("job.xml"));

    JobTest::AppTray read;
    FillJob(read);
    // The second job is made to differ where leftovers would show: another outline and other
    // resize amounts, with CircSize zeroed before BoxSize becomes 3.0.
    JobTest::TraceCircle(read.tray.Frame.RightEye.EdgeTrace, 30.0, 100);
    read.tray.RightLens.EdgeShape.UpdateFromFrame();
    read.tray.RightLens.CircSize.SetValue(0.0);
    read.tray.RightLens.BoxSize.SetValue(3.0);
    read.tray.ReadFromXml("job.xml");
    ExpectSameTree(written.tray.GetSetupFile(), read.tray.GetSetupFile(), "/");
}

TEST(TrayXml, SafetyBevelWidthOfAnOptionThatIsOffIsWrittenAsZero)
{
    ZandorTest::ScratchDir scratch;
    JobTest::AppTray app;
    app.tray.RightLens.BackSB.SetValue(false);
    app.tray.RightLens.BackSBWidth.SetValue(0.8);
    app.tray.RightLens.FrontSB.SetValue(true);
    app.tray.RightLens.FrontSBWidth.SetValue(0.5);
    ASSERT_TRUE(app.tray.SaveToXml("job.xml"));
    // Saving writes the zero to the file alone; the 0.8 stays in memory, ready for when the option
    // is switched on again.
    EXPECT_DOUBLE_EQ(app.tray.RightLens.BackSBWidth.GetValue(), 0.8);

    JobTest::AppTray read;
    read.tray.ReadFromXml("job.xml");
    EXPECT_DOUBLE_EQ(read.tray.RightLens.BackSBWidth.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(read.tray.RightLens.FrontSBWidth.GetValue(), 0.5);
    // Nothing sets LMATTYPE in this test, so its unset value of -1 must survive the file too.
    EXPECT_EQ(read.tray.RightLens.LMATTYPE.GetValue(), -1);
}

// A file that is not a tray must not rebuild the job's outlines and features empty.
TEST(TrayXml, UnreadableFileLeavesTheJob)
{
    ZandorTest::ScratchDir scratch;
    // Three kinds of failure: no content, text that doesn't parse, and well-formed XML with a
    // different root element.
    const char* contents[] = {"", "not xml at all <<<", "<?xml version=\"1.0\"?><other/>"};
    for (const char* text : contents) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the read. Opening it also truncates the file left by the previous round.
        std::ofstream("bad.xml") << text;
        JobTest::AppTray app;
        FillJob(app);
        EXPECT_EQ(JobTest::ThrownKey([&] { app.tray.ReadFromXml("bad.xml"); }), "ERR_TRAY_FILE_INVALID") << text;
        // The outline and both drill features from FillJob must still be there, so the file has to
        // be rejected before anything is cleared.
        EXPECT_EQ(app.tray.Frame.RightEye.EdgeTrace.GetNumPoints(), 400);
        EXPECT_DOUBLE_EQ(app.tray.Frame.RightEye.EdgeTrace[0].R.GetValue(), 24.0);
        EXPECT_EQ(app.tray.Frame.RightEye.Drill.GetNumFeatures(), 2);
    }
}

// Counts with holes behind them: the missing groups keep their defaults, the rest is read.
TEST(TrayXml, MissingFeatureGroupsKeepTheirDefaults)
{
    ZandorTest::ScratchDir scratch;
    JobTest::AppTray written;
    FillJob(written);
    ASSERT_TRUE(written.tray.SaveToXml("job.xml"));
    std::stringstream text;
    text << std::ifstream("job.xml").rdbuf();
    std::string xml = text.str();
    // The first match belongs to the right eye's Drill, because RightEye comes before LeftEye and
    // Drill before SideDrill in the tree. The stored count remains 2.
    const size_t start = xml.find("<Feature0>");
    const size_t end = xml.find("</Feature0>");
    ASSERT_NE(start, std::string::npos);
    // The end position points at the start of the closing tag, so its 11 characters are added:
    // with start 100 and end 500, 411 characters go.
    xml.erase(start, end + std::string("</Feature0>").size() - start);
    std::ofstream("holes.xml") << xml;

    JobTest::AppTray read;
    read.tray.ReadFromXml("holes.xml");
    NJob::NDrill& drill = read.tray.Frame.RightEye.Drill;
    // The checks below index features 0 and 1, so a wrong count must stop the test first.
    ASSERT_EQ(drill.GetNumFeatures(), 2);
    EXPECT_EQ(drill.GetFeature(0)->Type.GetId(), NDrillFeature::TYPE_NONE);
    // The slot must stay at index 1 and not slide into the gap left by feature 0.
    EXPECT_EQ(drill.GetFeature(1)->Type.GetId(), NDrillFeature::SLOT);
    EXPECT_DOUBLE_EQ(drill.GetFeature(1)->EndY.GetValue(), -2.5);
}

} // namespace
