/*
 * Checks parameters bound to fields of the global unpackedSetup record. Binding takes the field's
 * value over, and an accepted change writes the field and stores the setup, which also reaches the
 * simulated board. The fixture starts a worker on that board before each bound-parameter test, and
 * its captured output is where stores are counted. A test that needs a known starting value sets
 * the field before it binds.
 */
#include "tests/tracer/WorkerTestSupport.h"

#include "tracer/NScaledTracerIntParam.h"
#include "tracer/NTracerDoubleParam.h"
#include "tracer/NTracerIntParam.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TracerTest::StoredSetup;
using TracerTest::WorkerOnSimulatedBoard;

namespace {

// Each store of the setup prints this once.
size_t CountStores(TracerTest::CapturedOutput& output)
{
    const std::string text = output.Text();
    const std::string marker = "TracerInterface::Command";
    size_t count = 0;
    // Searching on from one past the last hit keeps the loop moving until npos. The count covers
    // all the output so far, so later expectations in a test are cumulative.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        ++count;
    }
    return count;
}

class TracerBoundParam : public testing::Test {
protected:
    void SetUp() override { fixture.Start(); }

    // False selects the mode in which changes are stored; the simulation test passes true.
    WorkerOnSimulatedBoard fixture{false};
};

TEST_F(TracerBoundParam, BindingShowsTheVariableAndStoresNothing)
{
    NTracerIntParam bias;
    bias.Init(0, -100, 100, "RightMidSpeedOff");
    // Set before binding, so the -3 read back can only come from the field and not from the
    // default 0.
    unpackedSetup.RightMidSpeedOff = -3;

    bias.SetCPointer(&unpackedSetup.RightMidSpeedOff);

    EXPECT_EQ(bias.GetValue(), -3);
    EXPECT_EQ(bias.GetAccessLevel(), 1) << "editing needs the Tech level";
    EXPECT_EQ(CountStores(fixture.Output()), 0U);
}

TEST_F(TracerBoundParam, ChangeWritesTheVariableStoresTheSetupAndReachesTheBoard)
{
    NTracerIntParam bias;
    bias.Init(0, 0, 255, "MetalFrameRBias");
    bias.SetCPointer(&unpackedSetup.MetalFrameRBias);
    // The stored setup and the board's image both follow the record's layout, so one offset finds
    // the field in each.
    const size_t offset = offsetof(SetupRecord, MetalFrameRBias);

    bias.SetValue(91);

    EXPECT_EQ(unpackedSetup.MetalFrameRBias, 91);
    EXPECT_EQ(CountStores(fixture.Output()), 1U);
    const std::vector<uint8_t> stored = StoredSetup();
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    EXPECT_EQ(stored[offset], 91);
    EXPECT_EQ(fixture.Board().SetupImage()[offset], 91);

    bias.SetValue(91);
    EXPECT_EQ(CountStores(fixture.Output()), 1U) << "the same value again stores nothing";
}

TEST_F(TracerBoundParam, IntegerKeepsTheLowBitsOfItsVariable)
{
    NTracerIntParam speed;
    speed.Init(100, 0, 1000, "PatternSpeed");
    speed.SetCPointer(&unpackedSetup.PatternSpeed);
    NTracerIntParam position;
    position.Init(0, -70000, 70000, "LensBevelPos");
    position.SetCPointer(&unpackedSetup.LensBevelPos);

    // 300 is 0x12C, and the field keeps the low byte 0x2C, which is 44. The -2 below is cut to 16
    // bits and becomes 0xFFFE.
    speed.SetValue(300);
    position.SetValue(-2);

    EXPECT_EQ(unpackedSetup.PatternSpeed, 44);
    EXPECT_EQ(unpackedSetup.LensBevelPos, 0xFFFE);
    EXPECT_EQ(CountStores(fixture.Output()), 2U);
}

TEST_F(TracerBoundParam, ValueOutsideTheLimitsKeepsTheCoreValue)
{
    NTracerIntParam bias;
    bias.Init(80, 0, 255, "PatternRBias");
    // Differs from the default of 80, so a fall back to the default would be noticed.
    unpackedSetup.PatternRBias = 150;
    bias.SetCPointer(&unpackedSetup.PatternRBias);

    // Above the limit of 255: the parameter turns invalid, and the field is neither written nor
    // stored.
    bias.SetValue(300);

    EXPECT_FALSE(bias.IsValid());
    EXPECT_EQ(unpackedSetup.PatternRBias, 150) << "a typo must not reset a calibrated value to its default";
    EXPECT_EQ(CountStores(fixture.Output()), 0U);
}

TEST_F(TracerBoundParam, DoubleWritesItsFloat)
{
    NTracerDoubleParam diameter;
    diameter.Init(0.0, 0.0, 100.0, "RightTemplateDiameter");
    unpackedSetup.RightTemplateDiameter = 49.5F;
    diameter.SetCPointer(&unpackedSetup.RightTemplateDiameter);
    EXPECT_DOUBLE_EQ(diameter.GetValue(), 49.5);

    diameter.SetValue(50.25);

    EXPECT_FLOAT_EQ(unpackedSetup.RightTemplateDiameter, 50.25F);
    EXPECT_EQ(CountStores(fixture.Output()), 1U);
}

TEST_F(TracerBoundParam, ScaledIntegerShowsHundredthsAndWritesTowardZero)
{
    // The field holds the shown value times 100, so 150 appears as 1.5.
    NScaledTracerIntParam offset(100.0);
    offset.Init(0.0, -100.0, 100.0, "FrameAOffset");
    unpackedSetup.FrameAOffset = 150;
    offset.SetCPointer(&unpackedSetup.FrameAOffset);
    EXPECT_DOUBLE_EQ(offset.GetValue(), 1.5);

    // 1.239 times 100 is 123.9, and the fraction is dropped.
    offset.SetValue(1.239);
    EXPECT_EQ(unpackedSetup.FrameAOffset, 123);
    EXPECT_EQ(CountStores(fixture.Output()), 1U);

    // This also becomes 123. The field does not change, so no store follows although the entered
    // value is different.
    offset.SetValue(1.231);
    EXPECT_EQ(unpackedSetup.FrameAOffset, 123);
    EXPECT_EQ(CountStores(fixture.Output()), 1U);

    // -50.9 goes to -50; rounding down would give -51.
    offset.SetValue(-0.509);
    EXPECT_EQ(unpackedSetup.FrameAOffset, -50);
}

TEST(TracerBoundParamInSimulation, ChangeStaysInMemory)
{
    WorkerOnSimulatedBoard fixture(true);
    fixture.Start();
    NTracerIntParam bias;
    bias.Init(0, 0, 255, "BevelRBias");
    bias.SetCPointer(&unpackedSetup.BevelRBias);

    bias.SetValue(12);

    EXPECT_EQ(unpackedSetup.BevelRBias, 12);
    // The field has changed, but nothing was written to the stored setup.
    EXPECT_TRUE(StoredSetup().empty());
}

} // namespace
