/*
 * Checks how NFrame ties its two eyes to the lab codes Etyp and Ftyp and to the flag for a loaded
 * frame file. The link runs both ways: the right eye's edge type sets the codes, and setting a
 * code moves the edge type of both eyes.
 */
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"

#include <gtest/gtest.h>

using NJob::NEdgeStyle;

namespace {

class FrameTest : public ::testing::Test {
protected:
    JobTest::AppTray app;
    NJob::NFrame& frame = app.tray.Frame;
    NUIListParam& rightType = frame.RightEye.mEdgeStyle.Type;
    NUIListParam& leftType = frame.LeftEye.mEdgeStyle.Type;
};

// Rimless gives 2 and 3, with a notification from Ftyp alone. An unknown type on the right leaves
// the codes as they were, and so does a change on the left eye.
TEST_F(FrameTest, RightEdgeTypeGivesTheLabCodes)
{
    JobTest::Counter etyp;
    JobTest::Counter ftyp;
    frame.Etyp.AddObserver(&etyp);
    frame.Ftyp.AddObserver(&ftyp);
    rightType.GoToID(NEdgeStyle::EDGE_RIMLESS);
    EXPECT_EQ(frame.Etyp.GetValue(), 2);
    EXPECT_EQ(frame.Ftyp.GetValue(), 3);
    EXPECT_EQ(etyp.Count(), 0);
    EXPECT_EQ(ftyp.Count(), 1);

    rightType.GoToID(NEdgeStyle::EDGE_UNKNOWN);
    leftType.GoToID(NEdgeStyle::EDGE_GROOVE);
    EXPECT_EQ(frame.Etyp.GetValue(), 2);
    EXPECT_EQ(frame.Ftyp.GetValue(), 3);
    frame.Etyp.RemoveObserver(&etyp);
    frame.Ftyp.RemoveObserver(&ftyp);
}

// The right eye starts on plastic so that the move to metal is a real change.
TEST_F(FrameTest, LabCodesMoveBothEyes)
{
    rightType.GoToID(NEdgeStyle::EDGE_PLASTIC);
    frame.Ftyp.SetValue(2);
    EXPECT_EQ(rightType.GetId(), NEdgeStyle::EDGE_METAL);
    EXPECT_EQ(leftType.GetId(), NEdgeStyle::EDGE_METAL);
    frame.Ftyp.SetValue(1);
    frame.Etyp.SetValue(3);
    EXPECT_EQ(rightType.GetId(), NEdgeStyle::EDGE_UNKNOWN);
    EXPECT_EQ(leftType.GetId(), NEdgeStyle::EDGE_UNKNOWN);
    frame.Etyp.SetValue(99);
    frame.Ftyp.SetValue(99);
    EXPECT_EQ(leftType.GetId(), NEdgeStyle::EDGE_CUSTOM);
}

// Of the three fields per eye, the bridge size is visible from the start, so only two change: 2
// fields in 2 eyes make 4 notifications. Clearing and setting the flag again sends no more.
TEST_F(FrameTest, LoadedFrameFileShowsTheClipFieldsOnce)
{
    JobTest::Counter counter;
    std::vector<NParam*> fields;
    for (NJob::NEye* eye : {&frame.RightEye, &frame.LeftEye}) {
        for (NParam* field : std::initializer_list<NParam*>{&eye->Drill.EdgeChemClip, &eye->Drill.EdgeChemLens,
                                                            &eye->Drill.ChemBridgeSize}) {
            field->AddObserver(&counter);
            fields.push_back(field);
        }
    }
    EXPECT_FALSE(frame.RightEye.Drill.EdgeChemClip.IsVisible());
    EXPECT_TRUE(frame.RightEye.Drill.ChemBridgeSize.IsVisible());
    frame.DBFileLoaded.SetValue(true);
    EXPECT_EQ(counter.Count(), 4);
    EXPECT_TRUE(frame.LeftEye.Drill.EdgeChemLens.IsVisible());
    frame.DBFileLoaded.SetValue(false);
    frame.DBFileLoaded.SetValue(true);
    EXPECT_EQ(counter.Count(), 4);
    // The counter is local and the fields belong to the fixture, so it is detached before it ends.
    for (NParam* field : fields) {
        field->RemoveObserver(&counter);
    }
}

} // namespace
