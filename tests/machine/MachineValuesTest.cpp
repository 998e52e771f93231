/*
 * Checks NMachineValues in both directions: a value entered through a parameter must reach the
 * packed setup record, and a value in the core's unpackedSetup must show in the parameters. The
 * table gives a name, offset and kind for each value, and the helpers decode the stored bytes
 * without using the class, so a wrong offset or width shows as a mismatch. The tests share the
 * global unpackedSetup and use the fixture's board, whose store count tells whether an action
 * wrote the record. That count is compared with a baseline taken before the action, or with zero
 * where nothing was entered.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NMachineValues.h"
#include "tracer/TracerRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using MachineTest::SettingsFolder;
using MachineTest::StoredSetup;
using MachineTest::WorkerOnBoard;

namespace {

// Width and sign of a stored value. Read decodes by it, and TestValue picks a number that would
// come out wrong if the width or sign were mistaken.
enum class Kind { U8, S8, U16, S16, S32, F32 };

// The name must match the parameter's GetName() exactly, since Find compares whole strings. The
// offset counts bytes from the start of the record and need not be aligned: SizeOff1 is a
// four-byte value at 85.
struct Field {
    const char* name;
    size_t offset;
    Kind kind;
};

// Where each value lives in the packed record of "setup/Setup.dat".
const Field kFields[] = {
    {"RFrameBevelPos", 70, Kind::U16},      {"LFrameBevelPos", 72, Kind::U16},
    {"PatternBevelPos", 64, Kind::U16},     {"LensBevelPos", 68, Kind::U16},
    {"RimlessBevelPos", 66, Kind::U16},     {"RightEyeAxisOff", 21, Kind::S16},
    {"LeftEyeAxisOff", 23, Kind::S16},      {"PatternLensAxisAdj", 25, Kind::S16},
    {"SizeOff1", 85, Kind::S32},            {"SizeOff2", 89, Kind::S32},
    {"PatternSizeOff", 93, Kind::F32},      {"LensSizeOff", 101, Kind::F32},
    {"RadiusCompSlopeF", 174, Kind::F32},   {"RadiusCompSlopeP", 178, Kind::F32},
    {"MetalFrameRBias", 50, Kind::U8},      {"MetalFrameZBias", 77, Kind::U8},
    {"MetalFrameSpeed", 27, Kind::U8},      {"PlasticFrameRBias", 47, Kind::U8},
    {"PlasticFrameZBias", 74, Kind::U8},    {"PlasticFrameSpeed", 28, Kind::U8},
    {"MetalWrapFrameRBias", 48, Kind::U8},  {"MetalWrapFrameZBias", 75, Kind::U8},
    {"MetalWrapFrameSpeed", 29, Kind::U8},  {"PlasticWrapFrameRBias", 49, Kind::U8},
    {"PlasticWrapFrameZBias", 76, Kind::U8}, {"PlasticWrapFrameSpeed", 30, Kind::U8},
    {"PatternRBias", 51, Kind::U8},         {"PatternZBias", 78, Kind::U8},
    {"PatternSpeed", 32, Kind::U8},         {"RimlessRBias", 52, Kind::U8},
    {"RimlessZBias", 79, Kind::U8},         {"RimlessSpeed", 33, Kind::U8},
    {"BevelRBias", 53, Kind::U8},           {"BevelZBias", 80, Kind::U8},
    {"BevelSpeed", 34, Kind::U8},           {"KPValue", 0, Kind::S8},
    {"RightMidSpeedOff", 1, Kind::S8},      {"RightFinalSpeedOff", 3, Kind::S8},
    {"LeftMidSpeedOff", 2, Kind::S8},       {"LeftFinalSpeedOff", 4, Kind::S8},
};

// A value of the field's kind that no core default holds; n keeps them apart.
double TestValue(Kind kind, int n)
{
    // The caller passes the row number of kFields as n, so the ranges below follow from where each
    // kind stands in that table. Adding or moving rows shifts them, and they must stay within the
    // kind and the parameter's limits.
    switch (kind) {
    case Kind::U8:
        // The byte rows are 14 to 34, which gives 186 down to 166: above 127, so a byte read as
        // signed would turn negative and fail.
        return 200 - n;
    case Kind::S8:
        return -100 + n;
    case Kind::U16:
        // Rows 0 to 4 give 40000 to 40004, above 32767, so a signed reading of the two bytes would
        // not match.
        return 40000 + n;
    case Kind::S16:
        return -20000 - n;
    case Kind::S32:
        return -123456789 - n;
    case Kind::F32:
        // Rows 10 to 13 give 22.5 to 25.5. Halves of this size are exact in a float, so the value
        // survives narrowing and can be compared without a tolerance.
        return 12.5 + n;
    }
    return 0;
}

// Does not check the size of the bytes, so callers first assert that the record is complete. The
// integer kinds are put together low byte first, and each result fits a double exactly.
double Read(const std::vector<uint8_t>& bytes, const Field& field)
{
    const uint8_t* at = bytes.data() + field.offset;
    switch (field.kind) {
    case Kind::U8:
        return at[0];
    case Kind::S8:
        // The cast restores the sign: the byte 0xF3 is 243 unsigned and becomes -13.
        return static_cast<int8_t>(at[0]);
    case Kind::U16:
        return static_cast<uint16_t>(at[0] | (at[1] << 8));
    case Kind::S16:
        return static_cast<int16_t>(at[0] | (at[1] << 8));
    case Kind::S32: {
        // The top byte is widened to unsigned before the shift, because a byte of 128 or more
        // shifted by 24 would not fit a signed int.
        const uint32_t bits = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
        return static_cast<int32_t>(bits);
    }
    case Kind::F32: {
        float value = 0;
        // Copied rather than read through a float pointer, as offsets such as 93 and 101 are not
        // aligned for a float.
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    }
    return 0;
}

// Returns the first parameter with that name, or nullptr when none has it; the test asserts on
// that before it uses the result.
NParam* Find(NMachineValues& values, const std::string& name)
{
    for (NParam* param : values.GetAllParams()) {
        if (param->GetName() == name) {
            return param;
        }
    }
    return nullptr;
}

// The parameter must be an integer or a double one, since the second cast is used without a check.
// Both are returned as double, so one comparison serves every kind in the table.
double Shown(NParam* param)
{
    if (auto* integer = dynamic_cast<NTracerIntParam*>(param)) {
        return integer->GetValue();
    }
    return dynamic_cast<NTracerDoubleParam*>(param)->GetValue();
}

// Goes through SetValue, the path that has limits and triggers the store, rather than writing to
// unpackedSetup. A parameter of another type is left alone.
void Enter(NParam* param, double value)
{
    if (auto* integer = dynamic_cast<NTracerIntParam*>(param)) {
        integer->SetValue(static_cast<int>(value));
    } else if (auto* real = dynamic_cast<NTracerDoubleParam*>(param)) {
        real->SetValue(value);
    }
}

class NMachineValuesTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // board starts and outlives it.
    SettingsFolder folder;
    WorkerOnBoard board;
};

TEST_F(NMachineValuesTest, EveryValueIsStoredAtItsOffsetWithItsWidth)
{
    NMachineValues values;
    // 36 integer and 4 double parameters make the 40 rows of kFields, so a value added to the
    // class without a row in the table fails here.
    ASSERT_EQ(values.mTracerIntParams.size(), 36U);
    ASSERT_EQ(values.mTracerDoubleParams.size(), 4U);
    // Taken after the construction, so that only the entries below are counted.
    const size_t storesBefore = board.CountStores();

    // Each entry differs from what the core holds, so that each one is a change.
    std::vector<double> entered;
    // Both loops count n up from 0 over the same table, which pairs each row with its entry in the
    // list of entered values.
    int n = 0;
    for (const Field& field : kFields) {
        NParam* param = Find(values, field.name);
        ASSERT_NE(param, nullptr) << field.name;
        double value = TestValue(field.kind, n++);
        // Entering the value already held might not count as a change, and the store count below
        // would then come out one short. One less is still within the kind.
        if (Shown(param) == value) {
            value -= 1;
        }
        Enter(param, value);
        entered.push_back(value);
    }

    // Waiting for the 40th store before reading makes sure that the last entry is in the record
    // too.
    EXPECT_TRUE(MachineTest::WaitUntil([&] { return board.CountStores() - storesBefore == std::size(kFields); }))
        << "every change stores the record once";
    const std::vector<uint8_t> stored = StoredSetup();
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    n = 0;
    for (const Field& field : kFields) {
        EXPECT_DOUBLE_EQ(Read(stored, field), entered[static_cast<size_t>(n++)]) << field.name;
    }
}

TEST_F(NMachineValuesTest, TheTreeHoldsTheGroupsButtonsAndLabelsInTableOrder)
{
    NMachineValues values;

    EXPECT_EQ(values.GetName(), "root");
    EXPECT_EQ(values.mLabel, "MachineValues");
    std::vector<std::string> groups;
    for (const NUtils::NParamGroup* group : values.GetGroups()) {
        groups.push_back(group->GetName());
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Calibration", "FrameBias", "PatternBias", "RLMovement"}));
    std::vector<std::string> frameBias;
    for (const NParam* param : values.mFrameBias.GetParams()) {
        frameBias.push_back(param->GetName());
    }
    EXPECT_EQ(frameBias, (std::vector<std::string>{"MetalFrameRBias", "MetalFrameZBias", "MetalFrameSpeed",
                                                   "PlasticFrameRBias", "PlasticFrameZBias", "PlasticFrameSpeed",
                                                   "TestMetal", "TestPlastic", "MetalWrapFrameRBias",
                                                   "MetalWrapFrameZBias", "MetalWrapFrameSpeed",
                                                   "PlasticWrapFrameRBias", "PlasticWrapFrameZBias",
                                                   "PlasticWrapFrameSpeed", "TestMetalWrap", "TestPlasticWrap"}));
    // FindParam returns the base type, so the cast also proves that the entry is a button and not
    // a value.
    auto* test = dynamic_cast<NUIButtonParam*>(values.mPatternBias.FindParam("TestBevel"));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->GetActionValue(), "CAL_TEST_PATTERN_BEVEL");
    EXPECT_EQ(test->GetUILabel(), "Test Bevel Bias");
    auto* slope = dynamic_cast<NTracerDoubleParam*>(values.mCalibration.FindParam("RadiusCompSlopeF"));
    ASSERT_NE(slope, nullptr);
    EXPECT_EQ(slope->GetPrecision(), 6U);
    EXPECT_EQ(slope->GetUILabel(), "Radius Comp Slope (F)");
    EXPECT_EQ(slope->GetAccessLevel(), 1) << "only the Tech level may change calibration";
}

TEST_F(NMachineValuesTest, TheValuesShowTheCoresRecord)
{
    // Set before the object is built, because this test is about what the constructor takes over
    // from the core.
    unpackedSetup.RFrameBevelPos = 845;
    unpackedSetup.RightFinalSpeedOff = -7;

    NMachineValues values;

    // The first integer parameter is RFrameBevelPos, in the order of the table; the signed byte is
    // looked up by name in its group.
    EXPECT_EQ(values.mTracerIntParams[0]->GetValue(), 845);
    EXPECT_EQ(dynamic_cast<NTracerIntParam*>(values.mRLMovement.FindParam("RightFinalSpeedOff"))->GetValue(), -7);
    EXPECT_EQ(board.CountStores(), 0U) << "showing the record stores nothing";
}

TEST_F(NMachineValuesTest, ARefreshShowsWhatTheCoreHoldsNowAndStoresNothing)
{
    NMachineValues values;
    // Changed behind the back of the existing object, which therefore still shows the older values
    // until the refresh.
    unpackedSetup.RFrameBevelPos = 901;
    unpackedSetup.RightFinalSpeedOff = -3;
    unpackedSetup.LensSizeOff = 0.25F;

    values.RefreshFromCore();

    EXPECT_EQ(values.mTracerIntParams[0]->GetValue(), 901);
    EXPECT_EQ(dynamic_cast<NTracerIntParam*>(values.mRLMovement.FindParam("RightFinalSpeedOff"))->GetValue(), -3);
    EXPECT_NEAR(dynamic_cast<NTracerDoubleParam*>(values.mCalibration.FindParam("LensSizeOff"))->GetValue(), 0.25, 1e-6);
    // A refresh that went through the same path as an entry would store the record once for each
    // changed value, and the count would not stay at zero.
    EXPECT_EQ(board.CountStores(), 0U) << "a refresh writes nothing back";
}

TEST_F(NMachineValuesTest, LimitsAreInclusiveAndASignedByteIsStoredInTwosComplement)
{
    NMachineValues values;
    auto* bevelZ = dynamic_cast<NTracerIntParam*>(values.mPatternBias.FindParam("BevelZBias"));
    auto* finalSpeed = dynamic_cast<NTracerIntParam*>(values.mRLMovement.FindParam("RightFinalSpeedOff"));
    auto* size = dynamic_cast<NTracerIntParam*>(values.mCalibration.FindParam("SizeOff1"));

    // The largest byte, the negative speed offset and the smallest 32-bit integer each have to be
    // accepted without an exception.
    bevelZ->SetValue(255);
    finalSpeed->SetValue(-13);
    size->SetValue(INT32_MIN);

    const std::vector<uint8_t> stored = StoredSetup();
    ASSERT_EQ(stored.size(), sizeof(SetupRecord));
    EXPECT_EQ(stored[80], 255);
    // -13 in eight bits is 256 - 13 = 243, which is 0xF3.
    EXPECT_EQ(stored[3], 0xF3);
    EXPECT_EQ(Read(stored, {"SizeOff1", 85, Kind::S32}), static_cast<double>(INT32_MIN));
}

TEST_F(NMachineValuesTest, AnEntryOutsideTheLimitsIsRefusedAndTheValueStays)
{
    NMachineValues values;
    auto* bevelZ = dynamic_cast<NTracerIntParam*>(values.mPatternBias.FindParam("BevelZBias"));
    // A value other than the default of 112 is entered first; otherwise a field that fell back to
    // its default could not be told from one that kept its value.
    bevelZ->SetValue(150);
    const size_t stores = board.CountStores();

    try {
        // One above the inclusive limit. SetValue has to throw, and the checks after the block
        // show that the parameter, the core and the stored record still agree on 150.
        bevelZ->SetValue(256);
        FAIL() << "256 is no bias byte";
    } catch (const NUtils::NWException& error) {
        EXPECT_EQ(error.GetMessage().GetKey(), "VALUE_OUT_OF_RANGE");
        EXPECT_NE(error.ToString().find("BevelZBias"), std::string::npos) << error.ToString();
    }

    EXPECT_EQ(bevelZ->GetValue(), 150) << "the field keeps its value, not the default 112";
    EXPECT_TRUE(bevelZ->IsValid());
    EXPECT_EQ(unpackedSetup.BevelZBias, 150);
    EXPECT_EQ(StoredSetup()[80], 150);
    EXPECT_EQ(board.CountStores(), stores) << "nothing was stored";
}

TEST_F(NMachineValuesTest, AFloatValueComesBackRoundedToSinglePrecision)
{
    NMachineValues values;
    NTracerDoubleParam* patternSize = values.mTracerDoubleParams[0];

    patternSize->SetValue(1.23456789);

    // A second object reads the value back from the core, where it is a float. The first one could
    // still hold the double as it was entered.
    NMachineValues refreshed;
    EXPECT_NEAR(refreshed.mTracerDoubleParams[0]->GetValue(), 1.23456789, 1e-6);
    // The nearest float differs by about 1e-8: well within the tolerance above, yet enough to make
    // the two doubles unequal.
    EXPECT_NE(refreshed.mTracerDoubleParams[0]->GetValue(), 1.23456789);
}

} // namespace
