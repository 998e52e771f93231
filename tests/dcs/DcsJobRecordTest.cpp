/*
 * Tests how single kinds of record travel between packet lines and the job objects of the two
 * eyes. Writing hands the packet a label with the right and the left object, and the packet
 * gathers the lines; reading parses lines made by PacketOf into the same objects. Where a record
 * names a side, B stands for both eyes, R and L for one. Both eyes get a round trace before each
 * test, since drill features depend on the lens outlines derived from it.
 */
#include "DcsTestSupport.h"
#include "dcs/NDcsRecordBEVEL.h"
#include "dcs/NDcsRecordDRILLE.h"
#include "job/NDrillFeature.h"
#include "job/NEdgeAngleSegment.h"
#include "job/NSideDrillFeature.h"

#include <cmath>

using DcsTest::AddSegment;
using DcsTest::LinesOf;
using DcsTest::PacketOf;
using NJob::NDrillFeature;

namespace {

struct RecordFixture : DcsTest::Fixture {
    RecordFixture()
    {
        DcsTest::SetEven(rightEye.EdgeTrace, 400, [](int) { return 25.0; });
        DcsTest::SetEven(leftEye.EdgeTrace, 400, [](int) { return 25.0; });
        // The drills measure on the lens outlines, which follow the traces.
        rightLens.EdgeShape.UpdateFromFrame();
        leftLens.EdgeShape.UpdateFromFrame();
    }
    // Appends a through hole by inserting at the index equal to the current count. Start and end
    // are the same point, as a hole needs: the written shape field is 1 for holes and slots alike.
    static void AddHole(NJob::NDrill& drill, int coord, int side, double x, double y, int mode, double angle)
    {
        NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NDrillFeature::HOLE);
        feature.CoordSystem.GoToID(coord);
        feature.Side.GoToID(side);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(y);
        feature.EndX.SetValue(x);
        feature.EndY.SetValue(y);
        feature.Diameter.SetValue(2.2);
        feature.Depth.SetValue(0.0);
        feature.UIDepthType.GoToID(NDrillFeature::THROUGH);
        feature.UIDepthEntry.SetValue(0.0);
        feature.AngleMode.GoToID(mode);
        feature.Angle.SetDegrees(angle);
        feature.DrillTag.SetValue(0);
        drill.InsertFeature(static_cast<unsigned>(drill.GetNumFeatures()), feature, true);
    }
    // Adds to the packet shared by the whole test, so lines of earlier calls stay and expected
    // lists must name them too.
    void Write(const char* label, const void* rightObject, const void* leftObject)
    {
        packet.Parse(label, rightObject, leftObject);
    }

    // Must stay above the references that bind into it: members are initialised in the order of
    // their declaration.
    DcsTest::AppTray app;
    NJob::NEye& rightEye = app.tray.Frame.RightEye;
    NJob::NEye& leftEye = app.tray.Frame.LeftEye;
    NJob::NLens& rightLens = app.tray.RightLens;
    NJob::NLens& leftLens = app.tray.LeftLens;
    NDcsPacket packet;
};

} // namespace

TEST_F(RecordFixture, EdgeStylesArePairedBothThenRightThenLeft)
{
    Write("_BEVEL", &rightEye.mEdgeStyle, &leftEye.mEdgeStyle);
    EXPECT_TRUE(LinesOf(packet).empty());

    AddSegment(rightEye.mEdgeStyle, 2, 10.005, 170.0);
    // Pairs with the left segment of the same type: mirroring 90 to 167.5 gives 180 - 167.5 = 12.5
    // up to 180 - 90 = 90, the same span. The pair goes out once, as B with the right eye's angles
    // in hundredths of a degree, 1250 to 9000, and ahead of the right segment added before it.
    AddSegment(rightEye.mEdgeStyle, 3, 12.5, 90.0);
    AddSegment(leftEye.mEdgeStyle, 3, 90.0, 167.5);
    AddSegment(leftEye.mEdgeStyle, 1, 200.0, 300.0);
    Write("_BEVEL", &rightEye.mEdgeStyle, &leftEye.mEdgeStyle);
    EXPECT_EQ(LinesOf(packet),
              (std::vector<std::string>{"_BEVEL=B;3;1250;9000", "_BEVEL=R;2;1000;17000", "_BEVEL=L;1;20000;30000"}));
}

