/*
 * Tests whole trays against whole packets. One direction writes a tray into a packet, the other
 * reads a packet into a tray; the round trips join them through a job file and the wire. A tray
 * filled on both eyes serves as their main source, while a hand-written packet covers labels that
 * the writer does not emit. Reading is more than copying fields: some values are derived from
 * others, such as the edge type from the frame type and the drills.
 */
#include "DcsTestSupport.h"
#include "job/NDrillFeature.h"

#include <cmath>
#include <filesystem>
#include <functional>

using DcsTest::AddSegment;
using DcsTest::AppTray;
using DcsTest::LinesOf;
using DcsTest::PacketOf;
using NJob::NDrillFeature;
using NJob::NTray;

namespace {

struct JobFixture : DcsTest::Fixture {
    // Appends a feature whose end shares the start's Y, so slots and rectangles run along X. The
    // sign of depth chooses how it is entered: 0 is THROUGH, 0.5 is REMOVE with entry 0.5, and
    // -0.8 is REMAIN with entry 0.8.
    static void AddFeature(NJob::NDrill& drill, int type, int coord, int side, double x, double y, double endX,
                           double depth, int mode)
    {
        NDrillFeature feature("", nullptr);
        feature.Type.GoToID(type);
        feature.CoordSystem.GoToID(coord);
        feature.Side.GoToID(side);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(y);
        feature.EndX.SetValue(endX);
        feature.EndY.SetValue(y);
        feature.Diameter.SetValue(1.6);
        feature.Depth.SetValue(depth);
        feature.UIDepthType.GoToID(depth == 0.0  ? NDrillFeature::THROUGH
                                   : depth > 0.0 ? NDrillFeature::REMOVE
                                                 : NDrillFeature::REMAIN);
        feature.UIDepthEntry.SetValue(std::fabs(depth));
        feature.AngleMode.GoToID(mode);
        feature.Angle.SetDegrees(mode == NDrillFeature::ANGLE ? 12.5 : 0.0);
        drill.InsertFeature(static_cast<unsigned>(drill.GetNumFeatures()), feature, true);
    }
    // Spreads count points over a full turn, with a radius that waves by at most 5 and ripples by
    // hundredths. The even argument decides what the format line must say: equal steps go out as
    // E, others as U.
    static void Trace(NJob::NShape& shape, int count, double radius, bool even)
    {
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < count; ++i) {
            const double step = 360.0 / count;
            // In an uneven trace the odd points move on by 0.1 degree. With 100 points the step is
            // 3.6 and the angles run 0, 3.7, 7.2, 10.9, so steps of 3.7 and 3.5 alternate. The
            // shift must stay below the step, at least 0.36 here, or the angles would stop rising.
            const double angle = even ? i * step : i * step + (i % 2 == 0 ? 0.0 : 0.1);
            // In hundredths, as they travel: the sizes derived from them come out equal.
            const double value = radius + 5.0 * std::sin(i * 0.01) + (i % 5) * 0.01;
            points.emplace_back(std::round(value * 100.0) / 100.0, std::round(angle * 100.0) / 100.0);
        }
        DcsTest::SetPolar(shape, points);
    }

