/*
 * Turns traces of known templates into the axis and size offsets kept in setup. CalibrationStart
 * must come first: it saves the old values, describes the trace in jobdata and clears the offsets
 * that a plate run measures anew. After a trace, CalibrationEvaluate picks the calculation by mode
 * and compares the traced shape with the diameter entered for the template. CalibrationEnd then
 * stores setup and sends axis offsets to the board, while CalibrationRestore puts the saved values
 * back. The evaluations return nothing, so a failure shows only in Error.
 */
#include "tracer/CalibrationTrace.h"

#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerUnits.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The values a run may change, as they were at its start.
struct SavedValues {
    int16_t rightAxis = 0;
    int16_t leftAxis = 0;
    // Holds SizeOff1; the field below holds SizeOff2.
    int32_t rOffset = 0;
    int32_t zOffset = 0;
    int16_t patternAxis = 0;
    float patternSizeOff = 0.0F;
    float patternTemplate = 0.0F;
    float lensSizeOff = 0.0F;
    float lensTemplate = 0.0F;
    float radiusSlopeF = 0.0F;
};
// Each CalibrationStart overwrites this, so a restore goes back to the latest start only.
SavedValues gSaved;

// Refuses NaN, infinity, zero and negative values, which would make the comparison with a traced
// radius meaningless.
bool UsableDiameter(double diameter)
{
    return std::isfinite(diameter) && diameter > 0.0;
}

// A calibration result that is no number (or no 32-bit number) must never reach the
// setup record.
bool ToCalibrationCounts(double value, int32_t& target)
{
    // The range is tested before the cast, since converting a double that does not fit an integer
    // is undefined. The cast drops the fraction, so 12.9 gives 12 and -12.9 gives -12. On failure
    // the target keeps its value.
    if (!std::isfinite(value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        Error = ERROR_WRONG_TEMPLATE;
        return false;
    }
    target = static_cast<int32_t>(value);
    return true;
}

// Works like ToCalibrationCounts for 16-bit fields, but the caller names the error, so that a
// plate and a pattern can report different ones.
bool ToAxisCounts(double value, int16_t& target, int32_t failure)
{
    if (!std::isfinite(value) || value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max()) {
        Error = failure;
        return false;
    }
    target = static_cast<int16_t>(value);
    return true;
}

// Gives the sum and not the mean; the callers divide by 400.
double SumRawZ(const RawPoint* raw)
{
    double sum = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        sum += raw[i].RawZ;
    }
    return sum;
}

// In millimetres, the fixed part adds 27.649 to the pivot offset. Both eyes subtract a radius from
// this base to get the side opposite the arm's angle.
double PlateRadiusBase()
{
    return setup.ArmPivotOffset + 27.0 + 0.5 + 0.149;
}

void SendAxisOffset(uint8_t command, int16_t value)
{
    // Low byte first, in two's complement: -2 is 0xFFFE and goes out as FE, FF.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    SPI_WriteCommandWithData(SPI_Cmds[command], bytes);
}

void DescribeRun(uint8_t object, uint8_t frameType, uint8_t eyes)
{
    jobdata.TraceObject = object;
    jobdata.FrameType = frameType;
    jobdata.Eyes = eyes;
}

// Treats the arm as the long side of a right triangle and the base less the radius as the side
// opposite its angle. The difference between the angles for the template's radius and for the
// traced one becomes SizeOff1.
void EvaluatePlateRightEye()
{
    const EyeResult& right = jobdata.RightEye;
    // Points 100 apart are a quarter turn apart, so this compares two diameters at right angles.
    // Adding opposite radii largely cancels a plate that sits off centre. Radii of 5000 and 5100
    // against 5000 and 4400 differ by 700, which is over the limit.
    const int roundness = std::abs((right.Radii[100] + right.Radii[300]) - (right.Radii[0] + right.Radii[200]));
    if (roundness > 600) {
        Error = ERROR_WRONG_TEMPLATE;
    }
    const double c = PlateRadiusBase();
    const double a0 = setup.SizeOff1 / SIZE_COUNTS_PER_RADIAN + ARM_ANGLE_BASE;
    // The mean raw Z is turned from counts into millimetres before the offset and the base length
    // are added.
    const double length = (SumRawZ(re_data) / BEVEL_COUNTS_PER_MM) / 400.0 + setup.SizeOff2 / BEVEL_COUNTS_PER_MM +
                          ARM_LENGTH_BASE;
    // A ratio beyond 1 makes asin return NaN, which ToCalibrationCounts turns into an error
    // instead of an offset.
    const double at = std::asin((c - tempRightCalDiameter / 2.0) / length);
    const double am = std::asin((c - MeanRadius(right.Radii)) / length);
    const float measured = static_cast<float>(a0 - am);
    const float wanted = static_cast<float>(a0 - at);
    int32_t offset = 0;
    // The term a0 cancels, leaving `at` minus `am` apart from rounding. A traced radius above the
    // template's makes `am` the smaller angle and so gives a positive offset. It replaces SizeOff1
    // outright, which CalibrationStart had set to 0.
    if (ToCalibrationCounts((static_cast<double>(measured) - wanted) * SIZE_COUNTS_PER_RADIAN, offset)) {
        setup.SizeOff1 = offset;
    }
}