TEST_F(RecordFixture, EdgeStyleRecordsReadBySide)
{
    // The last three lines add nothing: X and ? name no side, and a ? in place of an angle voids
    // its record. The B line counts for both eyes, which makes two segments each.
    const auto records = PacketOf({"_BEVEL=B;1;0;9000", "_BEVEL=R;2;1234;4500", "_BEVEL=L;4;0;100", "_BEVEL=X;1;0;9000",
                                   "_BEVEL=R;1;0;?", "_BEVEL=?;1;0;10"});
    records->Parse("_BEVEL", &rightEye.mEdgeStyle, &leftEye.mEdgeStyle, nullptr, nullptr);
    ASSERT_EQ(rightEye.mEdgeStyle.GetNumSegments(), 2);
    ASSERT_EQ(leftEye.mEdgeStyle.GetNumSegments(), 2);
    EXPECT_EQ(rightEye.mEdgeStyle[0].Type.GetId(), 1);
    EXPECT_NEAR(rightEye.mEdgeStyle[0].EndAngle.GetDegrees(), 90.0, 1e-9);
    // The left eye gets the mirror image with its ends swapped, so that start stays below end: 0
    // to 90 becomes 180 - 90 = 90 to 180 - 0 = 180.
    EXPECT_NEAR(leftEye.mEdgeStyle[0].StartAngle.GetDegrees(), 90.0, 1e-9);
    EXPECT_NEAR(leftEye.mEdgeStyle[0].EndAngle.GetDegrees(), 180.0, 1e-9);
    EXPECT_EQ(leftEye.mEdgeStyle[1].Type.GetId(), 4);

    // 12.34 degrees is held as 12.33999...: it goes back as it came.
    NDcsPacket written;
    written.Parse("_BEVEL", static_cast<const void*>(&rightEye.mEdgeStyle),
                  static_cast<const void*>(&leftEye.mEdgeStyle));
    EXPECT_EQ(LinesOf(written),
              (std::vector<std::string>{"_BEVEL=B;1;0;9000", "_BEVEL=R;2;1234;4500", "_BEVEL=L;4;0;100"}));
}

TEST_F(RecordFixture, EdgeAngleSegmentsWrittenAndReadWithConflicts)
{
    NJob::NEdgeAngle& rightAngle = rightLens.BevelPosition.EdgeAngle;
    NJob::NEdgeAngle& leftAngle = leftLens.BevelPosition.EdgeAngle;
    // Four angles are followed by a type letter and a modifier in degrees. After these lines the
    // right lens holds just the R segment, and the left one holds the B segment as it came, 100 to
    // 180, not mirrored. The line with a ? adds nothing.
    const auto records =
        PacketOf({"_LBEVEL=R;0;10;80;90;F;12.5", "_LBEVEL=B;100;110;170;180;D;0", "_LBEVEL=R;1;2;3;?;F;1"});
    records->Parse("_LBEVEL", &rightAngle, &leftAngle, nullptr, nullptr);
    ASSERT_EQ(rightAngle.GetNumSegments(), 1);
    ASSERT_EQ(leftAngle.GetNumSegments(), 1);
    EXPECT_EQ(rightAngle[0].Type.GetId(), 'F');
    EXPECT_NEAR(rightAngle[0].Modifier.GetDegrees(), 12.5, 1e-9);
    EXPECT_EQ(leftAngle[0].Type.GetId(), 'D');

    Write("_LBEVEL", &rightAngle, &leftAngle);
    EXPECT_EQ(LinesOf(packet),
              (std::vector<std::string>{"_LBEVEL=R;0;10;80;90;F;12.5", "_LBEVEL=L;100;110;170;180;D;0"}));

    // A span that touches the one held conflicts.
    EXPECT_DCS_ERROR(
        PacketOf({"_LBEVEL=R;90;95;100;120;F;1"})->Parse("_LBEVEL", &rightAngle, &leftAngle, nullptr, nullptr),
        "ERR_EDGE_ANGLE_CONFLICT");
    EXPECT_EQ(rightAngle.GetNumSegments(), 1);
    // A label without fields raises an error, while a ? in a field just makes the reader skip the
    // record.
    EXPECT_DCS_ERROR(PacketOf({"_LBEVEL"})->Parse("_LBEVEL", &rightAngle, &leftAngle, nullptr, nullptr),
                     "ERR_INVALID_INDEX");
}