    // Everything the job writer writes, on both eyes.
    static void Fill(NTray& tray)
    {
        tray.Number.SetValue("12345");
        tray.Status.SetValue(1);
        // Holds a comma and a semicolon. The text is the last value of its record and has to come
        // back with both intact.
        tray.StatusText.SetValue("Ready, or not; almost");
        tray.DO.SetValue("B");
        tray.Remarks.SetValue("Hello, world; again");
        NJob::NFrame& frame = tray.Frame;
        frame.Manufacturer.SetValue("Acme Optical");
        frame.Model.SetValue("Model 5");
        frame.EyeSize.SetValue(52);
        frame.DBL.SetValue(18.5);
        frame.UPC.SetValue("0123456789012");
        frame.RightEye.mEdgeStyle.Type.GoToID(NJob::NEdgeStyle::EDGE_METAL);
        frame.RightEye.Curve.SetValue(4.0);
        frame.LeftEye.Curve.SetValue(5.25);
        frame.RightEye.Groove.Width.SetValue(0.6);
        frame.LeftEye.Groove.Width.SetValue(0.7);
        frame.RightEye.Groove.Depth.SetValue(0.3);
        frame.LeftEye.Groove.Depth.SetValue(0.4);

        Trace(frame.RightEye.EdgeTrace, 1000, 25.0, false);
        Trace(frame.LeftEye.EdgeTrace, 400, 24.0, true);
        Trace(frame.RightEye.ShelfTrace, 100, 22.0, false);
        Trace(frame.LeftEye.ShelfTrace, 120, 21.0, true);
        // The outlines have to take over the new traces before the drill features below are added,
        // because those are measured on them.
        tray.RightLens.EdgeShape.UpdateFromFrame();
        tray.LeftLens.EdgeShape.UpdateFromFrame();

        // Makes a mirrored pair with the left 100 to 170, as 180 - 80 = 100 and 180 - 10 = 170,
        // and goes out as one B line. The other two segments differ in type and stay R and L.
        AddSegment(frame.RightEye.mEdgeStyle, 2, 10.0, 80.0);
        AddSegment(frame.LeftEye.mEdgeStyle, 2, 100.0, 170.0);
        AddSegment(frame.RightEye.mEdgeStyle, 3, 12.34, 90.0);
        AddSegment(frame.LeftEye.mEdgeStyle, 7, 200.0, 300.0);

        AddFeature(frame.RightEye.Drill, NDrillFeature::HOLE, NDrillFeature::CENTER, NDrillFeature::SIDE_NONE, 12.0,
                   3.0, 12.0, 0.0, NDrillFeature::FRONT);
        AddFeature(frame.LeftEye.Drill, NDrillFeature::HOLE, NDrillFeature::CENTER, NDrillFeature::SIDE_NONE, -12.0,
                   3.0, -12.0, 0.0, NDrillFeature::FRONT);
        AddFeature(frame.RightEye.Drill, NDrillFeature::SLOT, NDrillFeature::BOX, NDrillFeature::NASAL, 2.0, -4.0, 5.0,
                   0.5, NDrillFeature::ANGLE);
        AddFeature(frame.LeftEye.Drill, NDrillFeature::RECT, NDrillFeature::EDGE, NDrillFeature::TEMPORAL, 3.0, 2.0,
                   4.0, -0.8, NDrillFeature::BACK);

        NJob::NLens& right = tray.RightLens;
        NJob::NLens& left = tray.LeftLens;
        // Five flags added up, which the writer turns into the five words PR 60 FT AS FF. The 1 of
        // the left lens gives SV.
        right.Type.SetValue(4 + 0x200 + 0x4000 + 0x100000 + 0x800000);
        left.Type.SetValue(1);
        right.Crib.SetValue(70.0);
        left.Crib.SetValue(65.5);
        right.BevelPosition.Type.GoToID(NJob::NBevel::POSITION_FIXED);
        left.BevelPosition.Type.GoToID(NJob::NBevel::POSITION_PERCENT);
        right.BevelPosition.Modifier.SetValue(1.25);
        left.BevelPosition.Modifier.SetValue(40.0);
        right.BevelPosition.Curve.SetValue(4.5);
        left.BevelPosition.Curve.SetValue(4.75);
        right.ShelfPostion.Type.GoToID(NJob::NBevel::POSITION_BASE);
        left.ShelfPostion.Type.GoToID(NJob::NBevel::POSITION_BEVEL);
        right.ShelfPostion.Modifier.SetValue(0.5);
        left.ShelfPostion.Modifier.SetValue(0.75);
        right.ShelfPostion.Curve.SetValue(6.0);
        left.ShelfPostion.Curve.SetValue(6.5);
        // The polish record has one value for both lenses: the right flag alone gives POLISH=1,
        // and reading that switches on the left one as well.
        right.Polish.SetValue(true);
        left.FrontSB.SetValue(true);
        left.FrontSBWidth.SetValue(1.2);
        right.BackSB.SetValue(true);
        right.BackSBWidth.SetValue(0.8);
        left.BackSB.SetValue(true);
        left.BackSBWidth.SetValue(0.9);
        // Sizes stay 0: the tray resizes the lens outlines for any other, which the
        // reading tray does again.
        right.BoxSize.SetValue(0.0);
        left.BoxSize.SetValue(0.0);
        right.LMATTYPE.SetValue(2);
        left.LMATTYPE.SetValue(3);
        right.LMATID.SetValue(5);
        left.LMATID.SetValue(-1);
    }