// One trace serves one of two purposes. If the flat is found, it gives the axis of both eyes; if
// not, the outline gives SizeOff2. The values that the trace does not measure are put back from
// gSaved, because CalibrationStart had cleared them.
void EvaluatePlateLeftEye()
{
    const EyeResult& left = jobdata.LeftEye;
    if (FlatTestPassed(left)) {
        setup.SizeOff2 = gSaved.zOffset;
        if (setup.FrameCalMethod == 0) {
            int16_t slope = 0;
            // A slope that does not fit 16 bits returns before either axis is changed.
            if (!ToAxisCounts(AxisSlope(left), slope, ERROR_WRONG_TEMPLATE)) {
                return;
            }
            CorePrint("Left Eye Slope In Counts: %5d\n", slope);
            setup.LeftEyeAxisOff = slope;
            // The right eye gets the mirrored angle: a slope of 120 on the left is stored as -120
            // on the right.
            setup.RightEyeAxisOff = static_cast<int16_t>(-slope);
            CorePrint("Calculated Right Eye Slope In Counts: %5d\n", -slope);
        } else {
            // With another method the axes are not calibrated, so the zeros from the start must
            // not stay.
            setup.RightEyeAxisOff = gSaved.rightAxis;
            setup.LeftEyeAxisOff = gSaved.leftAxis;
        }
        return;
    }
    setup.RightEyeAxisOff = gSaved.rightAxis;
    setup.LeftEyeAxisOff = gSaved.leftAxis;
    // CalibrationRestore brings this back for mode 1 if the run is given up.
    setup.RadiusCompSlopeF = 0.0F;
    const double c = PlateRadiusBase();
    const double a0 = setup.SizeOff1 / SIZE_COUNTS_PER_RADIAN + ARM_ANGLE_BASE;
    const double d = c - tempLeftCalDiameter / 2.0;
    const double base = setup.SizeOff2 / BEVEL_COUNTS_PER_MM + ARM_LENGTH_BASE;
    // Here the template's radius and the measured arm length give the angle, the reverse of the
    // right eye, where the angle is what gets corrected.
    const double a = std::asin(d / ((SumRawZ(le_data) / 400.0) / BEVEL_COUNTS_PER_MM + base));
    const double s = std::sin(a0 - (a0 - a));
    int32_t offset = 0;
    // Both `base` terms cancel, so this is the traced radius less the template's, divided by `s`.
    // With a radius 0.1 mm too large and `s` at 0.5, the arm length is off by 0.2 mm, which is
    // then turned into counts.
    if (ToCalibrationCounts(((d / s - base) - ((c - MeanRadius(left.Radii)) / s - base)) * BEVEL_COUNTS_PER_MM,
                            offset)) {
        setup.SizeOff2 = offset;
    }
}

// Sets the right eye's axis from its own trace, replacing the mirrored value that a plate run
// derives from the left eye.
void EvaluateFlippedPlate()
{
    const EyeResult& right = jobdata.RightEye;
    if (!FlatTestPassed(right)) {
        // The flat of the 'D' hole is not where it must be: a plate that was not
        // flipped gives no axis, and 0 must not be stored in its place.
        Error = ERROR_WRONG_TEMPLATE;
        return;
    }
    if (setup.FrameCalMethod == 0) {
        int16_t slope = 0;
        if (!ToAxisCounts(AxisSlope(right), slope, ERROR_WRONG_TEMPLATE)) {
            return;
        }
        CorePrint("Right Eye Slope In Counts: %5d\n", slope);
        setup.RightEyeAxisOff = slope;
    } else {
        // CalibrationStart cleared the axis, so a method that does not measure it has to put the
        // old one back.
        setup.RightEyeAxisOff = gSaved.rightAxis;
    }
}