TEST_F(RecordFixture, EdgeAngleTypeRecords)
{
    NJob::NEdgeAngle& rightAngle = rightLens.GrooveAngle;
    NJob::NEdgeAngle& leftAngle = leftLens.GrooveAngle;
    PacketOf({"_QTV_GRVA=F;12.5"})->Parse("_QTV_GRVA", &rightAngle, &leftAngle, nullptr, nullptr);
    for (NJob::NEdgeAngle* angle : {&rightAngle, &leftAngle}) {
        EXPECT_EQ(angle->Type.GetId(), 'F');
        EXPECT_NEAR(angle->Modifier.GetDegrees(), 12.5, 1e-9);
    }
    // An unrecognised letter falls back to type D. The line has no second field, so the modifier
    // keeps its 12.5.
    PacketOf({"_QTV_GRVA=X"})->Parse("_QTV_GRVA", &rightAngle, &leftAngle, nullptr, nullptr);
    EXPECT_EQ(leftAngle.Type.GetId(), 'D');
    EXPECT_NEAR(leftAngle.Modifier.GetDegrees(), 12.5, 1e-9);

    // Type D is written with an empty modifier although 12.5 is still held; type F writes it with
    // two decimals. At the second call the lenses differ in type, and the single line shows the
    // right one's.
    Write("_QTV_BEVA", &rightAngle, &leftAngle);
    rightAngle.Type.GoToID('F');
    Write("_QTV_GRVA", &rightAngle, &leftAngle);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"_QTV_BEVA=D;", "_QTV_GRVA=F;12.50;"}));
}

TEST_F(RecordFixture, DrillRecordLayoutAndPairing)
{
    AddHole(rightEye.Drill, NDrillFeature::BOX, NDrillFeature::NASAL, 20, 5, NDrillFeature::FRONT, 0);
    // The fields after the side are coordinate system with side letter, start X and Y, diameter,
    // end X and Y, depth, shape, angle mode, angle, five empty fields and the drill tag.
    NDcsRecordDRILLE single("DRILLE", "R", *rightEye.Drill.GetFeature(0));
    EXPECT_EQ(single.ToString(), "DRILLE=R;BN;20;5;2.2;20;5;0;1;F;0;;;;;;0");

    // Centre holes that mirror each other go once as B; a left one alone as L.
    AddHole(rightEye.Drill, NDrillFeature::CENTER, NDrillFeature::SIDE_NONE, 12, 3, NDrillFeature::ANGLE, 10);
    // In centre coordinates mirroring flips the sign of X alone, so 12 and -12 match, and the B
    // line carries the right eye's 12.
    AddHole(leftEye.Drill, NDrillFeature::CENTER, NDrillFeature::SIDE_NONE, -12, 3, NDrillFeature::ANGLE, 10);
    AddHole(leftEye.Drill, NDrillFeature::EDGE, NDrillFeature::TEMPORAL, 3, -4, NDrillFeature::BACK, 0);
    Write("DRILLE", &rightEye.Drill, &leftEye.Drill);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"DRILLE=B;C;12;3;2.2;12;3;0;1;A;10;;;;;;0",
                                                         "DRILLE=R;BN;20;5;2.2;20;5;0;1;F;0;;;;;;0",
                                                         "DRILLE=L;ET;3;-4;2.2;3;-4;0;1;B;0;;;;;;0"}));
}