    // The job file and the wire between: what the store step writes and a host gets.
    std::unique_ptr<NDcsPacket> StoreAndSend(const NDcsPacket& packet)
    {
        std::filesystem::create_directory("savedJobs");
        packet.WritePacket("savedJobs/12345.job");
        NDcsPacket stored;
        stored.ReadPacket("savedJobs/12345.job");
        return DcsTest::OverTheWire(stored);
    }
};

// Drops the trace data lines but keeps format lines such as TRCFMT, all in their order. Without an
// equals sign the whole line counts as the label, since find then returns npos.
std::vector<std::string> WithoutTraces(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const auto& line : lines) {
        const std::string label = line.substr(0, line.find('='));
        if (!NDcsRecord::IsTraceDataLabel(label)) {
            kept.push_back(line);
        }
    }
    return kept;
}

} // namespace

TEST_F(JobFixture, EmptyTrayWritesEveryAlwaysRow)
{
    AppTray app;
    NDcsPacket packet;
    packet.Parse(app.tray, true);
    // These rows appear even when nothing is set, while edge segments, drills, traces, PINB and
    // LMATTYPE leave no line. Some labels fold equal sides into one value: FCRV and BEVP show one
    // here, but 4;5.25 and 1;2 in the full tray. Others, such as GWIDTH and BEVM, name both sides
    // even when equal. An unset lens type goes out as a question mark.
    EXPECT_EQ(LinesOf(packet), (std::vector<std::string>{"JOB=",
                                                         "STATUS=0;",
                                                         "DO=",
                                                         "REM=",
                                                         "FMFR=",
                                                         "FRAM=",
                                                         "EYESIZ=0",
                                                         "DBL=0.000000",
                                                         "FUPC=",
                                                         "ETYP=0",
                                                         "FTYP=0",
                                                         "FCRV=0.000000",
                                                         "GWIDTH=0.000000;0.000000",
                                                         "GDEPTH=0.000000;0.000000",
                                                         "HBOX=0.000000;0.000000",
                                                         "VBOX=0.000000;0.000000",
                                                         "CIRC=0.000000;0.000000",
                                                         "LTYPE=?;?",
                                                         "CRIB=0.000000;0.000000",
                                                         "BEVP=7",
                                                         "BEVM=0.000000;0.000000",
                                                         "BEVC=0.000000;0.000000",
                                                         "SHLFP=1",
                                                         "SHLFM=0.000000;0.000000",
                                                         "SHLFC=0.000000;0.000000",
                                                         "POLISH=0",
                                                         "BSIZ=0.000000;0.000000",
                                                         "CSIZ=0.000000;0.000000"}));
}

TEST_F(JobFixture, FullTrayRoundTripsInEveryTraceFormat)
{
    AppTray source;
    Fill(source.tray);
    for (int format = 1; format <= 4; ++format) {
        NDcsPacket written;
        written.SetTraceFormat(format);
        written.Parse(source.tray, true);

        const auto received = StoreAndSend(written);
        // A new tray for each format, so that values read in one round cannot hide a loss in the
        // next.
        AppTray target;
        received->Parse(&target.tray);

        NDcsPacket again;
        again.SetTraceFormat(format);
        again.Parse(target.tray, true);
        // Packets are compared, not trays: a value that is lost or altered on the way shows up as
        // a differing line, provided the writer writes it. The flags below are checked directly,
        // on the tray that was read.
        EXPECT_EQ(LinesOf(again), LinesOf(written)) << format;
        EXPECT_EQ(again.GetFrame(), written.GetFrame()) << format;
        EXPECT_TRUE(target.tray.Frame.RightEye.ReceivedFromHost.GetValue());
        EXPECT_TRUE(target.tray.Frame.LeftEye.ReceivedFromHost.GetValue());
        EXPECT_FALSE(target.tray.RightLens.DownloadingFromJob.GetValue());
    }
}