// Measures how straight a side is. Six chords, each 20 points long and starting 2 points after the
// last, should have the same slope; the result is the angle in radians between the steepest and
// the flattest. From 142 the chords run from 142-162 to 152-172.
double SideSpread(const EyeResult& result, int firstStart)
{
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < 6; ++k) {
        const int p = firstStart + 2 * k;
        const int q = p + 20;
        const double slope = (result.Points[p].Y - result.Points[q].Y) / (result.Points[p].X - result.Points[q].X);
        smallest = std::min(smallest, slope);
        largest = std::max(largest, slope);
    }
    // Angles are compared because slopes grow without bound near the vertical, where a tiny turn
    // would look like a large difference.
    return std::atan(largest) - std::atan(smallest);
}

// Checks the size, then the straightness of two sides, and only then takes the axis. With another
// method than 0 the sides are not looked at and only the size is updated.
void EvaluatePattern()
{
    const EyeResult& right = jobdata.RightEye;
    // Positive when the trace came out smaller than the template; the limit below is in
    // millimetres of radius.
    const double k = tempPatternCalDiameter / 2.0 - MeanRightSideRadius(right.Radii);
    if (k > 3.0) {
        Error = ERROR_WRONG_PATTERN;
    }
    if (setup.PatternCalMethod == 0) {
        const double spread1 = SideSpread(right, 142);
        const double spread2 = SideSpread(right, 218);
        // The limit is about 1.8 degrees. Each test is written as a negated comparison so that
        // NaN, which compares false with everything, is refused too.
        if (!(spread1 <= 0.031416) || !(spread2 <= 0.031416)) {
            Error = ERROR_WRONG_PATTERN;
            return;
        }
        // An axis from a pattern that failed its size check is no axis.
        if (Error != 0) {
            return;
        }
        int16_t axis = 0;
        if (!ToAxisCounts(PatternAxis(right, 5092.958), axis, ERROR_WRONG_PATTERN)) {
            return;
        }
        setup.PatternLensAxisAdj = axis;
    }
    if (Error == 0) {
        // Added to the old offset, which CalibrationStart leaves in force for this mode. With 0.20
        // stored, a template radius of 10.00 and a traced 9.95, the new offset is 0.25.
        setup.PatternSizeOff = static_cast<float>(setup.PatternSizeOff + k);
        setup.PatternTemplateDiameter = static_cast<float>(tempPatternCalDiameter);
    }
}

// Corrects the lens size by the difference in radius, added to the offset already in force: a 50
// mm template traced with a mean radius of 25.10 lowers it by 0.10.
void EvaluateLens()
{
    const double change = tempLensCalDiameter / 2.0 - MeanRadius(jobdata.RightEye.Radii);
    // Tested before either field is written, so a bad trace leaves both as they were.
    if (!std::isfinite(change)) {
        Error = ERROR_WRONG_TEMPLATE;
        return;
    }
    setup.LensTemplateDiameter = static_cast<float>(tempLensCalDiameter);
    setup.LensSizeOff = static_cast<float>(setup.LensSizeOff + change);
}

struct FlatnessSide {
    double avg;
    double max;
};

// Lays a line along one side and measures how far 91 points stray from it in Y. The slope comes
// from three points at each end, which evens out noise in a single point.
FlatnessSide ReportSide(const EyeResult& result, const char* title, int first, int interceptAt)
{
    const TracePoint* p = result.Points;
    // These are sums of three, and are printed as such. The slope needs no division, as the factor
    // 3 cancels.
    const double yRight = p[first].Y + p[first + 1].Y + p[first + 2].Y;
    const double yLeft = p[first + 88].Y + p[first + 89].Y + p[first + 90].Y;
    const double xRight = p[first].X + p[first + 1].X + p[first + 2].X;
    const double xLeft = p[first + 88].X + p[first + 89].X + p[first + 90].X;
    const double slope = (yRight - yLeft) / (xRight - xLeft);
    // Uses the Y of the middle point, 100 for a side that starts at 55, as the line's height at X
    // = 0. This holds as far as that point's X is close to 0.
    const double intercept = p[interceptAt].Y;
    CorePrint("%s\n", title);
    CorePrint("  Y Right: %f\n", yRight);
    CorePrint("  Y Left: %f\n", yLeft);
    CorePrint("  X Right: %f\n", xRight);
    CorePrint("  X Left: %f\n", xLeft);
    CorePrint("  Slope: %f\n", slope);
    CorePrint("  Intercept: %f\n", intercept);
    double total = 0.0;
    double largest = 0.0;
    // Both ends are included: 55 to 145 makes 91 points, which is the divisor of the average.
    for (int i = first; i <= first + 90; ++i) {
        const double deviation = std::abs(p[i].Y - (intercept + p[i].X * slope));
        total += deviation;
        largest = std::max(largest, deviation);
    }
    CorePrint("  Y total: %f\n", total);
    CorePrint("  Y max: %f\n", largest);
    CorePrint("  Y avg: %f\n", total / 91.0);
    return {total / 91.0, largest};
}

