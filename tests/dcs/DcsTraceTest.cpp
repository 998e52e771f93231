/*
 * Checks trace records in both directions: shapes are written into a packet as a header, radius
 * records and, where spacing needs them, angle records, and packets built from literal lines are
 * parsed back into shapes. Format 1 is compared as exact text, while all four formats go through a
 * file and the wire helper and are compared point by point. The rest feeds the parser headers and
 * values that a peer may get wrong, to separate what is skipped, what is marked invalid and what
 * raises an error. The fixture's packet and shapes are the only state that passes from writing to
 * reading.
 */
#include "DcsTestSupport.h"
#include "dcs/NDcsRecordRA.h"
#include "dcs/NDcsRecordTRCFMT.h"
#include "job/NShape.h"
#include "params/NBoolParam.h"

#include <cmath>
#include <filesystem>

using DcsTest::LinesOf;
using DcsTest::PacketOf;
using NJob::NShape;

namespace {

struct TraceFixture : DcsTest::Fixture {
    void Write(const NShape& shape, const char* side, int format, const char* label = "TRCFMT")
    {
        NDcsRecordTRCFMT(label).FormatShapeData(&packet, &shape, side, format);
    }
    // Passes both shapes and both flags, so a trace of one eye also runs through the completion of
    // the other one.
    void Read(NDcsPacket& from, const char* label = "TRCFMT")
    {
        NDcsRecordTRCFMT(label).Parse(&from, &right, &left, &rightReceived, &leftReceived);
    }
    // An uneven trace of count points whose radii and angle steps both vary.
    void Uneven(NShape& shape, int count)
    {
        std::vector<std::pair<double, double>> points;
        double angle = 0.0;
        for (int i = 0; i < count; ++i) {
            points.emplace_back(25.0 + 8.0 * std::sin(i * 0.05) + (i % 7) * 0.01, angle);
            // The factor cycles through 0.5, 1 and 1.5, which averages 1, so the trace makes one
            // turn. With 1000 points the steps are 0.18, 0.36 and 0.54 degrees and the last point
            // lies at 359.64.
            angle += (360.0 / count) * (0.5 + (i % 3) * 0.5);
            angle = std::fmod(angle, 360.0);
        }
        DcsTest::SetPolar(shape, points);
    }
    static void ExpectSamePoints(NShape& expected, NShape& actual)
    {
        // A failed assertion leaves only this helper, which is enough to keep the loop from
        // indexing past a shorter shape.
        ASSERT_EQ(actual.GetNumPoints(), expected.GetNumPoints());
        for (int i = 0; i < expected.GetNumPoints(); ++i) {
            // Values travel as whole hundredths, so rounding may move one by half a hundredth.
            EXPECT_NEAR(actual[i].R.GetValue(), expected[i].R.GetValue(), 0.005) << i;
            EXPECT_NEAR(actual[i].A.GetDegrees(), expected[i].A.GetDegrees(), 0.005) << i;
        }
    }

    NDcsPacket packet;
    NShape source{"Source", nullptr};
    NShape right{"Right", nullptr};
    NShape left{"Left", nullptr};
    // Not the same as "has points": after a trace for B both shapes are filled, but only the right
    // flag is true.
    NBoolParam rightReceived;
    NBoolParam leftReceived;
};

} // namespace

TEST_F(TraceFixture, EvenTextTraceIsTenRadiiPerRecordWithoutAngles)
{
    DcsTest::SetEven(source, 400, [](int) { return 25.0; });
    Write(source, "R", 1);
    const auto lines = LinesOf(packet);
    // One header and 400 / 10 = 40 radius records.
    ASSERT_EQ(lines.size(), 41U);
    EXPECT_EQ(lines[0], "TRCFMT=1;400;E;R;F");
    EXPECT_EQ(lines[1], "R=2500;2500;2500;2500;2500;2500;2500;2500;2500;2500");
    EXPECT_EQ(lines[40], lines[1]);

    NDcsPacket odd;
    DcsTest::SetEven(source, 405, [](int) { return 25.0; });
    // Format 7 is asked for, yet the header says 1, and under this label the radii go out as S.
    // The 405 points give 40 full records, one of five values and the header: 42 lines.
    NDcsRecordTRCFMT("SHLFFMT").FormatShapeData(&odd, &source, "L", 7);
    const auto oddLines = LinesOf(odd);
    ASSERT_EQ(oddLines.size(), 42U);
    EXPECT_EQ(oddLines[0], "SHLFFMT=1;405;E;L;F");
    EXPECT_EQ(oddLines[41], "S=2500;2500;2500;2500;2500");
}

