/*
 * Checks the rules that tie the fields of a tray together across frame, eyes, lenses and tool
 * lists. The tests set one field and read others, because the rules run from within SetValue. Many
 * first trace an eye and copy it to its lens, since decentration and resizing are worked out from
 * that shape. A resize reaches the measured box and circumference once Recalculate is called. The
 * last tests cover clearing the tray and a failed file read.
 */
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using NJob::NDrillFeature;
using NJob::NEdgeStyle;
using NJob::NLens;

namespace {

// Holds a fresh tray for each test. The references point into app, so app must stay declared
// before them.
class TrayRulesTest : public ::testing::Test {
protected:
    // The right eye traced as a 50 x 30 rectangle, copied to its lens.
    void TraceRight()
    {
        JobTest::Polygon(tray.Frame.RightEye.EdgeTrace, {{25.0, -15.0}, {25.0, 15.0}, {-25.0, 15.0}, {-25.0, -15.0}});
        tray.RightLens.EdgeShape.UpdateFromFrame();
    }

    JobTest::AppTray app;
    NJob::NTray& tray = app.tray;
    NLens& right = tray.RightLens;
    NLens& left = tray.LeftLens;
};

TEST_F(TrayRulesTest, HeightsGiveTheVerticalDecentration)
{
    TraceRight();
    right.FCOCUP.SetValue(1.0);
    // Heights of 0 and 90 are not applied, and the decentration keeps its earlier value.
    right.OCHT.SetValue(0.0);
    right.OCHT.SetValue(90.0);
    EXPECT_DOUBLE_EQ(right.FCOCUP.GetValue(), 1.0);
    // Decentration is the height less half the box height: 24 - 30 / 2 = 9. The segment height
    // below follows the same sum, 20 - 15 = 5, and replaces the earlier result.
    right.OCHT.SetValue(24.0);
    EXPECT_DOUBLE_EQ(right.FCOCUP.GetValue(), 9.0);
    right.SEGHT.SetValue(20.0);
    EXPECT_DOUBLE_EQ(right.FCOCUP.GetValue(), 5.0);
}

TEST_F(TrayRulesTest, BridgeAndPDGiveTheHorizontalDecentration)
{
    TraceRight();
    right.PD.SetValue(31.0);
    left.FCOCIN.SetValue(1.5);
    tray.Frame.DBL.SetValue(18.0);
    // Half of box width plus bridge, less the PD: (50 + 18) / 2 - 31 = 3. The left lens has no PD
    // yet, so its entered 1.5 survives.
    EXPECT_DOUBLE_EQ(right.FCOCIN.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(left.FCOCIN.GetValue(), 1.5);
    right.FCOCIN.SetValue(0.0);
    // A PD entered on the left works out the right side again too, which overwrites the 0 just set
    // there.
    left.PD.SetValue(30.0);
    EXPECT_DOUBLE_EQ(right.FCOCIN.GetValue(), 3.0);
}

TEST_F(TrayRulesTest, JobResizeByBoxThenByCircumference)
{
    TraceRight();
    right.BoxSize.SetValue(2.0);
    right.EdgeShape.Recalculate();
    // The shape is scaled as a whole: 52 / 50 = 1.04, so the circumference of 160 grows by 6.4 and
    // the matching size field is filled in.
    EXPECT_NEAR(right.EdgeShape.A.GetValue(), 52.0, 1e-9);
    EXPECT_NEAR(right.CircSize.GetValue(), 160.0 * 0.04, 1e-9);

    right.CircSize.SetValue(10.0);
    right.EdgeShape.Recalculate();
    // Sizes count from the traced shape, not from the last resize: 160 + 10 = 170, although the
    // box step had already reached 166.4. The box size is then rewritten to match.
    EXPECT_NEAR(right.EdgeShape.C.GetValue(), 170.0, 0.01);
    EXPECT_NEAR(right.BoxSize.GetValue(), right.EdgeShape.A.GetValue() - 50.0, 1e-9);
}

TEST_F(TrayRulesTest, ReceivedJobDoesNotResize)
{
    TraceRight();
    // The flag has to be set before the size arrives; while it is on, a size is stored without
    // scaling the shape or filling in its counterpart.
    right.DownloadingFromJob.SetValue(true);
    right.BoxSize.SetValue(2.0);
    right.EdgeShape.Recalculate();
    EXPECT_NEAR(right.EdgeShape.A.GetValue(), 50.0, 1e-9);
    EXPECT_DOUBLE_EQ(right.CircSize.GetValue(), 0.0);
}

TEST_F(TrayRulesTest, UserResizeFollowsTheSizingMethod)
{
    TraceRight();
    // The method is chosen before the size is entered, as it decides which user size drives the
    // shape and which one is derived.
    tray.SizingMethod.GoToID(NJob::SIZING_CIRCUMFERENCE);
    right.UserCircSize.SetValue(8.0);
    right.EdgeShape.Recalculate();
    EXPECT_NEAR(right.EdgeShape.C.GetValue(), 168.0, 0.01);
    EXPECT_NEAR(right.UserBoxSize.GetValue(), right.EdgeShape.A.GetValue() - 50.0, 1e-9);

    tray.SizingMethod.GoToID(NJob::SIZING_BOX);
    right.UserBoxSize.SetValue(1.0);
    right.EdgeShape.Recalculate();
    EXPECT_NEAR(right.EdgeShape.A.GetValue(), 51.0, 1e-9);
    // The traced shape is the base again: 51 / 50 = 1.02, and 160 * 0.02 = 3.2, whatever the
    // earlier 8 mm did.
    EXPECT_NEAR(right.UserCircSize.GetValue(), 3.2, 1e-9);
}

TEST_F(TrayRulesTest, InvalidPointStopsTheResize)
{
    TraceRight();
    right.EdgeShape[1].Z.SetValue(80.0);
    // The bad point raises its error out of SetValue before the shape or the other size is
    // touched, so no half-finished resize remains.
    EXPECT_EQ(JobTest::ThrownKey([&] { right.BoxSize.SetValue(2.0); }), "ERR_Z_INVALID");
    EXPECT_DOUBLE_EQ(right.CircSize.GetValue(), 0.0);
    right.EdgeShape.Recalculate();
    EXPECT_NEAR(right.EdgeShape.A.GetValue(), 50.0, 1e-9);
}

TEST_F(TrayRulesTest, EdgeTypeDecidesWhatIsRequired)
{
    NJob::NEye& eye = tray.Frame.RightEye;
    eye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    EXPECT_TRUE(eye.Groove.Width.mInvalidWhenCleared);
    EXPECT_TRUE(eye.Groove.Depth.mInvalidWhenCleared);
    EXPECT_TRUE(right.GrooveAngle.Type.IsVisible());

    right.BevelPosition.Curve.SetValue(40.0);
    eye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_RIMLESS);
    // Leaving the groove type lifts the requirement again; otherwise a rimless job would keep
    // asking for groove values it does not use.
    EXPECT_FALSE(eye.Groove.Width.mInvalidWhenCleared);
    EXPECT_TRUE(right.BevelPosition.Curve.IsValid());
    EXPECT_FALSE(right.BevelPosition.Type.IsVisible());
}

TEST_F(TrayRulesTest, EdgeTypeRefreshesTheToolLists)
{
    NListParam& drilling = app.rightTools.GetList(NLensToolSelection::DRILLING);
    drilling.AddItem("Drill 3", "", 3);
    // The test calls no refresh of its own; changing the edge type must bring the drilling list to
    // two entries and mark the edge as flat.
    tray.Frame.RightEye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_RIMLESS);
    EXPECT_EQ(drilling.GetItemCount(), 2);
    EXPECT_TRUE(app.rightTools.IsFlatEdge());
}