int ThousandthsOf(double value)
{
    const double scaled = value * 1000.0;
    // The clamp keeps the cast within the range of an int, and a value that is not finite is shown
    // as 0. A deviation of 0.0123 is shown as 12.
    return std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, -1e9, 1e9)) : 0;
}

// Only prints: neither setup nor Error changes, so this mode has nothing to store or restore.
void ReportFlatness()
{
    const FlatnessSide top = ReportSide(jobdata.RightEye, "Top Side", 55, 100);
    const FlatnessSide bottom = ReportSide(jobdata.RightEye, "Bottom Side", 255, 300);
    CorePrint("Top Y avg (x1000)   : %3d\n", ThousandthsOf(top.avg));
    CorePrint("Top Y max (x1000)   : %3d\n", ThousandthsOf(top.max));
    CorePrint("Bottom Y avg (x1000): %3d\n", ThousandthsOf(bottom.avg));
    CorePrint("Bottom Y max (x1000): %3d\n", ThousandthsOf(bottom.max));
}

} // namespace

// Returns false, with Error set, when the entered diameter cannot be used.
bool CalibrationStart(uint8_t mode)
{
    // Saved ahead of the switch, because modes 1 and 5 clear some of these fields. A restore is
    // therefore also valid after a refused start.
    gSaved.rightAxis = setup.RightEyeAxisOff;
    gSaved.leftAxis = setup.LeftEyeAxisOff;
    gSaved.rOffset = setup.SizeOff1;
    gSaved.zOffset = setup.SizeOff2;
    gSaved.patternAxis = setup.PatternLensAxisAdj;
    gSaved.patternSizeOff = setup.PatternSizeOff;
    gSaved.patternTemplate = setup.PatternTemplateDiameter;
    gSaved.lensSizeOff = setup.LensSizeOff;
    gSaved.lensTemplate = setup.LensTemplateDiameter;
    gSaved.radiusSlopeF = setup.RadiusCompSlopeF;

    switch (mode) {
    case 1:
        DescribeRun(OBJECT_CALIB_PLATE, 1, EYES_BOTH);
        CorePrint("Initial Theta Right Eye Axis Offset (cnts): %d\n", setup.RightEyeAxisOff);
        CorePrint("Initial Theta Left Eye Axis Offset (cnts): %d\n", setup.LeftEyeAxisOff);
        CorePrint("Initial R Offset (cnts): %d\n", setup.SizeOff1);
        CorePrint("Initial Z Offset (cnts): %d\n", setup.SizeOff2);
        // Checked before the offsets are cleared, so a refused run leaves them as they were.
        if (!UsableDiameter(tempRightCalDiameter) || !UsableDiameter(tempLeftCalDiameter)) {
            Error = ERROR_WRONG_TEMPLATE;
            return false;
        }
        // Cleared so that the plate is measured without the old corrections; the evaluations
        // replace these values and do not add to them.
        setup.RightEyeAxisOff = 0;
        setup.LeftEyeAxisOff = 0;
        setup.SizeOff1 = 0;
        setup.SizeOff2 = 0;
        return true;
    case 5:
        DescribeRun(OBJECT_CALIB_PLATE, 1, EYES_RIGHT);
        CorePrint("Initial Theta Right Eye Axis Offset (cnts): %d\n", setup.RightEyeAxisOff);
        // Only this axis is measured anew; the size offsets from the plate run stay in force.
        setup.RightEyeAxisOff = 0;
        return true;
    case 2:
        DescribeRun(OBJECT_CALIB_PATTERN, 0, EYES_RIGHT);
        CorePrint("Initial Theta Pattern Axis Offset (cnts): %d\n", setup.PatternLensAxisAdj);
        CorePrint("Initial Pattern Size Offset (mm): %5.2f\n", setup.PatternSizeOff);
        if (!UsableDiameter(tempPatternCalDiameter)) {
            Error = ERROR_WRONG_PATTERN;
            return false;
        }
        return true;
    case 3:
        DescribeRun(OBJECT_BEVELED_LENS, 0, EYES_RIGHT);
        CorePrint("Initial Lens Size Offset (mm): %5.2f\n", setup.LensSizeOff);
        if (!UsableDiameter(tempLensCalDiameter)) {
            Error = ERROR_WRONG_TEMPLATE;
            return false;
        }
        return true;
    default:
        // Mode 4 comes here: the flatness report needs no template diameter and changes no offset.
        DescribeRun(OBJECT_CALIB_PATTERN, 0, EYES_RIGHT);
        return true;
    }
}

