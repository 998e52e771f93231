/*
 * Traces known outlines on a simulated controller board and checks the finished job: radii, box
 * sizes, circumference, bridge and diopter, and for disturbed runs the error, the text shown and
 * the commands sent. A test starts the core, places a shape for one or both eyes, lets Trace step
 * the state machine to its end and then reads the globals jobdata and Error. Board faults such as
 * dropouts, glitches, hangs and a dead interrupt are switched on before the trace. Tests that need
 * a stop in mid-trace fill tempjobdata themselves and use Run.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

using TracerTest::CoreOnSimulatedBoard;
using TracerTest::LargestRadiusError;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fails when the board noted a command that broke its rules. The text after the check is evaluated
// only on failure, so front() is not called on an empty list.
void ExpectConforming(NSimulatedBoard& board)
{
    EXPECT_TRUE(board.Violations().empty()) << board.Violations().front();
}

// Lengths in the result are in hundredths of a millimetre, so a 50 mm circle has boxes of 5000.
TEST(CommonTrace, CircleOfBothEyesGivesTheCircleWithItsMeasures)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const NContourShape circle = NContourShape::Circle(50.0);
    core.Board().SetRightModel(NContourModel(circle, OBJECT_FRAME));
    core.Board().SetLeftModel(NContourModel(circle, OBJECT_FRAME));
    core.Board().SetTransferCounts(7019);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_BOTH), 0);

    EXPECT_EQ(Error, 0) << core.Output().Text();
    for (const EyeResult* eye : {&jobdata.RightEye, &jobdata.LeftEye}) {
        EXPECT_LT(LargestRadiusError(*eye, circle), 0.02);
        EXPECT_NEAR(eye->Abox, 5000, 3);
        EXPECT_NEAR(eye->Bbox, 5000, 3);
        // The circumference is that of the polygon through 400 points, not of the circle: 400 * 50
        // * sin(pi / 400) is 157.078 mm, against 157.080 for the true circle.
        EXPECT_NEAR(eye->Circ, 400 * 50.0 * std::sin(kPi / 400) * 100, 4);
        EXPECT_NEAR(eye->ED, 5000, 4);
        // A flat outline reports 0.1 and not 0.
        EXPECT_FLOAT_EQ(eye->Diopter, 0.1F);
    }
    // 7019 counts are 70.01 mm between the rotation centres, 25 mm on each side.
    EXPECT_NEAR(jobdata.DBL, 2001, 3);
    // A frame is traced with argument 1 for command 36; lenses and patterns further down get 0.
    EXPECT_EQ(core.Board().LastData(36), std::vector<uint8_t>{1});
    EXPECT_EQ(core.Board().CountOf(48), 2U);
    ExpectConforming(core.Board());
}

// The index offset the board reports for a job trace is the core's axis offset, which
// the live copy of the trace reads; the outline comes out the same whatever it is.
TEST(CommonTrace, TheBoardsIndexOffsetIsTheCoresAxisOffset)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const NContourShape circle = NContourShape::Circle(50.0);
    core.Board().SetRightModel(NContourModel(circle, OBJECT_FRAME));
    core.Board().SetIndexOffset(37);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, 0) << core.Output().Text();
    EXPECT_EQ(data_axis_offset, 37);
    EXPECT_LT(LargestRadiusError(jobdata.RightEye, circle), 0.02);
}

// Two different side lengths show that the boxes are not swapped, which a circle could not.
TEST(CommonTrace, RoundedRectangleGivesItsBoxAndCircumference)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const double width = 52.0;
    const double height = 34.0;
    const double corner = 4.0;
    const NContourShape frame = NContourShape::RoundedRectangle(width, height, corner);
    core.Board().SetRightModel(NContourModel(frame, OBJECT_FRAME));
    core.Board().SetLeftModel(NContourModel(frame, OBJECT_FRAME));

    ASSERT_GT(core.Trace(OBJECT_FRAME, 2, EYES_BOTH), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    // The straight sides lose two corner radii each and the four corners make one full circle: 172
    // - 32 + 25.13 gives 165.13 mm, or about 16513 in the result. The allowance of 40 is 0.4 mm.
    const double perimeter = 2.0 * (width + height) - 8.0 * corner + 2.0 * kPi * corner;
    for (const EyeResult* eye : {&jobdata.RightEye, &jobdata.LeftEye}) {
        // Corner sharpening lifts a few radii by up to 0.075 mm.
        EXPECT_LT(LargestRadiusError(*eye, frame), 0.12);
        EXPECT_NEAR(eye->Abox, width * 100, 6);
        EXPECT_NEAR(eye->Bbox, height * 100, 6);
        EXPECT_NEAR(eye->Circ, perimeter * 100, 40);
    }
    ExpectConforming(core.Board());
}

// The frame sits 1.5 mm off the rotation centre. The radii are compared with the unshifted
// outline, so the result must have been centred, and the shift must survive as the decentration.
TEST(CommonTrace, OffCentreFrameIsCentredAndItsDecentrationKept)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const NContourShape frame = NContourShape::RoundedRectangle(50.0, 30.0, 6.0);
    core.Board().SetRightModel(NContourModel(frame.Shifted(1.5, 0.0), OBJECT_FRAME));

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    ASSERT_EQ(Error, 0);
    EXPECT_NEAR(jobdata.RightEye.Decentration, 1.5, 0.02);
    EXPECT_LT(LargestRadiusError(jobdata.RightEye, frame), 0.12);
    // With only one eye traced there is no distance between two eyes to give.
    EXPECT_EQ(jobdata.DBL, 0);
}

// The diopter is checked only for a plausible range, while the outline must still match the flat
// shape, with the curve taken out of the radii.
TEST(CommonTrace, FrameOnABaseCurveGivesItsDiopter)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const NContourShape frame = NContourShape::RoundedRectangle(54.0, 36.0, 5.0).WithBaseCurve(4.0);
    core.Board().SetRightModel(NContourModel(frame, OBJECT_FRAME));

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    ASSERT_EQ(Error, 0);
    EXPECT_GT(jobdata.RightEye.Diopter, 1.0F);
    EXPECT_LT(jobdata.RightEye.Diopter, 8.0F);
    EXPECT_LT(LargestRadiusError(jobdata.RightEye, frame), 0.15);
}

struct TipCase {
    const char* name;
    uint8_t object;
    uint8_t eyes;
};

// The test library finds this by the type's namespace and prints the case by its name; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const TipCase& tipCase, std::ostream* stream)
{
    *stream << tipCase.name;
}

// Each case gets its own core and board, so no state of one object's trace carries over on the
// board to the next.
class CompensatedTrace : public ::testing::TestWithParam<TipCase> {};

// The same shape goes in for every object, although each is touched differently. It has to come
// back the same within 0.15 mm, so a wrong or missing compensation for one object shows up as a
// radius error.
TEST_P(CompensatedTrace, LensOrPatternOutlineComesBackThroughTheTipCompensation)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    const NContourShape shape = NContourShape::RoundedRectangle(48.0, 32.0, 8.0);
    core.Board().SetRightModel(NContourModel(shape, GetParam().object));
    core.Board().SetLeftModel(NContourModel(shape, GetParam().object));

    ASSERT_GT(core.Trace(GetParam().object, 0, GetParam().eyes), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    // Both eyes carry the model, but only the requested one is traced, so the result is taken from
    // that side.
    const EyeResult& eye = GetParam().eyes == EYES_LEFT ? jobdata.LeftEye : jobdata.RightEye;
    EXPECT_LT(LargestRadiusError(eye, shape), 0.15);
    EXPECT_NEAR(eye.Abox, 4800, 15);
    EXPECT_NEAR(eye.Bbox, 3200, 15);
    // Lenses and patterns are traced in the one holder.
    EXPECT_EQ(core.Board().LastData(36), std::vector<uint8_t>{0});
    ExpectConforming(core.Board());
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Objects, CompensatedTrace,
                         ::testing::Values(TipCase{"Pattern", OBJECT_PATTERN, EYES_RIGHT},
                                           TipCase{"RimlessLens", OBJECT_RIMLESS_LENS, EYES_RIGHT},
                                           TipCase{"BeveledLens", OBJECT_BEVELED_LENS, EYES_RIGHT},
                                           TipCase{"LeftPattern", OBJECT_PATTERN, EYES_LEFT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The right side must stay empty, both in the measures and in the point data, so that a caller can
// tell which eye was traced.
TEST(CommonTrace, LeftOnlyLensFillsTheLeftEye)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetLeftModel(NContourModel(NContourShape::Circle(44.0), OBJECT_BEVELED_LENS));

    ASSERT_GT(core.Trace(OBJECT_BEVELED_LENS, 0, EYES_LEFT), 0);

    ASSERT_EQ(Error, 0);
    EXPECT_NEAR(jobdata.LeftEye.Abox, 4400, 6);
    EXPECT_EQ(jobdata.RightEye.Abox, 0);
    EXPECT_NE(le_data[0].Radius, 0);
    EXPECT_EQ(re_data[0].Radius, 0);
}

struct BoardErrorCase {
    uint8_t code;
    const char* text;
};

void PrintTo(const BoardErrorCase& errorCase, std::ostream* stream)
{
    *stream << static_cast<int>(errorCase.code);
}

// One case per error code the board can report, each with the exact text the user gets.
class BoardError : public ::testing::TestWithParam<BoardErrorCase> {};

TEST_P(BoardError, ReachesTheCallerWithItsText)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    // The last value is how often the error comes: 1 lets a second attempt succeed, as in the
    // dropout test below, while -1 repeats it in every attempt.
    core.Board().SetTraceError({GetParam().code, 100, -1});
    uint8_t verify = 1;

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT, &verify), 0);

    EXPECT_EQ(Error, GetParam().code);
    EXPECT_TRUE(core.Output().Contains(GetParam().text)) << core.Output().Text();
    EXPECT_EQ(ErrorText(GetParam().code), GetParam().text);
    // A verification asked for with 1 must not be left open when the trace fails: it ends as 4,
    // along with its own message.
    EXPECT_EQ(verify, 4);
    EXPECT_TRUE(core.Output().Contains("Verification failed due to error!"));
    ExpectConforming(core.Board());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BoardError,
    ::testing::Values(BoardErrorCase{4, "Trace eye not part of Trace Object.\n"},
                      BoardErrorCase{41, "Z extension limit exceeded.\n"},
                      BoardErrorCase{51, "User stopped trace. Verify stylus is retracted.\n"},
                      BoardErrorCase{52, "Problem moving between eyes.\n"},
                      BoardErrorCase{53, "Stylus dropout detected.\n"},
                      BoardErrorCase{54, "Insufficient data collected.\n"},
                      BoardErrorCase{55, "No frame detected.\n"}, BoardErrorCase{56, "No pattern/lens detected.\n"},
                      BoardErrorCase{57, "Wrong pattern or bad orientation.\n"},
                      BoardErrorCase{86, "Using default setup values.\n"},
                      BoardErrorCase{90, "Rotation fault - trace aborted.\n"},
                      BoardErrorCase{92, "Recalibrate if biases changed.\n"},
                      BoardErrorCase{98, "Stylus not positioned properly.\n"}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// The first attempt loses the stylus and the second goes through, so the run ends without an error
// although the board reported one.
TEST(CommonTrace, FalloutIsRetracedHigherAndThenSucceeds)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetTraceError({ERROR_STYLUS_DROPOUT, 150, 1});
    core.Board().SetFallout(1234, 0);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, 0) << core.Output().Text();
    EXPECT_EQ(core.Board().TraceStarts(), 2);
    // The retrace goes 60 counts higher than the frame bevel position 845.
    const auto commands = core.Board().Commands();
    bool raised = false;
    for (const auto& sent : commands) {
        // 845 + 60 is 905, or 0x0389, sent low byte first. The whole log is searched because
        // LastData would show only the latest command 50, and the position may have been set again
        // since.
        raised = raised || (sent.command == 50 && sent.data == std::vector<uint8_t>{0x89, 0x03});
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(core.Output().Contains("Fallout Counter: 1\n"));
    // No model was placed, so this is the board's default shape, a circle of 50 mm.
    EXPECT_LT(LargestRadiusError(jobdata.RightEye, NContourShape::Circle(50.0)), 0.02);
}

// The dropout now comes in every attempt. There is one retrace and no third start, so a frame that
// cannot be traced does not keep the machine going for ever.
TEST(CommonTrace, SecondFalloutAtTheSameSideEndsTheTrace)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetTraceError({ERROR_STYLUS_DROPOUT, 150, -1});
    core.Board().SetFallout(0, -5);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, ERROR_STYLUS_DROPOUT);
    EXPECT_EQ(core.Board().TraceStarts(), 2);
}

// The glitch happens once, so the retrace is good and nothing of the first attempt remains as an
// error.
TEST(CommonTrace, RadiusGlitchAtTheStartRetracesOnce)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetStartGlitch(150, 1);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, 0);
    EXPECT_EQ(core.Board().TraceStarts(), 2);
    EXPECT_TRUE(core.Output().Contains("An 'r' Glitch.\n"));
    EXPECT_TRUE(core.Output().Contains("start retrace # 1\n"));
}

// With 99 glitches every attempt is bad. The retrace is still made only once, and then the data
// bump error ends the run.
TEST(CommonTrace, RadiusGlitchOnTheRetraceEndsWithTheDataBumpError)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetStartGlitch(150, 99);

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, ERROR_DATA_BUMP);
    EXPECT_EQ(core.Board().TraceStarts(), 2);
    EXPECT_TRUE(core.Output().Contains("Data bump at start of trace.\n"));
}

// Slow readings keep the trace going until the stop arrives. A stop asked for by the user is no
// error, so Error stays 0.
TEST(CommonTrace, StopDuringTheReadingsStopsTheBoardAndPutsTheBevelPositionBack)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetReadingsPerPoll(2);
    tempjobdata.TraceObject = OBJECT_FRAME;
    tempjobdata.FrameType = 1;
    tempjobdata.Eyes = EYES_RIGHT;
    // Cleared after the start-up, so that the count of command 37 below belongs to this run.
    core.Board().ClearLog();

    ASSERT_GT(core.Run(0, nullptr, 200000, 40), 0);

    EXPECT_EQ(Error, 0);
    EXPECT_TRUE(core.Output().Contains("stopping common trace"));
    EXPECT_EQ(core.Board().CountOf(37), 1U);
    // The order matters: the board is stopped first, and the bevel position, 845 or 0x034D, goes
    // out as the very last command, ready for the next trace.
    EXPECT_EQ(core.Board().CommandBytes().back(), 50);
    EXPECT_EQ(core.Board().LastData(50), (std::vector<uint8_t>{0x4d, 0x03}));
}

// The readings dry up after 200, so only the board time-out can end the wait. The board must also
// be told to stop, since it may still be moving.
TEST(CommonTrace, BoardThatNeverFinishesTheTraceTimesOut)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetTraceHangsAfter(200);
    gBoardTimeoutMs = 5000;

    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);

    EXPECT_EQ(Error, ERROR_BOARD_TIMEOUT);
    EXPECT_TRUE(core.Output().Contains("Controller board timed out.\n"));
    EXPECT_GE(core.Board().CountOf(37), 1U);
}

// Here the stop itself is what hangs. Waiting for the motion to end is bounded by the same
// time-out, and the user's stop then does end with an error.
TEST(CommonTrace, StopThatTheBoardNeverFinishesTimesOut)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetStopLeavesMotion(true);
    core.Board().SetReadingsPerPoll(2);
    gBoardTimeoutMs = 5000;
    tempjobdata.TraceObject = OBJECT_FRAME;
    tempjobdata.Eyes = EYES_RIGHT;

    ASSERT_GT(core.Run(0, nullptr, 200000, 30), 0);

    EXPECT_EQ(Error, ERROR_BOARD_TIMEOUT);
    EXPECT_TRUE(core.Output().Contains("stopping common trace"));
}

// The run must give up after a few calls. Without the interrupt no reply can be read, so going on
// would only collect one read time-out after another.
TEST(CommonTrace, BoardThatNeverRaisesTheInterruptEndsTheRunWithALinkError)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetInterruptDead(true);

    const int calls = core.Trace(OBJECT_FRAME, 1, EYES_RIGHT);

    ASSERT_GT(calls, 0);
    EXPECT_LT(calls, 50);
    EXPECT_EQ(Error, ERROR_BOARD_LINK);
    EXPECT_TRUE(core.Output().Contains("SPI Read Timeout"));
    EXPECT_TRUE(core.Output().Contains("No reply from the controller board.\n"));
}

// Which error comes depends on the object and does not matter; the test asks that there is one.
// All three runs use the same core, so each also has to start properly after a failed one.
TEST(CommonTrace, GarbageReadingsEndInAnErrorAndNoCrash)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    core.Board().SetGarbageReadings(true);

    for (uint8_t object : {OBJECT_FRAME, OBJECT_PATTERN, OBJECT_BEVELED_LENS}) {
        ASSERT_GT(core.Trace(object, 1, EYES_RIGHT), 0);
        EXPECT_NE(Error, 0);
    }
    ExpectConforming(core.Board());
}

// The caller's verify value chooses the check and takes its outcome: 1 turns into 2 for the
// circumference, and 5 turns into 3 for the axis.
TEST(CommonTrace, VerificationsOfACalibratedFrameAndPatternPass)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    setup.RightTemplateDiameter = 50.21F;
    uint8_t verify = 1;
    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT, &verify), 0);
    EXPECT_EQ(verify, 2) << core.Output().Text();
    EXPECT_NEAR(gTcirc, 50.0 * kPi, 0.05);

    verify = 5;
    // The axis check needs a shape with a direction, so the round default gives way to a D hole
    // turned by 0.02 rad.
    core.Board().SetRightModel(NContourModel(NContourShape::DHole(48.0, 15.0).Rotated(0.02), OBJECT_FRAME));
    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT, &verify), 0);
    EXPECT_EQ(verify, 3);
    EXPECT_NEAR(gIcount, 0.02 * THETA_COUNTS_PER_RADIAN, 5);
}

// The first trace must leave no folder at all. That also makes the second trace's folder the only
// entry, so taking the first one the iterator gives is enough.
TEST(CommonTrace, DebugFilesGoIntoTheRunFolderOnlyWhenEnabled)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);
    EXPECT_FALSE(std::filesystem::exists("TraceFiles"));

    gWriteTempDebugFiles = true;
    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_BOTH), 0);
    ASSERT_TRUE(std::filesystem::exists("TraceFiles"));
    const auto run = *std::filesystem::directory_iterator("TraceFiles");
    EXPECT_TRUE(std::filesystem::exists(run.path() / "RawAndAdjusted_R0.csv"));
    EXPECT_TRUE(std::filesystem::exists(run.path() / "RawAndAdjusted_L0.csv"));
    std::ifstream final(run.path() / "Final.csv");
    const std::string text((std::istreambuf_iterator<char>(final)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Trace:       FRAME"), std::string::npos);
    EXPECT_NE(text.find("DBL: "), std::string::npos);
}

// Asking without a job, before the first trace or after a finished one, answers 1 at once. The
// unchanged log shows that such a call sends nothing, so a caller may go on polling without
// starting a new trace.
TEST(CommonTrace, EndedRunKeepsAnsweringDone)
{
    CoreOnSimulatedBoard core;
    ASSERT_EQ(core.Initialize(), 1);
    uint16_t control = 0;
    uint8_t verify = 0;
    EXPECT_EQ(CommonTrace(&control, 0, &verify), 1);
    ASSERT_GT(core.Trace(OBJECT_FRAME, 1, EYES_RIGHT), 0);
    const size_t sent = core.Board().Commands().size();
    EXPECT_EQ(CommonTrace(&control, 0, &verify), 1);
    EXPECT_EQ(core.Board().Commands().size(), sent);
}

} // namespace
