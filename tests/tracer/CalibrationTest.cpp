/*
 * Runs the calibration routines against a simulated controller board and checks what they leave
 * behind in three places: the global setup record, the setup file and the log of commands the
 * board received. A test puts a shape with known offsets on the board, enters the template's
 * diameter in the temp globals, runs a routine by its number to its end and compares. Successful
 * runs must leave file and record byte for byte equal; refused or stopped ones must leave the
 * values as they were. The bevel capture is driven call by call instead, with scripted keys.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/CalibBevel.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using TracerTest::CoreOnSimulatedBoard;

namespace {

// A file that cannot be opened gives an empty vector, so comparing before and after also shows
// that a run created no file where there was none.
std::vector<uint8_t> SetupFileBytes()
{
    std::ifstream file(SetupFileName, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The raw bytes of the record, padding and all, which is what the setup file is compared with.
std::vector<uint8_t> SetupBytes()
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&setup);
    return std::vector<uint8_t>(bytes, bytes + sizeof(setup));
}

// Puts a two-byte command argument together, low byte first: {0xFE, 0xFF} gives -2. A command that
// was not sent, or has another length, gives -9999, which lies far from the offsets used here and
// so fails the comparison.
int16_t Int16Of(const std::optional<std::vector<uint8_t>>& data)
{
    if (!data || data->size() != 2) {
        return -9999;
    }
    return static_cast<int16_t>((*data)[0] | ((*data)[1] << 8));
}

// A core on a board whose calibration plate, pattern or lens is in place.
class Calibration : public ::testing::Test {
protected:
    // The log is cleared last, so that the counts in the tests cover the calibration alone and not
    // the commands of the start-up.
    void SetUp() override
    {
        ASSERT_EQ(core.Initialize(), 1);
        core.Board().SetIndexOffset(0);
        core.Board().ClearLog();
    }

    NContourModel Model(const NContourShape& shape, uint8_t object, const NContourModel::Geometry& geometry = {})
    {
        NContourModel model(shape, object);
        model.SetGeometry(geometry);
        return model;
    }

    CoreOnSimulatedBoard core;
};

// Only the left hole has a flat and therefore a direction. Its turn gives the left axis, and the
// right eye gets the same value with the opposite sign.
TEST_F(Calibration, FramePlateFindsTheArmOffsetAndTheAxis)
{
    NContourModel::Geometry instrument;
    instrument.sizeOff1 = 40;
    const double axis = 0.004;
    core.Board().SetRightModel(Model(NContourShape::Circle(50.0), OBJECT_CALIB_PLATE, instrument));
    core.Board().SetLeftModel(Model(NContourShape::DHole(40.0, 12.0).Rotated(axis), OBJECT_CALIB_PLATE, instrument));
    setup.FrameCalMethod = 0;
    tempRightCalDiameter = 50.0;
    tempLeftCalDiameter = 40.0;

    ASSERT_GT(core.Run(1), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    // The unary plus, here and below, hands the macro a promoted copy of the value, so it binds no
    // reference to the record's field.
    EXPECT_NEAR(+setup.SizeOff1, 40, 3);
    EXPECT_EQ(+setup.SizeOff2, 0);
    EXPECT_NEAR(+setup.LeftEyeAxisOff, axis * THETA_COUNTS_PER_RADIAN, 3);
    EXPECT_EQ(+setup.RightEyeAxisOff, -int{setup.LeftEyeAxisOff});
    EXPECT_FLOAT_EQ(+setup.RightTemplateDiameter, 50.0F);
    EXPECT_FLOAT_EQ(+setup.LeftTemplateDiameter, 40.0F);
    // Equal bytes show that the whole record was stored after the last change to it, not just the
    // fields checked above.
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
    EXPECT_EQ(Int16Of(core.Board().LastData(80)), +setup.RightEyeAxisOff);
    EXPECT_EQ(Int16Of(core.Board().LastData(81)), +setup.LeftEyeAxisOff);
    EXPECT_EQ(core.Board().CountOf(64), 1U);
    EXPECT_TRUE(core.Output().Contains("Theta Rotation (cnts): 32000\n"));
    EXPECT_TRUE(core.Board().Violations().empty()) << core.Board().Violations().front();
}

// With two round holes there is no direction to measure, so the axis offset entered beforehand,
// 12, has to survive while the second size offset is found.
TEST_F(Calibration, FramePlateWithARoundLeftHoleFindsTheZOffset)
{
    NContourModel::Geometry instrument;
    instrument.sizeOff2 = 30;
    core.Board().SetRightModel(Model(NContourShape::Circle(50.0), OBJECT_CALIB_PLATE, instrument));
    core.Board().SetLeftModel(Model(NContourShape::Circle(40.0), OBJECT_CALIB_PLATE, instrument));
    tempRightCalDiameter = 50.0;
    tempLeftCalDiameter = 40.0;
    setup.RightEyeAxisOff = 12;

    ASSERT_GT(core.Run(1), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    EXPECT_NE(+setup.SizeOff2, 0);
    EXPECT_EQ(+setup.RightEyeAxisOff, 12);
    EXPECT_FLOAT_EQ(+setup.RadiusCompSlopeF, 0.0F);
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
}

// The values 11, 22 and 33 are set in memory only. Restoring them by reading the setup file again
// would lose them and fail the comparison with the snapshot, so the run has to put back what it
// found in memory.
TEST_F(Calibration, WrongFrameTemplatePutsEverythingBack)
{
    core.Board().SetRightModel(Model(NContourShape::RoundedRectangle(56.0, 40.0, 5.0), OBJECT_CALIB_PLATE));
    setup.SizeOff1 = 11;
    setup.SizeOff2 = 22;
    setup.LeftEyeAxisOff = 33;
    const std::vector<uint8_t> before = SetupBytes();
    const std::vector<uint8_t> file = SetupFileBytes();
    tempRightCalDiameter = 50.0;
    tempLeftCalDiameter = 40.0;

    ASSERT_GT(core.Run(1), 0);

    EXPECT_EQ(Error, ERROR_WRONG_TEMPLATE);
    EXPECT_TRUE(core.Output().Contains("Wrong calibration template.\n"));
    EXPECT_EQ(SetupBytes(), before);
    EXPECT_EQ(SetupFileBytes(), file);
    // The axis offset must not reach the board either, or board and record would disagree.
    EXPECT_EQ(core.Board().CountOf(80), 0U);
}

// Not-a-number is in the list because it compares false with everything, so a plain test for "zero
// or less" would let it through. Both the frame and the lens routine have to refuse all three
// values.
TEST_F(Calibration, TemplateThatIsNoDiameterIsRefused)
{
    const std::vector<uint8_t> file = SetupFileBytes();
    for (double diameter : {0.0, -5.0, std::nan("")}) {
        tempRightCalDiameter = diameter;
        tempLeftCalDiameter = 40.0;
        ASSERT_GT(core.Run(1), 0);
        EXPECT_EQ(Error, ERROR_WRONG_TEMPLATE);
        tempLensCalDiameter = diameter;
        ASSERT_GT(core.Run(3), 0);
        EXPECT_EQ(Error, ERROR_WRONG_TEMPLATE);
    }
    EXPECT_EQ(SetupFileBytes(), file);
    // Command 36 goes out when a trace is set up, so its absence shows that the refusal comes
    // before the board is asked for anything.
    EXPECT_EQ(core.Board().CountOf(36), 0U);
}

// The negative turn also checks that the sign survives the way into the record and into the two
// bytes of command 80.
TEST_F(Calibration, FlippedPlateGivesTheRightEyeAxis)
{
    const double axis = -0.006;
    core.Board().SetRightModel(Model(NContourShape::DHole(40.0, 12.0).Rotated(axis), OBJECT_CALIB_PLATE));
    setup.FrameCalMethod = 0;

    ASSERT_GT(core.Run(5), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    EXPECT_NEAR(+setup.RightEyeAxisOff, axis * THETA_COUNTS_PER_RADIAN, 3);
    EXPECT_EQ(Int16Of(core.Board().LastData(80)), +setup.RightEyeAxisOff);
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
}

// A circle of the right size still has no flat to take an axis from, so the old value 25 stays.
TEST_F(Calibration, FlippedPlateWithoutItsFlatStoresNothing)
{
    core.Board().SetRightModel(Model(NContourShape::Circle(40.0), OBJECT_CALIB_PLATE));
    setup.FrameCalMethod = 0;
    setup.RightEyeAxisOff = 25;
    const std::vector<uint8_t> file = SetupFileBytes();

    ASSERT_GT(core.Run(5), 0);

    EXPECT_EQ(Error, ERROR_WRONG_TEMPLATE);
    EXPECT_EQ(+setup.RightEyeAxisOff, 25);
    EXPECT_EQ(SetupFileBytes(), file);
}

// One trace gives both results: the size offset from the flatted circle's diameter and the axis
// from the turn of its flats.
TEST_F(Calibration, PatternGivesItsSizeOffsetAndAxis)
{
    NContourModel::Geometry instrument;
    instrument.patternSizeOff = 0.2;
    const double axis = 0.005;
    core.Board().SetRightModel(
        Model(NContourShape::PatternWithFlats(50.0, 25.0).Rotated(axis), OBJECT_CALIB_PATTERN, instrument));
    setup.PatternCalMethod = 0;
    tempPatternCalDiameter = 50.0;

    ASSERT_GT(core.Run(2), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    EXPECT_NEAR(+setup.PatternSizeOff, 0.2, 0.03);
    EXPECT_FLOAT_EQ(+setup.PatternTemplateDiameter, 50.0F);
    // Within 0.07 degrees.
    EXPECT_NEAR(+setup.PatternLensAxisAdj, axis * THETA_COUNTS_PER_RADIAN, 6);
    EXPECT_EQ(Int16Of(core.Board().LastData(82)), +setup.PatternLensAxisAdj);
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
}

// The pattern measures 50 but 60 is entered. Its turn of 0.01 could be measured all the same, so
// this shows that a wrong size also keeps the axis from being written.
TEST_F(Calibration, WrongPatternWritesNeitherSizeNorAxis)
{
    core.Board().SetRightModel(Model(NContourShape::PatternWithFlats(50.0, 25.0).Rotated(0.01), OBJECT_CALIB_PATTERN));
    setup.PatternCalMethod = 0;
    setup.PatternLensAxisAdj = -7;
    tempPatternCalDiameter = 60.0;
    const std::vector<uint8_t> before = SetupBytes();
    const std::vector<uint8_t> file = SetupFileBytes();

    ASSERT_GT(core.Run(2), 0);

    EXPECT_EQ(Error, ERROR_WRONG_PATTERN);
    EXPECT_EQ(SetupBytes(), before);
    EXPECT_EQ(SetupFileBytes(), file);
    // Nothing of the failed run is left behind for a later store.
    ASSERT_EQ(StoreSetupFile(), 1);
    EXPECT_EQ(SetupFileBytes(), before);
}

// Two readings per poll make the trace long enough for the stop to arrive while it is still
// running. The board then gets its stop, command 37, exactly once.
TEST_F(Calibration, StoppedPatternCalibrationPutsItsValuesBack)
{
    core.Board().SetReadingsPerPoll(2);
    core.Board().SetRightModel(Model(NContourShape::PatternWithFlats(50.0, 25.0), OBJECT_CALIB_PATTERN));
    tempPatternCalDiameter = 50.0;
    const std::vector<uint8_t> before = SetupBytes();

    ASSERT_GT(core.Run(2, nullptr, 200000, 60), 0);

    EXPECT_EQ(SetupBytes(), before);
    EXPECT_EQ(core.Board().CountOf(37), 1U);
}

TEST_F(Calibration, LensGivesItsSizeOffset)
{
    NContourModel::Geometry instrument;
    instrument.lensSizeOff = 0.3;
    core.Board().SetRightModel(Model(NContourShape::Circle(50.0), OBJECT_BEVELED_LENS, instrument));
    tempLensCalDiameter = 50.0;

    ASSERT_GT(core.Run(3), 0);

    ASSERT_EQ(Error, 0) << core.Output().Text();
    EXPECT_NEAR(+setup.LensSizeOff, 0.3, 0.02);
    EXPECT_FLOAT_EQ(+setup.LensTemplateDiameter, 50.0F);
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
}

// This routine only reports: it prints its figures and leaves both the record and the file alone.
TEST_F(Calibration, FlatnessReportChangesNothing)
{
    core.Board().SetRightModel(Model(NContourShape::RoundedRectangle(50.0, 30.0, 4.0), OBJECT_CALIB_PATTERN));
    const std::vector<uint8_t> before = SetupBytes();
    const std::vector<uint8_t> file = SetupFileBytes();

    ASSERT_GT(core.Run(4), 0);

    EXPECT_EQ(Error, 0);
    EXPECT_TRUE(core.Output().Contains("Top Y avg (x1000)   : "));
    EXPECT_TRUE(core.Output().Contains("Bottom Y max (x1000): "));
    EXPECT_EQ(SetupBytes(), before);
    EXPECT_EQ(SetupFileBytes(), file);
}

// Drives the bevel capture with a key (and board) script per call.
int RunBevel(const std::function<uint16_t(int)>& script, int maxCalls = 5000)
{
    for (int call = 0; call < maxCalls; ++call) {
        uint16_t key = script(call);
        if (CalibBevel(&key) != 0) {
            return call + 1;
        }
        // A call that goes on must have used up its key and set it back to 0, or the caller would
        // hand in the same key again.
        EXPECT_EQ(key, 0);
    }
    return -1;
}

// The limit itself is refused: at 500 the first key does nothing, at 501 the next one captures the
// right eye. The following key takes 700 for the left.
TEST_F(Calibration, BevelCaptureTakesOnlyValuesAbove500AndStoresBoth)
{
    NSimulatedBoard& board = core.Board();
    board.SetLiveBevel(500);
    const int calls = RunBevel([&board](int call) -> uint16_t {
        if (call == 5) return 2;                       // 500 is refused
        if (call == 6) board.SetLiveBevel(501);
        if (call == 8) return 2;                       // right eye
        if (call == 12) board.SetLiveBevel(700);
        if (call == 14) return 2;                      // left eye
        return 0;
    });

    // The last key comes at call 14, so the capture has to go on for hundreds of calls before it
    // ends by itself.
    ASSERT_GT(calls, 500);
    EXPECT_EQ(+setup.RFrameBevelPos, 501);
    EXPECT_EQ(+setup.LFrameBevelPos, 700);
    EXPECT_EQ(board.CountOf(62), 2U);
    // Low byte first: 501 is 0x01F5 and 700 is 0x02BC.
    EXPECT_EQ(board.LastData(50), (std::vector<uint8_t>{0xF5, 0x01}));
    EXPECT_EQ(board.LastData(51), (std::vector<uint8_t>{0xBC, 0x02}));
    EXPECT_EQ(SetupFileBytes(), SetupBytes());
    EXPECT_TRUE(core.Output().Contains("Captured Bevel:   501   700\n"));
}

// The live value 800 could be captured, but no capture key comes. Either way out has to end within
// a few calls, send command 61 once per run and keep the old position, 845.
TEST_F(Calibration, LeavingOrStoppingTheBevelCaptureStoresNothing)
{
    const std::vector<uint8_t> file = SetupFileBytes();
    for (uint16_t leave : {uint16_t{4096}, uint16_t{1}}) {
        core.Board().SetLiveBevel(800);
        const int calls = RunBevel([leave](int call) -> uint16_t { return call == 4 ? leave : 0; });
        ASSERT_GT(calls, 0);
        EXPECT_LT(calls, 10);
    }
    EXPECT_EQ(core.Board().CountOf(61), 2U);
    EXPECT_EQ(core.Board().CountOf(62), 0U);
    EXPECT_EQ(+setup.RFrameBevelPos, 845);
    EXPECT_EQ(SetupFileBytes(), file);
}

// The board stays on the right eye, so after the first capture the routine can only wait. The stop
// must end that wait quickly, and the 800 already captured for the right eye is dropped in favour
// of 845.
TEST_F(Calibration, StopEndsTheWaitForTheLeftEye)
{
    const std::vector<uint8_t> file = SetupFileBytes();
    core.Board().SetBevelStaysOnRight(true);
    core.Board().SetLiveBevel(800);
    const int calls = RunBevel([](int call) -> uint16_t {
        if (call == 3) return 2;                       // right eye captured
        if (call == 200) return 1;                     // the worker's stop
        return 0;
    });
    ASSERT_GT(calls, 200);
    EXPECT_LT(calls, 210);
    EXPECT_EQ(core.Board().CountOf(61), 1U);
    EXPECT_EQ(+setup.RFrameBevelPos, 845);
    EXPECT_EQ(SetupFileBytes(), file);
}

// The call limit is raised to 100000 so that the board time-out of 1000 ms ends the run and not
// the loop in RunBevel. The captured left value stays in the record despite the error.
TEST_F(Calibration, BevelCaptureModeThatNeverEndsTimesOut)
{
    core.Board().SetBevelModeEndsItself(false);
    core.Board().SetLiveBevel(900);
    gBoardTimeoutMs = 1000;
    const int calls = RunBevel([](int call) -> uint16_t { return call == 3 || call == 6 ? 2 : 0; }, 100000);
    ASSERT_GT(calls, 0);
    EXPECT_EQ(Error, ERROR_BOARD_TIMEOUT);
    EXPECT_EQ(+setup.LFrameBevelPos, 900);
}

} // namespace