// The eye matters in mode 1 alone; the other modes look at the right eye's result.
void CalibrationEvaluate(uint8_t mode, uint8_t eye)
{
    switch (mode) {
    case 1:
        if (eye == 0) {
            EvaluatePlateRightEye();
        } else {
            EvaluatePlateLeftEye();
        }
        break;
    case 5:
        EvaluateFlippedPlate();
        break;
    case 2:
        EvaluatePattern();
        break;
    case 3:
        EvaluateLens();
        break;
    case 4:
        ReportFlatness();
        break;
    default:
        break;
    }
}

// Records the entered diameters as the templates that the plate offsets belong to.
void CalibrationAfterLeftEye()
{
    setup.RightTemplateDiameter = static_cast<float>(tempRightCalDiameter);
    setup.LeftTemplateDiameter = static_cast<float>(tempLeftCalDiameter);
}

// Makes the results last: setup is written to its file first, then the axis offsets go to the
// board. Size offsets are stored but not sent from here, so mode 3 sends nothing.
void CalibrationEnd(uint8_t mode)
{
    switch (mode) {
    case 1:
        StoreSetupFile();
        SendAxisOffset(80, setup.RightEyeAxisOff);
        SendAxisOffset(81, setup.LeftEyeAxisOff);
        CorePrint("Ending Right Diameter (mm): %f\n", setup.RightTemplateDiameter);
        CorePrint("Ending Left Diameter (mm): %f\n", setup.LeftTemplateDiameter);
        CorePrint("Ending Theta Right Eye Axis Offset (cnts): %d\n", setup.RightEyeAxisOff);
        CorePrint("Ending Theta Left Eye Axis Offset (cnts): %d\n", setup.LeftEyeAxisOff);
        CorePrint("Ending R Offset (cnts): %d\n", setup.SizeOff1);
        CorePrint("Ending Z Offset (cnts): %d\n", setup.SizeOff2);
        break;
    case 5:
        StoreSetupFile();
        // Only the right axis is sent, since this mode leaves the left one alone.
        SendAxisOffset(80, setup.RightEyeAxisOff);
        CorePrint("Ending Theta Right Eye Axis Offset (cnts): %d\n", setup.RightEyeAxisOff);
        break;
    case 2:
        StoreSetupFile();
        SendAxisOffset(82, setup.PatternLensAxisAdj);
        CorePrint("Ending Pattern Diameter (mm): %f\n", setup.PatternTemplateDiameter);
        CorePrint("Ending Theta Pattern Axis Offset (cnts): %d\n", setup.PatternLensAxisAdj);
        CorePrint("Ending Pattern Size Offset (mm): %5.2f\n", setup.PatternSizeOff);
        break;
    case 3:
        StoreSetupFile();
        CorePrint("Ending Lens Diameter (mm): %f\n", setup.LensTemplateDiameter);
        CorePrint("Ending Lens Size Offset (mm): %5.2f\n", setup.LensSizeOff);
        break;
    default:
        break;
    }
}

// Puts back only what the given mode can change, so it needs the mode that the run was started
// with. It works on setup in memory and neither writes the file nor sends anything to the board.
void CalibrationRestore(uint8_t mode)
{
    switch (mode) {
    case 1:
        setup.RightEyeAxisOff = gSaved.rightAxis;
        setup.LeftEyeAxisOff = gSaved.leftAxis;
        setup.SizeOff1 = gSaved.rOffset;
        setup.SizeOff2 = gSaved.zOffset;
        setup.RadiusCompSlopeF = gSaved.radiusSlopeF;
        break;
    case 5:
        setup.RightEyeAxisOff = gSaved.rightAxis;
        break;
    case 2:
        setup.PatternLensAxisAdj = gSaved.patternAxis;
        setup.PatternSizeOff = gSaved.patternSizeOff;
        setup.PatternTemplateDiameter = gSaved.patternTemplate;
        break;
    case 3:
        setup.LensSizeOff = gSaved.lensSizeOff;
        setup.LensTemplateDiameter = gSaved.lensTemplate;
        break;
    default:
        break;
    }
}

void ResetCalibrationTrace()
{
    // After this the saved values are zeros, so CalibrationStart must run before the next restore,
    // or those zeros would end up in setup.
    gSaved = SavedValues{};
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gCalibrationState(NProcessState::TRACER, 17, "tracer core: calibration trace",
                                                 &ResetCalibrationTrace);
} // namespace