TEST_F(TrayRulesTest, StepBevelSwitchedOnAndOff)
{
    tray.JobDataReady.SetValue(true);
    NJob::NStepBevel& step = right.ShelfPostion;
    right.StepBevel.SetValue(true);
    EXPECT_EQ(step.Type.GetId(), 0);
    // Switching on makes the modifier required and leaves it invalid, so the job is incomplete
    // until a value is entered.
    EXPECT_FALSE(step.Modifier.IsValid());
    EXPECT_TRUE(step.Modifier.mInvalidWhenCleared);

    JobTest::TraceCircle(right.ShelfShape, 20.0);
    JobTest::TraceCircle(tray.Frame.RightEye.ShelfTrace, 20.0);
    right.StepBevel.SetValue(false);
    // Switching off discards the shelf of the lens and the trace of the eye, and lifts the
    // requirement on the modifier.
    EXPECT_EQ(right.ShelfShape.GetNumPoints(), 0);
    EXPECT_EQ(tray.Frame.RightEye.ShelfTrace.GetNumPoints(), 0);
    EXPECT_TRUE(step.Modifier.IsValid());
}

TEST_F(TrayRulesTest, SunClipAddsFeaturesAndAdjustsTheBox)
{
    TraceRight();
    JobTest::TraceCircle(tray.Frame.LeftEye.EdgeTrace, 25.0);
    left.EdgeShape.UpdateFromFrame();
    tray.Frame.Model.SetValue("Sun");
    tray.Frame.DBL.SetValue(18.0);
    // Setting this flag triggers the load, so model, bridge and shapes have to be in place first.
    // It falls back to false by itself, ready for the next request.
    tray.Frame.AttempToLoadChem.SetValue(true);

    EXPECT_FALSE(tray.Frame.AttempToLoadChem.GetValue());
    EXPECT_NEAR(right.UserBoxSize.GetValue(), 1.6, 1e-9);
    EXPECT_NEAR(left.UserBoxSize.GetValue(), 1.6, 1e-9);
    EXPECT_DOUBLE_EQ(right.ChemistrieClipBoxAdj.GetValue(), 1.6);
    // The helper's before and after boxes must differ by the same 1.6 that was added to the
    // lenses.
    EXPECT_DOUBLE_EQ(tray.Frame.mChemistrieHelper.GetBoxAfter() - tray.Frame.mChemistrieHelper.GetBoxBefore(), 1.6);
    ASSERT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 3);
    ASSERT_EQ(tray.Frame.LeftEye.Drill.GetNumFeatures(), 3);
    EXPECT_DOUBLE_EQ(tray.Frame.RightEye.Drill.GetFeature(0)->Diameter.GetValue(), 2.7);
    EXPECT_EQ(tray.Frame.RightEye.Drill.ChemBridgeSize.GetValue(), "33.00mm");
    EXPECT_EQ(tray.Frame.mDrillFeatureMgr.GetClipModel(), "Sun");
}