TEST_F(JobFixture, WrittenRecordsOfTheFullTray)
{
    AppTray source;
    Fill(source.tray);
    NDcsPacket written;
    written.Parse(source.tray, true);
    const auto lines = WithoutTraces(LinesOf(written));
    const std::vector<std::string> expected = {
        "JOB=12345",
        "STATUS=1;Ready, or not; almost",
        "DO=B",
        "REM=Hello, world; again",
        "FMFR=Acme Optical",
        "FRAM=Model 5",
        "EYESIZ=52",
        "DBL=18.500000",
        "FUPC=0123456789012",
    };
    // Stops the test here when there are too few lines, because the next statement would otherwise
    // step an iterator beyond the end.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    // These are checked for presence, not for their place. In the drill lines the field after the
    // depth is 1 for hole and slot and 2 for the rectangle; the slot shows by its end X of 5
    // against a start of 2. The shelf trace is announced under two labels, SHLFFMT and _SHLFFMT.
    const std::vector<std::string> later = {
        "FCRV=4.000000;5.250000",
        "GWIDTH=0.600000;0.700000",
        "GDEPTH=0.300000;0.400000",
        "_BEVEL=B;2;1000;8000",
        "_BEVEL=R;3;1234;9000",
        "_BEVEL=L;7;20000;30000",
        "DRILLE=B;C;12;3;1.6;12;3;0;1;F;0;;;;;;0",
        "DRILLE=R;BN;2;-4;1.6;5;-4;0.5;1;A;12.5;;;;;;0",
        "DRILLE=L;ET;3;2;1.6;4;2;-0.8;2;B;0;;;;;;0",
        "TRCFMT=1;1000;U;R;F",
        "TRCFMT=1;400;E;L;F",
        "SHLFFMT=1;100;U;R;F",
        "SHLFFMT=1;120;E;L;F",
        "_SHLFFMT=1;100;U;R;F",
        "_SHLFFMT=1;120;E;L;F",
        "LTYPE=PR 60 FT AS FF;SV",
        "CRIB=70.000000;65.500000",
        "BEVP=1;2",
        "BEVM=1.250000;40.000000",
        "BEVC=4.500000;4.750000",
        "SHLFP=3;6",
        "SHLFM=0.500000;0.750000",
        "SHLFC=6.000000;6.500000",
        "POLISH=1",
        "FPINB=0.000000;1.200000",
        "PINB=0.800000;0.900000",
        "BSIZ=0.000000;0.000000",
        "CSIZ=0.000000;0.000000",
        "LMATTYPE=2;3",
        "LMATID=5;-1",
    };
    for (const auto& line : later) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(lines.back(), "LMATID=5;-1");
}