TEST_F(TraceFixture, ValuesAreHundredthsToTheNearest)
{
    // A half goes up: 24.125 is 2412.5 hundredths and becomes 2413. The angle 200.004 loses its
    // last digit and becomes 20000. The underscore of the label is carried into the names of the
    // value records.
    DcsTest::SetPolar(source, {{24.995, 0.0}, {24.125, 90.0}, {25.004, 100.0}, {25.006, 200.004}});
    NDcsRecordTRCFMT("_SHLFFMT").FormatShapeData(&packet, &source, "R", 1);
    EXPECT_EQ(LinesOf(packet),
              (std::vector<std::string>{"_SHLFFMT=1;4;U;R;F", "_S=2500;2413;2500;2501", "_SA=0;9000;10000;20000"}));
}

TEST_F(TraceFixture, SpacingLetters)
{
    // E promises that a reader can rebuild the angles from the count alone, starting at 0 and
    // going upwards. So 0, 120, 240 earns it, while the same steps from 10 need their angles
    // written and get U.
    const struct {
        std::vector<std::pair<double, double>> points;
        const char* letter;
    } cases[] = {
        {{{20, 0}, {20, 100}, {20, 200}}, "U"},
        {{{20, 0}, {20, 120}, {20, 60}}, "C"},
        {{{20, 0}, {20, 120}, {20, 240}}, "E"},
        {{{20, 10}, {20, 130}, {20, 250}}, "U"},
        // Equal steps downwards: a reader would rebuild them upwards.
        {{{20, 0}, {20, 240}, {20, 120}}, "U"},
        {{}, "E"},
    };
    for (const auto& c : cases) {
        DcsTest::SetPolar(source, c.points);
        EXPECT_EQ(NDcsRecordTRCFMT::SpacingLetter(&source), c.letter) << c.points.size();
    }
}

TEST_F(TraceFixture, TextRecordReading)
{
    DcsTest::SetEven(right, 4, [](int) { return 10.0; });
    // The result is the index after the last point stored. Reading stops at the question mark, so
    // 2400 is not stored and point 2 keeps its 10.0.
    EXPECT_EQ(NDcsRecordRA::Parse(NDcsRecord("R=2500;2498;?;2400"), "R", 0, &right, 1), 2U);
    EXPECT_DOUBLE_EQ(right[0].R.GetValue(), 25.0);
    EXPECT_DOUBLE_EQ(right[1].R.GetValue(), 24.98);
    EXPECT_DOUBLE_EQ(right[2].R.GetValue(), 10.0);
    EXPECT_EQ(NDcsRecordRA::Parse(NDcsRecord("A=9000"), "A", 3, &right, 1), 4U);
    EXPECT_DOUBLE_EQ(right[3].A.GetDegrees(), 90.0);
    // Values are whole hundredths; one with a decimal point is stored as 0 instead of 25.5.
    NDcsRecordRA::Parse(NDcsRecord("R=25.5"), "R", 0, &right, 1);
    EXPECT_DOUBLE_EQ(right[0].R.mValue, 0.0);
    // A record of an unknown name stores nothing, so the start index comes back unchanged.
    EXPECT_EQ(NDcsRecordRA::Parse(NDcsRecord("X=1;2"), "X", 1, &right, 1), 1U);
    // The shape has four points and is not grown to take a fifth value.
    EXPECT_DCS_ERROR(NDcsRecordRA::Parse(NDcsRecord("R=1;2;3;4;5"), "R", 0, &right, 1), "ERR_SHAPE_POINT_OUT_OF_RANGE");
}

