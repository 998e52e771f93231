/*
 * Builds a tray with no job loaded and pins what other code relies on: the names and order of its
 * groups and parameters, its starting values, the links between its parts and its texts. Three
 * tests go through AppTray, which adds lens types, tool selections and a ClearData call, while the
 * text test uses a bare NTray. GroupNames and ParamNames flatten one level of the tree into a
 * vector, so a renamed, added, dropped or moved entry fails the comparison. Each test makes its
 * own tray, so they can run in any order.
 */
#include "tests/job/JobTestSupport.h"
#include "tests/job/TrayTestSupport.h"

#include <gtest/gtest.h>

using JobTest::GroupNames;
using JobTest::ParamNames;
using Names = std::vector<std::string>;

namespace {

TEST(TrayStructure, TreeOfGroups)
{
    JobTest::AppTray app;
    NJob::NTray& tray = app.tray;
    NSetupFile& file = tray.GetSetupFile();
    EXPECT_EQ(file.GetName(), "root");
    // Vector equality compares the order as well as the names, here and in the checks below.
    EXPECT_EQ(GroupNames(file), (Names{"Frame", "RightLens", "LeftLens"}));
    EXPECT_EQ(ParamNames(file),
              (Names{"Number", "DO", "Remarks", "SideToEdit", "Status", "StatusText", "MergedWithFrameFile"}));

    const NSetupGroup& frame = *file.GetGroup("Frame");
    EXPECT_EQ(GroupNames(frame), (Names{"RightEye", "LeftEye"}));
    EXPECT_EQ(ParamNames(frame), (Names{"Manufacturer", "Model", "EyeSize", "DBL", "UPC", "Etyp", "Ftyp"}));

    // Both eyes must have the same layout, so one set of expectations runs for each side.
    for (const char* side : {"RightEye", "LeftEye"}) {
        const NSetupGroup& eye = *frame.GetGroup(side);
        EXPECT_EQ(GroupNames(eye), (Names{"EdgeStyle", "EdgeTrace", "Groove", "ShelfTrace", "Drill", "SideDrill"}));
        EXPECT_EQ(ParamNames(eye),
                  (Names{"ReceivedFromHost", "Curve", "_QTV_ROUGH_TOOL", "_QTV_FINISH_TOOL", "_QTV_DRY_POLISH_TOOL",
                         "_QTV_WET_POLISH_TOOL", "_QTV_GROOVE_TOOL", "_QTV_SHELF_TOOL", "_QTV_DRILL_TOOL",
                         "_QTV_FRONT_SB_TOOL", "_QTV_BACK_SB_TOOL"}));
        // With no features or segments in the tray, Drill and SideDrill list just their count and
        // EdgeStyle just its type and count. An inserted feature would be expected to show up as
        // further entries.
        EXPECT_EQ(ParamNames(*eye.GetGroup("Groove")), (Names{"Width", "Depth"}));
        EXPECT_EQ(ParamNames(*eye.GetGroup("Drill")), (Names{"NumFeatures"}));
        EXPECT_EQ(ParamNames(*eye.GetGroup("SideDrill")), (Names{"NumFeatures"}));
        EXPECT_EQ(ParamNames(*eye.GetGroup("EdgeStyle")), (Names{"Type", "NumSegments"}));
    }

    // One list serves both lenses. A parameter added to the lens has to be entered here at the
    // position where it stands in mParams.
    const Names lensParams = {
        "Manufacturer", "Name", "Type", "Index", "AR", "Thick", "Polarized", "GradientTinted", "Tint", "Thickness",
        "ZOffset", "Diameter", "Crib", "BlankToBlockX", "BlankToBlockY", "FrameToBlockX", "FrameToBlockY",
        "Sphere", "Cylinder", "Polish", "FrontSB", "FrontSBWidth", "BackSB", "BackSBWidth", "BoxSize", "CircSize",
        "UserBoxSize", "UserCircSize", "UserShelfBoxSize", "ChemistrieClipBoxAdj", "LMATTYPE", "LMATID",
        "Material", "IPD", "NPD", "PD", "OCHT", "SEGHT", "SEGWIDTH", "BCOCIN", "BCOCUP", "FBOCIN", "FBOCUP",
        "FBERIN", "FBERUP", "FBSGIN", "FBSGUP", "SGOCIN", "SGOCUP", "TIND", "EROCIN", "EROCUP", "ERDRIN", "ERDRUP",
        "ERNRIN", "ERNRUP", "ADD", "ADD2", "LDDRSPH", "LDDRCYL", "LDNRSPH", "LDNRCYL", "LDSPH", "LDCYL", "LDADD",
        "BCSGIN", "BCSGUP", "FCOCIN", "FCOCUP", "FBFCIN", "FBFCUP", "ERSGIN", "ERSGUP", "CPID", "RecutCounter"};
    for (const char* side : {"RightLens", "LeftLens"}) {
        const NSetupGroup& lens = *file.GetGroup(side);
        EXPECT_EQ(ParamNames(lens), lensParams);
        EXPECT_EQ(GroupNames(lens), (Names{"FrontCurve", "BackCurve", "EdgeShape", "BevelPosition", "ShelfShape",
                                           "ShelfPostion", "GrooveAngle"}));
    }
}

TEST(TrayStructure, FreshTrayValues)
{
    JobTest::AppTray app;
    NJob::NTray& tray = app.tray;
    EXPECT_EQ(tray.Source.GetLabel(), "Local File");
    EXPECT_EQ(tray.Source.GetItemCount(), 5);
    // List indexes start at 0, so item 4 is the last of the five sources.
    EXPECT_EQ(tray.Source.GetListItem(4)->mLabel, "Chemistrie");
    EXPECT_EQ(tray.SizingMethod.GetLabel(), "Box");
    EXPECT_EQ(tray.SizingMethod.GetListItem(1)->mLabel, "Circumference");
    EXPECT_EQ(tray.SideToEdit.GetValue(), "B");
    EXPECT_EQ(tray.Status.GetValue(), 0);
    // The list holds pointers to the shared base type, so the loop looks at the tray's own
    // parameters and not at copies.
    for (const NBoolParam* flag : std::initializer_list<const NBoolParam*>{
             &tray.JobDataReady, &tray.MergedWithFrameFile, &tray.ExportOnlyTrace, &tray.LinkSides}) {
        EXPECT_FALSE(flag->GetValue());
    }
    EXPECT_EQ(tray.Number.GetUILabel(), "Job #");
    EXPECT_EQ(tray.GetChecks().Size(), 4);
    // The entries differ in their starting flags: the first has all 32 bits set, the third has
    // none.
    EXPECT_EQ(tray.GetChecks().GetEntries()[0].mFlags, 0xFFFFFFFFu);
    EXPECT_EQ(tray.GetChecks().GetEntries()[2].mFlags, 0u);
}

TEST(TrayStructure, SidesAreCrossLinked)
{
    JobTest::AppTray app;
    NJob::NTray& tray = app.tray;
    // These checks compare addresses, not contents: each lens shape must point at the trace inside
    // this very tray, on its own side. A link to the other eye would fail even though both traces
    // are equally empty here.
    EXPECT_EQ(tray.RightLens.EdgeShape.GetSourceShape(), &tray.Frame.RightEye.EdgeTrace);
    EXPECT_EQ(tray.LeftLens.ShelfShape.GetSourceShape(), &tray.Frame.LeftEye.ShelfTrace);
    EXPECT_EQ(tray.RightLens.EdgeShape.GetSide(), 'R');
    EXPECT_EQ(tray.LeftLens.EdgeShape.GetSide(), 'L');
    EXPECT_EQ(tray.LeftLens.ShelfShape.GetSide(), 'L');
    // The link runs the other way for drilling: the eye's drills take the lens EdgeShape as
    // outline, and that shape has the eye's EdgeTrace as its source. Eye and lens of one side
    // therefore refer to each other and must live equally long.
    EXPECT_EQ(tray.Frame.LeftEye.Drill.GetOutline(), &tray.LeftLens.EdgeShape);
    EXPECT_EQ(tray.Frame.RightEye.SideDrill.GetOutline(), &tray.RightLens.EdgeShape);
    EXPECT_EQ(tray.RightLens.GetDBL(), &tray.Frame.DBL);
    // The lens and its decentration must both see the frame's single DBL, so that a change to it
    // reaches them without copying.
    EXPECT_EQ(tray.RightLens.mDecentration.mDBL, &tray.Frame.DBL);
    EXPECT_TRUE(tray.RightLens.mDecentration.mRightSide);
    EXPECT_FALSE(tray.LeftLens.mDecentration.mRightSide);
}

TEST(TrayStructure, TextsOfTheTrayTable)
{
    // No lens types or tool selections are needed to look up texts, so the tray is used as
    // constructed.
    NJob::NTray tray;
    EXPECT_STREQ(tray.GetTranslatedText("ERR_TRAY_FILE_NOT_FOUND").c_str(), "The requested file cannot be located.");
    EXPECT_STREQ(tray.GetTranslatedText("ERR_SIDE_TO_EDIT_INVALID").c_str(), "The side to edit field is invalid.");
    // Here the text is the same as the key, unlike the two error keys above.
    EXPECT_STREQ(tray.GetTranslatedText("Chemistrie").c_str(), "Chemistrie");
}

} // namespace