TEST_F(JobFixture, ReadTableOfAHostPacket)
{
    AppTray app;
    NTray& tray = app.tray;
    // What a lone value means depends on the label: FCRV=4 and LMFR reach both sides, but
    // GDEPTH=0.2 and TIND=1.6 are not copied to the left. A ? leaves its side empty, as in
    // LMATTYPE. The label _SHLFP fills the same field that the writer sends as SHLFP.
    const auto packet = PacketOf({
        "JOB=777",
        "DO=L",
        "REM=two, parts",
        "STATUS=0;OK",
        "FMFR=A/B:C*",
        "FRAM=M<1>",
        "EYESIZ=50",
        "DBL=17.5",
        "FUPC=42",
        "ETYP=0",
        "FTYP=3",
        "FCRV=4",
        "GWIDTH=0.5;0.6",
        "GDEPTH=0.2",
        "LMFR=Hoya",
        "LNAM=Id;Lx",
        "LTYP=SV;PR",
        "LIND=1.5;1.6",
        "AR=1",
        "CPID=7",
        "POLAR=1",
        "GRADIENT=0",
        "TINT=Grey",
        "FRNT=5.5;5.75",
        "GBASE=6;6.25",
        "GCROS=7;7.25",
        "AX=90;45",
        "PRVM=1;2",
        "PRVA=180;270",
        "CTHICK=2.1;2.2",
        "DIA=65;70",
        "CRIB=65;70",
        "SPH=-1.25;1.5",
        "CYL=-0.5;-0.75",
        "BEVP=7;1",
        "BEVM=0.4;0.5",
        "_QTV_BEVA=F;12.5",
        "_QTV_GRVA=D",
        "_SHLFP=3",
        "_SHLFM=0.1;0.2",
        "SHLFC=5;6",
        "POLISH=1",
        "FPINB=0;1.2",
        "PINB=0.3;0",
        "DRILLE=R;C;3;4",
        "BSIZ=0.1;0.2",
        "CSIZ=0.3;0.4",
        "_USERBSIZ=0.5;0.6",
        "_USERCSIZ=0.7;0.8",
        "LMATTYPE=2;?",
        "LMATID=4;5",
        "_QTV_ROUGH_TOOL=11",
        "_QTV_BACK_SB_TOOL=12;13",
        "IPD=31;32",
        "NPD=29;30",
        "OCHT=20;21",
        "SEGHT=18;19",
        "BCOCIN=1;2",
        "SGOCUP=3;4",
        "TIND=1.6",
        "EROCIN=5;6",
        "ADD=2;2.25",
        "LDDRSPH=-2;-3",
        "FBFCUP=7;8",
        "_SHLFH=1.5",
    });
    packet->Parse(&tray);
    NJob::NLens& right = tray.RightLens;
    NJob::NLens& left = tray.LeftLens;
    EXPECT_EQ(tray.Number.GetValue(), "777");
    EXPECT_EQ(tray.DO.GetValue(), "L");
    EXPECT_EQ(tray.Remarks.GetValue(), "two, parts");
    EXPECT_EQ(tray.Status.GetValue(), 0);
    EXPECT_EQ(tray.StatusText.GetValue(), "OK");
    // The characters / : * and, in the model, < and > are dropped without a replacement, so A/B:C*
    // becomes ABC.
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "ABC");
    EXPECT_EQ(tray.Frame.Model.GetValue(), "M1");
    EXPECT_EQ(tray.Frame.EyeSize.GetValue(), 50);
    EXPECT_DOUBLE_EQ(tray.Frame.DBL.GetValue(), 17.5);
    EXPECT_EQ(tray.Frame.UPC.GetValue(), "42");
    // Edge type 0 and frame type 3 with a drill: rimless.
    EXPECT_EQ(tray.Frame.Etyp.GetValue(), 2);
    EXPECT_EQ(tray.Frame.RightEye.mEdgeStyle.Type.GetId(), NJob::NEdgeStyle::EDGE_RIMLESS);
    EXPECT_DOUBLE_EQ(tray.Frame.RightEye.Curve.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(tray.Frame.LeftEye.Curve.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(tray.Frame.LeftEye.Groove.Width.GetValue(), 0.6);
    EXPECT_TRUE(tray.Frame.LeftEye.Groove.Depth.IsEmpty());
    EXPECT_EQ(right.Manufacturer.GetValue(), "Hoya");
    EXPECT_EQ(left.Manufacturer.GetValue(), "Hoya");
    EXPECT_EQ(left.Name.GetValue(), "Lx");
    EXPECT_EQ(right.Type.GetValue(), 1);
    EXPECT_EQ(left.Type.GetValue(), 4);
    EXPECT_DOUBLE_EQ(left.Index.GetValue(), 1.6);
    EXPECT_TRUE(left.AR.GetValue());
    EXPECT_EQ(left.CPID.GetValue(), 7);
    EXPECT_TRUE(right.Polarized.GetValue());
    EXPECT_FALSE(left.GradientTinted.GetValue());
    EXPECT_EQ(left.Tint.GetValue(), "Grey");
    // FRNT describes the front curve, while GBASE, GCROS, AX and the prism records all go to the
    // back curve.
    EXPECT_DOUBLE_EQ(left.FrontCurve.BaseCurve.GetValue(), 5.75);
    EXPECT_DOUBLE_EQ(left.BackCurve.BaseCurve.GetValue(), 6.25);
    EXPECT_DOUBLE_EQ(left.BackCurve.CrossCurve.GetValue(), 7.25);
    EXPECT_NEAR(left.BackCurve.LayoutAxis.GetDegrees(), 45.0, 1e-9);
    EXPECT_DOUBLE_EQ(left.BackCurve.Prism.GetValue(), 2.0);
    EXPECT_NEAR(left.BackCurve.PrismAxis.GetDegrees(), 270.0, 1e-9);
    EXPECT_DOUBLE_EQ(left.Thickness.GetValue(), 2.2);
    EXPECT_DOUBLE_EQ(left.Diameter.GetValue(), 70.0);
    EXPECT_DOUBLE_EQ(left.Crib.GetValue(), 70.0);
    EXPECT_DOUBLE_EQ(right.Sphere.GetValue(), -1.25);
    EXPECT_DOUBLE_EQ(left.Cylinder.GetValue(), -0.75);
    // The numbers in BEVP are the type ids themselves: 7 is automatic, as an empty tray writes it,
    // and 1 is fixed, as the full tray does.
    EXPECT_EQ(right.BevelPosition.Type.GetId(), NJob::NBevel::POSITION_AUTOMATIC);
    EXPECT_EQ(left.BevelPosition.Type.GetId(), NJob::NBevel::POSITION_FIXED);
    EXPECT_DOUBLE_EQ(left.BevelPosition.Modifier.GetValue(), 0.5);
    // No bevel curve: the frame curve stands in.
    EXPECT_DOUBLE_EQ(right.BevelPosition.Curve.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(left.BevelPosition.Curve.GetValue(), 4.0);
    EXPECT_EQ(left.BevelPosition.EdgeAngle.Type.GetId(), 'F');
    EXPECT_NEAR(left.BevelPosition.EdgeAngle.Modifier.GetDegrees(), 12.5, 1e-9);
    EXPECT_EQ(right.GrooveAngle.Type.GetId(), 'D');
    EXPECT_EQ(left.ShelfPostion.Type.GetId(), NJob::NBevel::POSITION_BASE);
    EXPECT_DOUBLE_EQ(left.ShelfPostion.Modifier.GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(left.ShelfPostion.Curve.GetValue(), 6.0);
    EXPECT_TRUE(left.Polish.GetValue());
    // A width of 0 switches a bevel off and a positive one switches it on, so FPINB=0;1.2 gives a
    // front bevel on the left alone and PINB=0.3;0 a back bevel on the right alone.
    EXPECT_FALSE(right.FrontSB.GetValue());
    EXPECT_TRUE(left.FrontSB.GetValue());
    EXPECT_TRUE(right.BackSB.GetValue());
    EXPECT_FALSE(left.BackSB.GetValue());
    // Reading fills the backup copies along with the flags themselves.
    EXPECT_TRUE(left.mBackupFrontSB.GetValue());
    EXPECT_TRUE(left.mBackupPolish.GetValue());
    EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 1);
    EXPECT_DOUBLE_EQ(left.BoxSize.GetValue(), 0.2);
    EXPECT_DOUBLE_EQ(left.CircSize.GetValue(), 0.4);
    EXPECT_DOUBLE_EQ(left.UserBoxSize.GetValue(), 0.6);
    EXPECT_EQ(right.LMATTYPE.GetValue(), 2);
    EXPECT_TRUE(left.LMATTYPE.IsEmpty());
    EXPECT_EQ(left.LMATID.GetValue(), 5);
    // Tool records land in the tool selections that stand beside the tray. The roughing line has
    // one number, which the left lens takes too; the back bevel line has one for each side; a tool
    // without a record stays empty.
    EXPECT_EQ(app.leftTools.GetToolId(NLensToolSelection::ROUGHING).GetValue(), 11);
    EXPECT_EQ(app.leftTools.GetToolId(NLensToolSelection::BACK_SAFETY_BEVELLING).GetValue(), 13);
    EXPECT_TRUE(app.leftTools.GetToolId(NLensToolSelection::FINISHING).IsEmpty());
    EXPECT_DOUBLE_EQ(left.IPD.GetValue(), 32.0);
    EXPECT_DOUBLE_EQ(left.NPD.GetValue(), 30.0);
    EXPECT_DOUBLE_EQ(left.OCHT.GetValue(), 21.0);
    EXPECT_DOUBLE_EQ(left.SEGHT.GetValue(), 19.0);
    EXPECT_DOUBLE_EQ(left.BCOCIN.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(left.SGOCUP.GetValue(), 4.0);
    EXPECT_DOUBLE_EQ(right.TIND.GetValue(), 1.6);
    // With no left value sent, the result is 1.53, neither a copy of the right lens nor empty.
    EXPECT_DOUBLE_EQ(left.TIND.GetValue(), 1.53);
    EXPECT_DOUBLE_EQ(left.EROCIN.GetValue(), 6.0);
    EXPECT_DOUBLE_EQ(left.ADD.GetValue(), 2.25);
    EXPECT_DOUBLE_EQ(left.LDDRSPH.GetValue(), -3.0);
    EXPECT_DOUBLE_EQ(left.FBFCUP.GetValue(), 8.0);
    EXPECT_TRUE(left.SEGWIDTH.IsEmpty());
    EXPECT_TRUE(left.ADD2.IsEmpty());
    // No shelf trace: the shelf height makes both step bevels.
    EXPECT_TRUE(right.StepBevel.GetValue());
    EXPECT_DOUBLE_EQ(left.ShelfPostion.HeightAll.GetValue(), 1.5);
}

TEST_F(JobFixture, FrameTypeDecidesAMissingEdgeType)
{
    // ETYP=0 leaves the edge type open, so it is derived from FTYP and, for frame type 3, from the
    // drills: with a hole it is 2, rimless, and without one it is 3, grooved. Frame types 1 and 2
    // share edge type 1, and the edge style alone tells plastic from metal.
    const struct {
        const char* ftyp;
        bool drill;
        int etyp;
        int edgeType;
    } cases[] = {
        {"FTYP=1", false, 1, NJob::NEdgeStyle::EDGE_PLASTIC},
        {"FTYP=2", false, 1, NJob::NEdgeStyle::EDGE_METAL},
        {"FTYP=3", true, 2, NJob::NEdgeStyle::EDGE_RIMLESS},
        {"FTYP=3", false, 3, NJob::NEdgeStyle::EDGE_GROOVE},
    };
    for (const auto& c : cases) {
        // Each case needs its own tray: a hole left over from the third would count in the fourth,
        // which differs from it just by having none.
        AppTray app;
        std::vector<std::string> lines = {"ETYP=0", c.ftyp};
        if (c.drill) {
            lines.push_back("DRILLE=R;C;3;4");
        }
        PacketOf(lines)->Parse(&app.tray);
        EXPECT_EQ(app.tray.Frame.Etyp.GetValue(), c.etyp) << c.ftyp;
        EXPECT_EQ(app.tray.Frame.RightEye.mEdgeStyle.Type.GetId(), c.edgeType) << c.ftyp;
    }
}

TEST_F(JobFixture, TextValuesCannotCutThemselvesOrInjectRecords)
{
    AppTray source;
    source.tray.Number.SetValue("42");
    // The literal is split before the last word because a hex escape takes in every hex digit that
    // follows: in one piece, the e would become part of the \x1C escape.
    source.tray.Remarks.SetValue("a, b; c\r\nJOB=999\x1D\x1C"
                                 "end");
    source.tray.RightLens.Name.SetValue("Name; with, separators");
    source.tray.LeftLens.Name.SetValue("Other\nname");
    NDcsPacket written;
    written.Parse(source.tray, true);
    // The lens names are read but not written by the job writer: give them a record.
    written.Parse("LNAM", &source.tray.RightLens.Name, &source.tray.LeftLens.Name);

    const auto received = StoreAndSend(written);
    // A text that broke out of its record would raise this count, and its JOB=999 could then
    // replace the number 42.
    EXPECT_EQ(received->GetNumRecords(), written.GetNumRecords());
    AppTray target;
    received->Parse(&target.tray);
    EXPECT_EQ(target.tray.Number.GetValue(), "42");
    // Comma and semicolon stay, since the remarks take up their whole record. Each control
    // character turns into one space, so \r\n gives two and \x1D\x1C two more.
    EXPECT_EQ(target.tray.Remarks.GetValue(), "a, b; c  JOB=999  end");
    // Two names share one record, where a semicolon separates the sides. Semicolon and comma
    // therefore become spaces too, and with the space that already followed each there are two in
    // a row.
    EXPECT_EQ(target.tray.RightLens.Name.GetValue(), "Name  with  separators");
    EXPECT_EQ(target.tray.LeftLens.Name.GetValue(), "Other name");
}