TEST_F(TraceFixture, BothEyesFromOneTraceAndTheMirrorOfAnEmptyEye)
{
    const auto trace = PacketOf({"TRCFMT=1;4;E;B;F", "R=2000;2000;2000;2000"});
    Read(*trace);
    ASSERT_EQ(right.GetNumPoints(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(right[i].R.GetValue(), 20.0);
        EXPECT_NEAR(right[i].A.GetDegrees(), i * 90.0, 1e-9);
    }
    EXPECT_EQ(left.GetNumPoints(), 4);
    EXPECT_TRUE(rightReceived.GetValue());
    EXPECT_FALSE(leftReceived.GetValue());
}

TEST_F(TraceFixture, MirrorCompletesAOneEyeTrace)
{
    // The left eye only: the right one becomes its mirror image about 90 degrees.
    DcsTest::SetPolar(source, {{20, 0}, {21, 30}, {22, 100}, {23, 200}});
    Write(source, "L", 1);
    Read(packet);
    ASSERT_EQ(left.GetNumPoints(), 4);
    ASSERT_EQ(right.GetNumPoints(), 4);
    EXPECT_EQ(right.GetSide(), 'R');
    for (int i = 0; i < 4; ++i) {
        // The mirror of an angle a is 180 - a; the extra turn keeps the argument of fmod positive.
        // An angle of 30 gives 510 and so 150, and 200 gives 340.
        const double mirrored = std::fmod(540.0 - left[i].A.GetDegrees(), 360.0);
        bool found = false;
        // Searched by angle, because mirroring may reorder the points.
        for (int j = 0; j < 4; ++j) {
            if (std::fabs(right[j].A.GetDegrees() - mirrored) < 1e-6) {
                EXPECT_DOUBLE_EQ(right[j].R.GetValue(), left[i].R.GetValue());
                found = true;
            }
        }
        EXPECT_TRUE(found) << i;
    }
    EXPECT_TRUE(leftReceived.GetValue());
    EXPECT_FALSE(rightReceived.GetValue());
}

TEST_F(TraceFixture, ImpossibleRadiiAreMarkedOnlyOnTheEdgeTrace)
{
    // 4600 is a radius of 46.00, which is refused on the edge trace but kept on the shelf trace
    // below. A refused value still occupies its point, so the ones after it keep their index.
    const auto edge = PacketOf({"TRCFMT=1;3;E;R;F", "R=12a4;4600;2000"});
    Read(*edge);
    EXPECT_FALSE(right[0].R.IsValid());
    EXPECT_FALSE(right[1].R.IsValid());
    EXPECT_TRUE(right[2].R.IsValid());
    const auto shelf = PacketOf({"SHLFFMT=1;3;E;R;F", "S=12a4;4600;2000"});
    Read(*shelf, "SHLFFMT");
    EXPECT_TRUE(right[1].R.IsValid());
    EXPECT_DOUBLE_EQ(right[1].R.GetValue(), 46.0);
}

TEST_F(TraceFixture, UnusableHeadersAreSkipped)
{
    // Points known beforehand show that a skipped header leaves the shape alone, even with a
    // radius record behind it.
    DcsTest::SetEven(right, 3, [](int) { return 10.0; });
    for (const char* header : {"TRCFMT=?;400;E;R;F", "TRCFMT=0;400;E;R;F", "TRCFMT=", "TRCFMT=1;400;E;X;F"}) {
        const auto trace = PacketOf({header, "R=2000;2000"});
        Read(*trace);
        EXPECT_EQ(right.GetNumPoints(), 3) << header;
        EXPECT_DOUBLE_EQ(right[0].R.GetValue(), 10.0) << header;
    }
}

TEST_F(TraceFixture, PointCountOfAPeerIsBounded)
{
    // One above the limit, the largest int and a negative count: each must fail before the shape
    // is sized by it.
    for (const char* header : {"TRCFMT=1;4801;E;R;F", "TRCFMT=2;2147483647;E;R;F", "TRCFMT=1;-4;E;R;F"}) {
        const auto trace = PacketOf({header, "R=2000"});
        EXPECT_DCS_ERROR(Read(*trace), "ERR_TRACE_POINT_COUNT");
        EXPECT_EQ(right.GetNumPoints(), 0) << header;
    }
    // Exactly at the limit. The count comes from the header, though the data holds a single byte.
    const auto largest = PacketOf({"TRCFMT=2;4800;E;R;F", "R=\x01"});
    Read(*largest);
    EXPECT_EQ(right.GetNumPoints(), NDcsRecordTRCFMT::MAX_TRACE_POINTS);
}

TEST_F(TraceFixture, UnknownFormatWithDataIsAClearError)
{
    // Unlike format 0 or a question mark, which are skipped, an unknown number raises an error.
    const auto trace = PacketOf({"TRCFMT=7;2;E;R;F", "R=2000;2000"});
    EXPECT_DCS_ERROR(Read(*trace), "ERR_TRACE_FORMAT");
}

TEST_F(TraceFixture, EveryFormatWritesAndReadsBackTheSameTrace)
{
    Uneven(source, 1000);
    for (int format = 1; format <= 4; ++format) {
        NDcsPacket written;
        NDcsRecordTRCFMT("TRCFMT").FormatShapeData(&written, &source, "R", format);
        // Text takes a header, 100 radius and 100 angle records; the encoded formats put all radii
        // in one record and all angles in another.
        EXPECT_EQ(written.GetNumRecords(), format == 1 ? 201U : 3U) << format;

        std::filesystem::create_directory("savedJobs");
        written.WritePacket("savedJobs/trace.job");
        NDcsPacket stored;
        stored.ReadPacket("savedJobs/trace.job");
        const auto received = DcsTest::OverTheWire(stored);
        // The same right shape serves all four formats, so each reading has to replace the points
        // of the one before.
        Read(*received);
        ExpectSamePoints(source, right);
        EXPECT_EQ(received->GetFrame(), written.GetFrame()) << format;
    }
}

TEST_F(TraceFixture, EncodedTraceOfEveryEscapedByteSurvives)
{
    // Radii whose encoded words hold each escaped byte, the separators, a blank and NUL.
    std::vector<std::pair<double, double>> points;
    const int low[] = {0x06, 0x0A, 0x0D, 0x11, 0x13, 0x15, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x3B, 0x2C, 0x20, 0x00, 0x3D};
    for (size_t i = 0; i < std::size(low); ++i) {
        // The step is 22.5 degrees; moving point 3 from 67.5 to 68.5 makes the spacing uneven, so
        // that angles are encoded too. The first radius is 0x0106 = 262 hundredths, or 2.62.
        points.emplace_back((0x0100 + low[i]) / 100.0, i * 360.0 / std::size(low) + (i == 3 ? 1.0 : 0.0));
    }
    // Here both bytes of the word are the same special byte, so two of them stand side by side.
    points.emplace_back(0x1B1B / 100.0, 359.0);
    points.emplace_back(0x2020 / 100.0, 359.5);
    DcsTest::SetPolar(source, points);
    for (int format = 2; format <= 4; ++format) {
        NDcsPacket written;
        NDcsRecordTRCFMT("TRCFMT").FormatShapeData(&written, &source, "R", format);
        std::filesystem::create_directory("savedJobs");
        written.WritePacket("savedJobs/escapes.job");
        NDcsPacket stored;
        stored.ReadPacket("savedJobs/escapes.job");
        const auto received = DcsTest::OverTheWire(stored);
        NShape read("Read", nullptr);
        // A reader that wants one eye may pass null for the other shape and for both flags.
        NDcsRecordTRCFMT("TRCFMT").Parse(received.get(), &read, nullptr, nullptr, nullptr);
        ASSERT_EQ(read.GetNumPoints(), source.GetNumPoints()) << format;
        for (int i = 0; i < source.GetNumPoints(); ++i) {
            // The raw value is compared because 69.39 and 82.24 lie beyond the 46.00 that an edge
            // trace already marks invalid.
            EXPECT_NEAR(read[i].R.mValue, source[i].R.GetValue(), 1e-9) << format << " " << i;
            EXPECT_NEAR(read[i].A.GetDegrees(), source[i].A.GetDegrees(), 0.005) << format << " " << i;
        }
    }
}