TEST_F(TrayRulesTest, ReaderAndOtherClips)
{
    tray.Frame.Model.SetValue("Reader");
    tray.Frame.AttempToLoadChem.SetValue(true);
    EXPECT_NEAR(right.ChemistrieClipBoxAdj.GetValue(), -0.4, 1e-12);
    EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 3);

    app.tray.ClearData(false);
    // The clip model and the user size are reset by hand so that nothing of the reader clip
    // carries over into the next load.
    tray.Frame.mDrillFeatureMgr.SetClipModel("");
    tray.Frame.Model.SetValue("Aviator");
    tray.Frame.RightEye.Drill.EdgeChemLens.SetValue(false);
    right.UserBoxSize.SetValue(0.0);
    tray.Frame.AttempToLoadChem.SetValue(true);
    // A model other than the two above gets no box change and no features, but the load still
    // switches EdgeChemLens on and resets its flag.
    EXPECT_DOUBLE_EQ(right.ChemistrieClipBoxAdj.GetValue(), 0.0);
    EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 0);
    EXPECT_TRUE(tray.Frame.RightEye.Drill.EdgeChemLens.GetValue());
    EXPECT_FALSE(tray.Frame.AttempToLoadChem.GetValue());
}

TEST_F(TrayRulesTest, JobNumberLosesItsQuotes)
{
    // Quotes are dropped inside the text as well as at its ends.
    tray.Number.SetValue("\"12\"3\"");
    EXPECT_EQ(tray.Number.GetValue(), "123");
}

TEST_F(TrayRulesTest, ClearingKeepsOrEmptiesTheNumber)
{
    tray.Number.SetValue("77");
    tray.Source.GoToID(NJob::NTray::HOST);
    tray.SizingMethod.GoToID(NJob::SIZING_CIRCUMFERENCE);
    tray.Frame.Manufacturer.SetValue("Acme");
    tray.Frame.RightEye.mEdgeStyle.Type.GoToID(NEdgeStyle::EDGE_GROOVE);
    tray.JobDataReady.SetValue(true);

    tray.ClearData(true);
    // The argument decides about the number alone. Source and sizing method survive both forms of
    // the call, while frame data, the ready flag and the edge type go back to their defaults.
    EXPECT_EQ(tray.Number.GetValue(), "77");
    EXPECT_EQ(tray.Source.GetId(), NJob::NTray::HOST);
    EXPECT_EQ(tray.SizingMethod.GetId(), NJob::SIZING_CIRCUMFERENCE);
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "");
    EXPECT_FALSE(tray.JobDataReady.GetValue());
    EXPECT_EQ(tray.Frame.RightEye.mEdgeStyle.Type.GetId(), NEdgeStyle::EDGE_METAL);

    tray.ClearData(false);
    EXPECT_EQ(tray.Number.GetValue(), "");
    EXPECT_EQ(tray.Source.GetId(), NJob::NTray::HOST);
}

TEST_F(TrayRulesTest, MissingTrayFileChangesNothing)
{
    tray.Number.SetValue("5");
    EXPECT_EQ(JobTest::ThrownKey([&] { tray.ReadFromXml("no/such/tray.xml"); }), "ERR_TRAY_FILE_NOT_FOUND");
    EXPECT_EQ(tray.Number.GetValue(), "5");
    // A failed read must not leave this flag on, or later size entries would no longer resize the
    // lens.
    EXPECT_FALSE(right.DownloadingFromJob.GetValue());
}

} // namespace
