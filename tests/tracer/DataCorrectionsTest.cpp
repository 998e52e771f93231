/*
 * Runs outlines of known size through the trace corrections and checks the radii, box,
 * circumference, diopter and verification that come out. The usual path is Fill to write raw
 * points into re_data, DataCorrections to turn them into an EyeResult, Measure to store its sizes,
 * and then the function under test. The tests share the tracer's re_data, jobdata, setup and
 * Error, so the fixture loads the defaults before each one. Measures are hundredths of the shape's
 * unit, raw radii two-hundredths.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using TracerTest::CapturedOutput;

namespace {

// Raw points of an outline as the step machine would have converted them.
class Corrections : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCoreOutput(output.Stream());
        LoadSetupDefaults();
        jobdata.TraceObject = OBJECT_FRAME;
        jobdata.FrameType = 1;
    }
    // The core prints into the fixture's stream: it is given back before the stream goes.
    void TearDown() override { NProcessState::ResetFloor(NProcessState::TRACER); }

    // Writes one raw point per TRACE_ANGLE_STEP, all at height 0. A circle of 50 has a radius of
    // 25, stored as 25 * 200 = 5000, while X and Y stay in the shape's own unit.
    void Fill(const NContourShape& shape)
    {
        for (int i = 0; i < TRACE_POINTS; ++i) {
            const double r = shape.RadiusAt(i * TRACE_ANGLE_STEP);
            re_data[i].Radius = static_cast<uint16_t>(std::lround(r * 200.0));
            re_data[i].X = static_cast<float>(r * std::cos(i * TRACE_ANGLE_STEP));
            re_data[i].Y = static_cast<float>(r * std::sin(i * TRACE_ANGLE_STEP));
            re_data[i].Z = 0;
        }
    }

    // Stores the sizes as hundredths, so a width of 50.0 becomes 5000. Adding 0.5 before the cast
    // rounds to the nearest whole number, which works for positive sizes.
    void Measure(EyeResult& result)
    {
        result.Abox = static_cast<int16_t>(Abox(result) * 100 + 0.5);
        result.Bbox = static_cast<int16_t>(Bbox(result) * 100 + 0.5);
        result.Circ = static_cast<int16_t>(Circ(result) * 100 + 0.5);
    }

    CapturedOutput output;
};

// The circle's raw radii are 5000, so 5300 differs from its neighbours by exactly 300 and passes,
// while 5301 is one step too far.
TEST_F(Corrections, RadiusJumpAbove300IsTheRadialChangeError)
{
    Fill(NContourShape::Circle(50.0));
    re_data[10].Radius = 5300;
    DataCorrections(re_data, jobdata.RightEye);
    EXPECT_EQ(Error, 0);

    Fill(NContourShape::Circle(50.0));
    re_data[10].Radius = 5301;
    // The first call filled this result. Clearing it lets the zero radius below show that the
    // failing call stored nothing there.
    std::memset(&jobdata.RightEye, 0, sizeof(jobdata.RightEye));
    DataCorrections(re_data, jobdata.RightEye);
    EXPECT_EQ(Error, ERROR_RADIAL_CHANGE);
    EXPECT_EQ(jobdata.RightEye.Radii[0], 0);
}

TEST_F(Corrections, ZeroOffsetsLeaveTheResultBitForBit)
{
    Fill(NContourShape::RoundedRectangle(50.0, 30.0, 5.0));
    DataCorrections(re_data, jobdata.RightEye);
    Measure(jobdata.RightEye);
    const EyeResult before = jobdata.RightEye;
    ApplyABCircOffsets(jobdata.RightEye);
    EXPECT_EQ(std::memcmp(&before, &jobdata.RightEye, sizeof(before)), 0);
}

// Offsets are hundredths: 100 takes the width from about 5000 to 5100, and -50 takes the height
// from about 3000 to 2950.
TEST_F(Corrections, OffsetsChangeTheBoxAndTheCircumference)
{
    Fill(NContourShape::RoundedRectangle(50.0, 30.0, 5.0));
    DataCorrections(re_data, jobdata.RightEye);
    Measure(jobdata.RightEye);
    const int16_t a = jobdata.RightEye.Abox;
    const int16_t b = jobdata.RightEye.Bbox;
    setup.FrameAOffset = 100;
    setup.FrameBOffset = -50;
    ApplyABCircOffsets(jobdata.RightEye);
    EXPECT_NEAR(jobdata.RightEye.Abox, a + 100, 4);
    EXPECT_NEAR(jobdata.RightEye.Bbox, b - 50, 4);

    const int16_t circ = jobdata.RightEye.Circ;
    // CircChange is given the wanted circumference itself, not a difference, and in whole units,
    // hence the division by 100.
    CircChange(jobdata.RightEye, (circ + 200) / 100.0F);
    EXPECT_NEAR(jobdata.RightEye.Circ, circ + 200, 6);
}

// The offsets of the setup record by object and frame type. Each one alone moves its
// own measure of exactly the traces it belongs to, and no other trace.
struct OffsetField {
    const char* name;
    void (*set)(int32_t);
    char measure; // 'A', 'B' or 'C'
    // Whether it applies to a trace of the object and frame type.
    bool (*applies)(uint8_t object, uint8_t frameType);
};

bool IsFrame(uint8_t object, uint8_t) { return object == OBJECT_FRAME; }
bool IsBeveledLens(uint8_t object, uint8_t) { return object == OBJECT_BEVELED_LENS; }
bool IsPatternOrRimless(uint8_t object, uint8_t) { return object == OBJECT_PATTERN || object == OBJECT_RIMLESS_LENS; }

// The field name is used twice, as text for the failure trace and as the setup member to write.
// Commas in a lambda's parameter list stand inside parentheses, so they do not split the macro's
// arguments.
#define OFFSET(name, measure, applies) OffsetField{#name, [](int32_t v) { setup.name = v; }, measure, applies}

// The A and B offsets of a frame hold for every frame type, but its circumference offset depends
// on the type: 1, 2, 5 and 6 have one each, other types none. Rimless lenses share the pattern
// offsets.
const OffsetField kOffsetFields[] = {
    OFFSET(FrameAOffset, 'A', IsFrame),
    OFFSET(FrameBOffset, 'B', IsFrame),
    OFFSET(FrameMetalCOffset, 'C', [](uint8_t o, uint8_t t) { return o == OBJECT_FRAME && t == 1; }),
    OFFSET(FramePlaticCOffset, 'C', [](uint8_t o, uint8_t t) { return o == OBJECT_FRAME && t == 2; }),
    OFFSET(FrameMetalWrapCOffset, 'C', [](uint8_t o, uint8_t t) { return o == OBJECT_FRAME && t == 5; }),
    OFFSET(FramePlasticWrapCOffset, 'C', [](uint8_t o, uint8_t t) { return o == OBJECT_FRAME && t == 6; }),
    OFFSET(BevelLensAOffset, 'A', IsBeveledLens),
    OFFSET(BevelLensBOffset, 'B', IsBeveledLens),
    OFFSET(BevelLensCOffset, 'C', IsBeveledLens),
    OFFSET(PatternAOffset, 'A', IsPatternOrRimless),
    OFFSET(PatternBOffset, 'B', IsPatternOrRimless),
    OFFSET(PatternCOffset, 'C', IsPatternOrRimless),
};

#undef OFFSET

TEST_F(Corrections, EachOffsetMovesOnlyItsOwnMeasureOfItsOwnObjectAndFrameType)
{
    Fill(NContourShape::RoundedRectangle(50.0, 30.0, 5.0));
    DataCorrections(re_data, jobdata.RightEye);
    Measure(jobdata.RightEye);
    const EyeResult traced = jobdata.RightEye;
    constexpr int32_t OFFSET = 200;

    for (uint8_t object = OBJECT_FRAME; object <= OBJECT_CALIB_PATTERN; ++object) {
        for (uint8_t frameType = 0; frameType <= 7; ++frameType) {
            for (const OffsetField& field : kOffsetFields) {
                SCOPED_TRACE(std::string(field.name) + " on object " + std::to_string(object) + ", frame type " +
                             std::to_string(frameType));
                // Reloading the defaults clears the offset set in the round before. Without it
                // several fields would act at once and the byte comparison below would fail.
                LoadSetupDefaults();
                field.set(OFFSET);
                jobdata.TraceObject = object;
                jobdata.FrameType = frameType;
                jobdata.RightEye = traced;

                ApplyABCircOffsets(jobdata.RightEye);

                const EyeResult& result = jobdata.RightEye;
                if (!field.applies(object, frameType)) {
                    EXPECT_EQ(std::memcmp(&result, &traced, sizeof(traced)), 0);
                    continue;
                }
                switch (field.measure) {
                case 'A':
                    EXPECT_NEAR(result.Abox, traced.Abox + OFFSET, 4);
                    EXPECT_NEAR(result.Bbox, traced.Bbox, 4);
                    break;
                case 'B':
                    EXPECT_NEAR(result.Bbox, traced.Bbox + OFFSET, 4);
                    EXPECT_NEAR(result.Abox, traced.Abox, 4);
                    break;
                default: EXPECT_NEAR(result.Circ, traced.Circ + OFFSET, 6); break;
                }
            }
        }
    }
}

// An offset read from the record file may hold any 32-bit value: the sum with the
// measure must not overflow (the sanitizers of the test build stop at one).
TEST_F(Corrections, ExtremeOffsetsOfTheRecordDoNotOverflow)
{
    Fill(NContourShape::RoundedRectangle(50.0, 30.0, 5.0));
    DataCorrections(re_data, jobdata.RightEye);
    Measure(jobdata.RightEye);
    const EyeResult traced = jobdata.RightEye;
    // INT32_MIN cannot be negated in 32 bits, so it catches a sign change as well as a sum;
    // INT32_MIN + 1 is the lowest value that can be negated.
    for (const int32_t extreme : {INT32_MIN, INT32_MIN + 1, INT32_MAX}) {
        for (const OffsetField& field : kOffsetFields) {
            SCOPED_TRACE(std::string(field.name) + " = " + std::to_string(extreme));
            for (const uint8_t object : {OBJECT_FRAME, OBJECT_BEVELED_LENS, OBJECT_PATTERN}) {
                // These types cover the four circumference offsets of frames, so each field of the
                // table is applied at least once. The result is not compared; the calls only have
                // to finish.
                for (const uint8_t frameType : {1, 2, 5, 6}) {
                    if (!field.applies(object, frameType)) {
                        continue;
                    }
                    LoadSetupDefaults();
                    field.set(extreme);
                    jobdata.TraceObject = object;
                    jobdata.FrameType = frameType;
                    jobdata.RightEye = traced;
                    ApplyABCircOffsets(jobdata.RightEye);
                }
            }
        }
    }
}

// The half sizes are 28 and 20, so the outline has radii on both sides of 25. The same raw points
// are corrected twice, first as a copy under the default settings, so that a difference can only
// come from the settings changed in between.
TEST_F(Corrections, SlopeCompensationOfFramesTouchesOnlyRadiiBelowHalfTheReference)
{
    Fill(NContourShape::RoundedRectangle(56.0, 40.0, 6.0));
    EyeResult plain{};
    RawPoint copy[TRACE_POINTS];
    std::memcpy(copy, re_data, sizeof(copy));
    DataCorrections(copy, plain);

    setup.RadiusCompSlopeF = 0.1F;
    setup.RightTemplateDiameter = 50.208F;
    DataCorrections(re_data, jobdata.RightEye);
    int changed = 0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        if (plain.Radii[i] / 200.0 >= 25.0) {
            EXPECT_EQ(jobdata.RightEye.Radii[i], plain.Radii[i]) << i;
        } else {
            changed += jobdata.RightEye.Radii[i] != plain.Radii[i] ? 1 : 0;
        }
    }
    // A compensation that did nothing would pass the loop above, so a minimum of changed radii is
    // asked for.
    EXPECT_GT(changed, 10);
    EXPECT_TRUE(output.Contains("Frame slope compensation 0.100000\n"));
}

// Each sharpened corner raises five radii by 2, 6, 15, 6 and 2. Eight corners give 40 changed
// radii and a sum of 8 * 31 = 248; the other four corners stay as they are.
TEST_F(Corrections, AtMostEightCornersAreSharpened)
{
    // A twelve-sided outline: every corner turns 30 degrees.
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const double angle = i * TRACE_ANGLE_STEP;
        const double sector = 2.0 * M_PI / 12.0;
        // The angle from the middle of the side, between -15 and 15 degrees. The radius is 5000 at
        // a corner and 5000 * cos(15 degrees), cut to 4829, at the middle.
        const double local = std::fmod(angle, sector) - sector / 2.0;
        jobdata.RightEye.Radii[i] = static_cast<uint16_t>(5000.0 * std::cos(sector / 2.0) / std::cos(local));
    }
    RebuildPoints(jobdata.RightEye);
    const EyeResult before = jobdata.RightEye;
    SharpenCorners(jobdata.RightEye);
    int raised = 0;
    int total = 0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const int difference = jobdata.RightEye.Radii[i] - before.Radii[i];
        raised += difference != 0 ? 1 : 0;
        total += difference;
    }
    EXPECT_EQ(raised, 8 * 5);
    EXPECT_EQ(total, 8 * (2 + 6 + 15 + 6 + 2));
}

TEST_F(Corrections, FlatFrameHasTheLowestDiopter)
{
    Fill(NContourShape::Circle(50.0));
    DataCorrections(re_data, jobdata.RightEye);
    CalcDiopters(jobdata.RightEye);
    EXPECT_FLOAT_EQ(jobdata.RightEye.Diopter, 0.1F);
}

// The same radii give 3 for eye 1 and 2 for eye 0. The empty output has to be checked before the
// second call, because that one prints.
TEST_F(Corrections, VerifyOfAFramesLeftEyeFailsWithoutAWord)
{
    Fill(NContourShape::Circle(50.0));
    DataCorrections(re_data, jobdata.RightEye);
    EXPECT_EQ(Verify(jobdata.RightEye.Radii, OBJECT_FRAME, 1), 3);
    EXPECT_TRUE(output.Text().empty());
    setup.RightTemplateDiameter = 50.21F;
    EXPECT_EQ(Verify(jobdata.RightEye.Radii, OBJECT_FRAME, 0), 2);
    EXPECT_TRUE(output.Contains("Verification Passed!"));
}

// The outline measures 50 against a template of 57. A frame's left eye also returns 3, so it is
// Error that tells this case apart.
TEST_F(Corrections, PatternFarOffItsTemplateIsTheWrongPattern)
{
    jobdata.TraceObject = OBJECT_PATTERN;
    Fill(NContourShape::Circle(50.0));
    DataCorrections(re_data, jobdata.RightEye);
    setup.PatternTemplateDiameter = 57.0F;
    EXPECT_EQ(Verify(jobdata.RightEye.Radii, OBJECT_PATTERN, 0), 3);
    EXPECT_EQ(Error, ERROR_WRONG_PATTERN);
}

// The target is in whole units and the stored width in hundredths, so 52.0 must appear as 5200
// while the height keeps its 3000.
TEST_F(Corrections, AdjustingTheBoxWidthReachesTheTarget)
{
    Fill(NContourShape::RoundedRectangle(50.0, 30.0, 5.0));
    DataCorrections(re_data, jobdata.RightEye);
    Measure(jobdata.RightEye);
    AdjustAB(jobdata.RightEye, 19, 52.0F);
    EXPECT_NEAR(jobdata.RightEye.Abox, 5200, 4);
    EXPECT_NEAR(jobdata.RightEye.Bbox, 3000, 4);
}

} // namespace