TEST_F(RecordFixture, DrillRecordsRead)
{
    // Four features reach the right eye and two the left: the B line adds to both, while the ?
    // coordinate and the unknown side Q add nothing.
    const auto records =
        PacketOf({"DRILLE=R;C;3;4", "DRILLE=R;C;3;4;1.5;0;0", "DRILLE=L;EN;3;4;1.5;8;4;-0.5;1;A;10",
                  "DRILLE=B;C;5;6;2;5;6;0.7;2;B;0;;;;;;42", "DRILLE=R;N;1;1", "DRILLE=R;C;?;4", "DRILLE=Q;C;1;1"});
    records->Parse("DRILLE", &rightEye.Drill, &leftEye.Drill, nullptr, nullptr);
    ASSERT_EQ(rightEye.Drill.GetNumFeatures(), 4);
    ASSERT_EQ(leftEye.Drill.GetNumFeatures(), 2);

    const NDrillFeature hole = rightEye.Drill[0];
    EXPECT_EQ(hole.Type.GetId(), NDrillFeature::HOLE);
    EXPECT_EQ(hole.CoordSystem.GetId(), NDrillFeature::CENTER);
    EXPECT_EQ(hole.Side.GetId(), NDrillFeature::SIDE_NONE);
    // The first line stops after its start point, so the end falls back to the start, the diameter
    // to 1.0, the depth to through and the angle mode to front.
    EXPECT_DOUBLE_EQ(hole.EndX.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(hole.EndY.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(hole.Diameter.GetValue(), 1.0);
    EXPECT_EQ(hole.UIDepthType.GetId(), NDrillFeature::THROUGH);
    EXPECT_EQ(hole.AngleMode.GetId(), NDrillFeature::FRONT);
    EXPECT_FALSE(rightEye.Drill.GetFeature(0)->Linked.GetValue());

    const NDrillFeature slot = rightEye.Drill[1];
    // Its end was sent as 0;0 against a start of 3;4. The result is a slot whose end X is the
    // start's 3.
    EXPECT_EQ(slot.Type.GetId(), NDrillFeature::SLOT);
    EXPECT_DOUBLE_EQ(slot.EndX.GetValue(), 3.0);

    const NDrillFeature edge = leftEye.Drill[0];
    EXPECT_EQ(edge.Type.GetId(), NDrillFeature::SLOT);
    EXPECT_EQ(edge.CoordSystem.GetId(), NDrillFeature::EDGE);
    EXPECT_EQ(edge.Side.GetId(), NDrillFeature::NASAL);
    EXPECT_DOUBLE_EQ(edge.EndX.GetValue(), 8.0);
    // The sign of the depth picks the type: -0.5 gives REMAIN with an entry of 0.5, and the 0.7 of
    // the B line gives REMOVE.
    EXPECT_EQ(edge.UIDepthType.GetId(), NDrillFeature::REMAIN);
    EXPECT_DOUBLE_EQ(edge.UIDepthEntry.GetValue(), 0.5);
    EXPECT_EQ(edge.AngleMode.GetId(), NDrillFeature::ANGLE);
    EXPECT_NEAR(edge.Angle.GetDegrees(), 10.0, 1e-9);

    const NDrillFeature& both = *rightEye.Drill.GetFeature(2);
    const NDrillFeature& mirrored = *leftEye.Drill.GetFeature(1);
    EXPECT_EQ(both.Type.GetId(), NDrillFeature::RECT);
    EXPECT_TRUE(both.Linked.GetValue());
    EXPECT_TRUE(mirrored.Linked.GetValue());
    EXPECT_DOUBLE_EQ(mirrored.StartX.GetValue(), -5.0);
    EXPECT_EQ(both.UIDepthType.GetId(), NDrillFeature::REMOVE);
    EXPECT_EQ(both.AngleMode.GetId(), NDrillFeature::BACK);
    EXPECT_EQ(both.DrillTag.GetValue(), 42);

    // A side letter alone is a side without a coordinate system.
    const NDrillFeature nasal = rightEye.Drill[3];
    EXPECT_EQ(nasal.CoordSystem.GetId(), NDrillFeature::COORD_NONE);
    EXPECT_EQ(nasal.Side.GetId(), NDrillFeature::NASAL);
    // The records of a packet share the feature their values go through: the one
    // after the rectangle of both eyes takes nothing of it.
    EXPECT_EQ(nasal.Type.GetId(), NDrillFeature::HOLE);
    EXPECT_EQ(nasal.UIDepthType.GetId(), NDrillFeature::THROUGH);
    EXPECT_EQ(nasal.AngleMode.GetId(), NDrillFeature::FRONT);
    EXPECT_EQ(nasal.DrillTag.GetValue(), 0);
    EXPECT_DOUBLE_EQ(nasal.Diameter.GetValue(), 1.0);
    EXPECT_FALSE(rightEye.Drill.GetFeature(3)->Linked.GetValue());
}

TEST_F(RecordFixture, SideDrillsInBothDirections)
{
    const auto records = PacketOf(
        {"DRILLS=B;1;30;2;150;2;1.2;3;0;0", "DRILLS=R;1;30;2;150;2;1.2;3;0;?", "DRILLS=L;2;10;1;20;1;1;1;5;5"});
    records->Parse("DRILLS", &rightEye.SideDrill, &leftEye.SideDrill, nullptr, nullptr);
    ASSERT_EQ(rightEye.SideDrill.GetNumFeatures(), 1);
    ASSERT_EQ(leftEye.SideDrill.GetNumFeatures(), 2);
    // Unlike edge styles, the mirror keeps start and end in their places: start 30 becomes 180 -
    // 30 = 150 and end 150 becomes 180 - 150 = 30.
    EXPECT_NEAR(leftEye.SideDrill[0].StartAngle.GetDegrees(), 150.0, 1e-9);
    EXPECT_NEAR(leftEye.SideDrill[0].EndAngle.GetDegrees(), 30.0, 1e-9);

    Write("DRILLS", &rightEye.SideDrill, &leftEye.SideDrill);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"DRILLS=B;1;30;2.000000;150;2.000000;1.200000;3.000000;0;0",
                                                         "DRILLS=L;2;10;1.000000;20;1.000000;1.000000;1.000000;5;5"}));
}

TEST_F(RecordFixture, ShelfHeightsInBothDirections)
{
    NJob::NStepBevel& rightShelf = rightLens.ShelfPostion;
    NJob::NStepBevel& leftShelf = leftLens.ShelfPostion;
    // The last two arguments are the step bevel flags, which a height switches on. One value
    // serves both lenses.
    PacketOf({"_SHLFH=1.25"})->Parse("_SHLFH", &rightShelf, &leftShelf, &rightLens.StepBevel, &leftLens.StepBevel);
    EXPECT_DOUBLE_EQ(rightShelf.HeightAll.GetValue(), 1.25);
    EXPECT_DOUBLE_EQ(leftShelf.HeightAll.GetValue(), 1.25);
    EXPECT_TRUE(rightLens.StepBevel.GetValue());
    EXPECT_TRUE(leftLens.StepBevel.GetValue());

    // An empty first field differs from a single value: it clears the right height and its flag,
    // while the left lens takes 2.
    PacketOf({"_SHLFH=;2"})->Parse("_SHLFH", &rightShelf, &leftShelf, &rightLens.StepBevel, &leftLens.StepBevel);
    EXPECT_FALSE(rightLens.StepBevel.GetValue());
    EXPECT_TRUE(rightShelf.HeightAll.IsEmpty());
    EXPECT_TRUE(leftLens.StepBevel.GetValue());
    EXPECT_DOUBLE_EQ(leftShelf.HeightAll.GetValue(), 2.0);

    rightShelf.HeightAll.SetValue(1.5);
    leftShelf.HeightAll.SetValue(1.5);
    // Equal heights go out as one value, different ones as two. The flags are not passed here, so
    // the right height is written though its flag is off.
    Write("_SHLFH", &rightShelf, &leftShelf);
    leftShelf.HeightAll.SetValue(2.0);
    Write("_SHLFH", &rightShelf, &leftShelf);
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"_SHLFH=1.50", "_SHLFH=1.50;2.00"}));
}
