/*
 * Turns the raw trace of one eye into a corrected contour, then measures it, adjusts its size and
 * checks it against the calibration templates. DataCorrections drives the main path: it works on
 * Cartesian raw points, hands them to PolarData and AlignData, and ends with evenly spaced radii
 * from which the result points are rebuilt. The size adjusters go back through parts of that path,
 * so box sizes and circumference are measured again after each change. The rdata table and the
 * check results are globals shared between calls, so contours must be handled one at a time. In an
 * EyeResult, Radii is the master and the X and Y of Points follow it.
 */
#include "tracer/DataCorrections.h"

#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Scratch table between PolarData, which fills it, and AlignData, which reads it. Each PolarData
// call overwrites the previous contour, so the two must run as a pair.
PolarEntry rdata[TRACE_POINTS];
// Results of the latest Verify call, cleared at its start so that an unsupported object leaves
// zeros and not old figures.
float gTcirc = 0.0F;
float gCcirc = 0.0F;
float gCircdev = 0.0F;
float gAllowedCircDev = 0.0F;
// Result of the latest VerifyAxis call, in counts; 0 when the object has no axis check.
int32_t gIcount = 0;

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// One 400th of a turn in radians; AlignData produces one radius for each such step.
constexpr float kAlignStep = 0.015707964F;
// In radius units, 200 to one unit of X or Y, so 300 is a jump of 1.5 between neighbours.
constexpr int kMaxRadiusJump = 300;
// Radians, equal to 24 degrees. For comparison, a circle turns only 3.6 degrees over the four
// steps that SharpenCorners compares.
constexpr double kCornerThreshold = 0.41887903;
constexpr int kMaxCorners = 8;

// The contour is closed, so indexes run round. C++ keeps the sign of the dividend in %, hence the
// second step: with 400 points, -1 gives -1, then 399.
int Wrap(int index)
{
    return ((index % TRACE_POINTS) + TRACE_POINTS) % TRACE_POINTS;
}

// Folds an angle into one turn counted from 0. fmod keeps the sign of its input, so a negative
// remainder gets a turn added: -pi/2 becomes 3 pi/2.
double IntoTurn(double angle)
{
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0 ? angle + kTwoPi : angle;
}

bool IsLensOrPattern(uint8_t object)
{
    return object == OBJECT_BEVELED_LENS || object == OBJECT_PATTERN || object == OBJECT_RIMLESS_LENS ||
           object == OBJECT_CALIB_PATTERN;
}

// Overwrites X and Y from the radius, taking the angle from the index alone. Any shift made
// earlier to X or Y is lost; Z is left as it was.
void RebuildRawPoint(RawPoint& point, int index)
{
    const double r = point.Radius * 0.005;
    if (index == 0) {
        point.X = static_cast<float>(r);
        point.Y = 0.0F;
        return;
    }
    point.X = static_cast<float>(r * std::cos(index * TRACE_ANGLE_STEP));
    point.Y = static_cast<float>(r * std::sin(index * TRACE_ANGLE_STEP));
}

// Brings one result point back in line with its radius. Z is not touched, so it has to be filled
// separately.
void RebuildPoint(EyeResult& result, int index)
{
    const double r = result.Radii[index] * 0.005;
    if (index == 0) {
        result.Points[0].X = static_cast<float>(r);
        result.Points[0].Y = 0.0F;
        return;
    }
    result.Points[index].X = static_cast<float>(r * std::cos(index * TRACE_ANGLE_STEP));
    result.Points[index].Y = static_cast<float>(r * std::sin(index * TRACE_ANGLE_STEP));
}

// Moves each point out by the tip along its own ray, then back by the same distance along the
// contour's outward normal there. On a circle about the origin both moves cancel; they differ
// where the contour is not square to the ray.
void CompensateTip(RawPoint* raw, double tip)
{
    double qx[TRACE_POINTS];
    double qy[TRACE_POINTS];
    for (int i = 0; i < TRACE_POINTS; ++i) {
        qx[i] = raw[i].X + tip * std::cos(i * TRACE_ANGLE_STEP);
        qy[i] = raw[i].Y + tip * std::sin(i * TRACE_ANGLE_STEP);
    }
    float compensatedX[TRACE_POINTS];
    float compensatedY[TRACE_POINTS];
    double previous1 = 0.0;
    double previous2 = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const int before = Wrap(i - 1);
        const int after = Wrap(i + 1);
        // Directions from this point to its two neighbours; half way between them lies the normal.
        double a1 = IntoTurn(std::atan2(qy[before] - qy[i], qx[before] - qx[i]));
        double a2 = IntoTurn(std::atan2(qy[after] - qy[i], qx[after] - qx[i]));
        // The directions keep turning with the contour; unwrap them so the bisector
        // of two neighbours never flips to the other side.
        for (int guard = 0; guard < 64 && previous1 - a1 > M_PI / 2.0; ++guard) {
            a1 += kTwoPi;
        }
        for (int guard = 0; guard < 64 && previous2 - a2 > M_PI / 2.0; ++guard) {
            a2 += kTwoPi;
        }
        previous1 = a1;
        previous2 = a2;
        // Picks the outward side. At the rightmost point of a circle a1 is about 3 pi/2 and a2
        // about pi/2, so the mean is pi, and taking off pi gives 0, straight out along X.
        const double bisector = IntoTurn(a1 < a2 ? (a1 + a2) / 2.0 : (a1 + a2) / 2.0 - M_PI);
        compensatedX[i] = static_cast<float>(qx[i] - tip * std::cos(bisector));
        compensatedY[i] = static_cast<float>(qy[i] - tip * std::sin(bisector));
    }
    for (int i = 0; i < TRACE_POINTS; ++i) {
        raw[i].X = compensatedX[i];
        raw[i].Y = compensatedY[i];
    }
}

// The fields start at 0, so the origin always counts as part of the contour: if every X is
// positive, minX stays 0 and minXAt stays 0.
struct Extremes {
    float maxX = 0.0F;
    float minX = 0.0F;
    float maxY = 0.0F;
    float minY = 0.0F;
    int maxXAt = 0;
    int minXAt = 0;
};

template <typename Point>
Extremes FindExtremes(const Point* points)
{
    Extremes e;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // The strict comparison keeps the first index when several points share the extreme.
        if (points[i].X > e.maxX) {
            e.maxX = points[i].X;
            e.maxXAt = i;
        }
        if (points[i].X < e.minX) {
            e.minX = points[i].X;
            e.minXAt = i;
        }
        e.maxY = std::max(e.maxY, points[i].Y);
        e.minY = std::min(e.minY, points[i].Y);
    }
    return e;
}

void CentreRawPoints(RawPoint* raw, uint8_t object)
{
    const Extremes e = FindExtremes(raw);
    const float centreX = (e.maxX + e.minX) / 2.0F;
    // The plate's hole is round at the top: its centre lies one half-width below it.
    const float centreY = object == OBJECT_CALIB_PLATE ? e.maxY - (e.maxX - centreX) : (e.maxY + e.minY) / 2.0F;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        raw[i].X -= centreX;
        raw[i].Y -= centreY;
    }
}

// Widens a contour that was traced at a tilt by dividing X by the cosine of that tilt. The
// extremes come from before centring, which is fine because a shift changes neither the width nor
// which points are outermost.
void CompensateWrap(RawPoint* raw, const Extremes& before)
{
    const float width = before.maxX - before.minX;
    if (width <= 0.0F) {
        return;
    }
    // The tilt is taken from the Z of the leftmost and rightmost points. A difference of 8400 is
    // 42; over a width of 56 the tangent is 0.75, the cosine 0.8 and the stretch 0.25.
    const double zDifference = std::abs(raw[before.maxXAt].Z - raw[before.minXAt].Z) * 0.005;
    const double tilt = std::atan(zDifference / width);
    float xMax = 0.0F;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        xMax = std::max(xMax, raw[i].X);
    }
    if (xMax <= 0.0F) {
        return;
    }
    const double stretch = std::abs(1.0 / std::cos(tilt)) - 1.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const double x = raw[i].X;
        const double sign = x < 0.0 ? -1.0 : 1.0;
        // xMax cancels out, so this is X times (1 + stretch) on both sides of the centre: 20
        // becomes 25 with a stretch of 0.25.
        raw[i].X = static_cast<float>(x + sign * std::abs(x / xMax) * stretch * xMax);
    }
}

void CompensateSlope(EyeResult& result, uint8_t object)
{
    double factor = 0.0;
    double diameter = 0.0;
    switch (object) {
    case OBJECT_FRAME:
        factor = setup.RadiusCompSlopeF;
        diameter = setup.RightTemplateDiameter - 0.208;
        if (factor != 0.0) {
            CorePrint("Frame slope compensation %f\n", factor);
        }
        break;
    case OBJECT_PATTERN:
    case OBJECT_RIMLESS_LENS:
        factor = setup.RadiusCompSlopeP;
        diameter = setup.PatternTemplateDiameter;
        if (factor != 0.0) {
            CorePrint("Pattern slope compensation %f\n", factor);
        }
        break;
    case OBJECT_BEVELED_LENS:
        factor = setup.RadiusCompSlopeP;
        diameter = setup.LensTemplateDiameter;
        if (factor != 0.0) {
            CorePrint("Beveled Lens slope compensation %f\n", factor);
        }
        break;
    default:
        return;
    }
    if (factor == 0.0) {
        return;
    }
    const double half = diameter / 2.0;
    for (uint16_t& radius : result.Radii) {
        const double r = radius / 200.0;
        // For frames only radii below the template's are corrected; for lenses and patterns the
        // correction works both ways.
        if (object == OBJECT_FRAME && r >= half) {
            continue;
        }
        radius = ToRadiusUnits(std::trunc((r + factor * (r - half)) * 200.0));
    }
}

// Averages the slopes of six chords, each spanning 20 points and starting two points after the
// last. Indexes are not wrapped, so firstStart + 30 must stay inside the contour. A vertical chord
// gives an infinite slope, which atan in PatternAxis still accepts.
double ChordSlopeMean(const EyeResult& result, int firstStart)
{
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        const int p = firstStart + 2 * k;
        const int q = p + 20;
        sum += (result.Points[p].Y - result.Points[q].Y) / (result.Points[p].X - result.Points[q].X);
    }
    return sum / 6.0;
}

// Truncates toward zero. The clamp and the finite test come first because converting an
// out-of-range or NaN double to an integer is undefined.
int32_t ToCounts(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The result is narrowed to 16 bits, so it holds the value only up to 32767, a measure of 327.67.
int16_t ToHundredths(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0)));
}

} // namespace

uint16_t ToRadiusUnits(double value)
{
    // Written as a negated test so that NaN also ends up as 0, along with zero and negative
    // values. Large values stop at 65535 instead of wrapping. The fraction is dropped, so callers
    // that want rounding add 0.5 themselves.
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 65535.0 ? 65535 : static_cast<uint16_t>(value);
}

void RebuildPoints(EyeResult& result)
{
    for (int i = 0; i < TRACE_POINTS; ++i) {
        RebuildPoint(result, i);
    }
}

// Weighted mean over five neighbours with weights 1, 2, 2, 2, 1, which add up to the divisor 8.
// Results go to a separate array first, because writing in place would feed smoothed values into
// the next points. X and Y are then rebuilt from the new radii.
void SmoothXRD(RawPoint* raw)
{
    uint16_t smoothed[TRACE_POINTS];
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const uint32_t sum = raw[Wrap(i - 2)].Radius + 2U * raw[Wrap(i - 1)].Radius + 2U * raw[i].Radius +
                             2U * raw[Wrap(i + 1)].Radius + raw[Wrap(i + 2)].Radius;
        smoothed[i] = static_cast<uint16_t>(sum / 8U);
    }
    for (int i = 0; i < TRACE_POINTS; ++i) {
        raw[i].Radius = smoothed[i];
        RebuildRawPoint(raw[i], i);
    }
}

// Comparator for qsort, ascending by angle. It compares rather than subtracts, since a small float
// difference cast to int would become 0.
int sort_fcn(const void* first, const void* second)
{
    const float a = static_cast<const PolarEntry*>(first)->Angle;
    const float b = static_cast<const PolarEntry*>(second)->Angle;
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Converts the points to radius and angle about the present origin, so any centring must already
// be done. The angles are no longer evenly spaced afterwards; AlignData restores that.
void PolarData(const RawPoint* raw)
{
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const double radius = std::hypot(static_cast<double>(raw[i].X), static_cast<double>(raw[i].Y));
        rdata[i].Radius = ToRadiusUnits(std::round(radius * 200.0));
        rdata[i].Angle = static_cast<float>(IntoTurn(std::atan2(raw[i].Y, raw[i].X)));
    }
    // Tip compensation can move points past one another. Sorting puts the angles back in ascending
    // order, which leaves AlignData a single place where they fall back.
    if (setup.TipCompensation == 1 && IsLensOrPattern(jobdata.TraceObject)) {
        std::qsort(rdata, TRACE_POINTS, sizeof(PolarEntry), sort_fcn);
    }
}

// Resamples rdata at even angles, writing the radius for angle k * kAlignStep to radii[k] by
// linear interpolation. It first finds the entry nearest after angle 0, then walks once round the
// contour from there.
void AlignData(uint16_t* radii)
{
    // Where the angles come back from near 2 pi to near 0.
    int last = -1;
    // The search starts at 370 because the fall back to 0 normally lies near the end of the table.
    // If the angles never fall, as when all are equal, start becomes 0.
    for (int step = 0; step < TRACE_POINTS; ++step) {
        const int j = Wrap(370 + step);
        if (rdata[Wrap(j + 1)].Angle < rdata[j].Angle) {
            last = j;
            break;
        }
    }
    const int start = last < 0 ? 0 : Wrap(last + 1);
    const int before = Wrap(start - 1);

    // The entries from `start` on, with angles counted on past 2 pi.
    double angles[TRACE_POINTS + 1];
    double values[TRACE_POINTS + 1];
    double offset = 0.0;
    // One entry more than the contour holds: the last repeats the first a full turn later, so
    // targets just short of 2 pi have a neighbour on both sides.
    for (int m = 0; m <= TRACE_POINTS; ++m) {
        const int index = Wrap(start + m);
        if (m > 0 && rdata[index].Angle < rdata[Wrap(index - 1)].Angle) {
            offset += kTwoPi;
        }
        angles[m] = rdata[index].Angle + offset;
        values[m] = rdata[index].Radius;
    }
    // The entry before start, moved back a turn so that it lies below angle 0 and can serve as the
    // left neighbour of the first targets.
    const double previousAngle = rdata[before].Angle - kTwoPi;
    const double previousValue = rdata[before].Radius;

    auto interpolate = [](double a0, double r0, double a1, double r1, double target) {
        // Two entries may share an angle; this avoids dividing by zero.
        if (a1 == a0) {
            return r1;
        }
        return r0 + (r1 - r0) * (target - a0) / (a1 - a0);
    };

    // Radius at angle 0. With 5000 at -0.01 and 5010 at 0.01 it is 5005. An entry exactly at 0 is
    // taken as it is.
    const double first = rdata[start].Angle == 0.0F
                             ? values[0]
                             : interpolate(previousAngle, previousValue, angles[0], values[0], 0.0);
    radii[0] = ToRadiusUnits(first + 0.5);

    int cursor = 0;
    for (int k = 1; k < TRACE_POINTS; ++k) {
        const double target = k * static_cast<double>(kAlignStep);
        // Targets only grow, so cursor never goes back. The bound is tested before the array is
        // read, and cursor stops at the first angle not below the target.
        while (cursor <= TRACE_POINTS && angles[cursor] < target) {
            ++cursor;
        }
        double value;
        if (cursor > TRACE_POINTS) {
            value = values[TRACE_POINTS];
        } else if (cursor == 0) {
            value = interpolate(previousAngle, previousValue, angles[0], values[0], target);
        } else {
            value = interpolate(angles[cursor - 1], values[cursor - 1], angles[cursor], values[cursor], target);
        }
        radii[k] = ToRadiusUnits(value + 0.5);
    }
}

// Raises the radii slightly around sharp turns of the contour. It finds the direction of travel at
// each point, compares it with the direction four points earlier and treats a large change as a
// corner. Points must match Radii on entry, because directions come from one and the bumps go to
// the other.
void SharpenCorners(EyeResult& result)
{
    double dx[TRACE_POINTS];
    double dy[TRACE_POINTS];
    for (int k = 0; k < TRACE_POINTS; ++k) {
        dx[k] = result.Points[Wrap(k + 1)].X - result.Points[k].X;
        dy[k] = result.Points[Wrap(k + 1)].Y - result.Points[k].Y;
    }
    double direction[TRACE_POINTS];
    double running = kTwoPi;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // Averaging three chords damps noise in the direction. The literal indexes of the first
        // positions hold only for a contour of 400 points.
        int chords[3];
        if (i == 0) {
            chords[0] = 398, chords[1] = 399, chords[2] = 0;
        } else if (i == 1) {
            chords[0] = 399, chords[1] = 0, chords[2] = 2;
        } else if (i == 2) {
            chords[0] = 0, chords[1] = 2, chords[2] = 3;
        } else {
            chords[0] = i - 1, chords[1] = i, chords[2] = Wrap(i + 1);
        }
        const double meanX = (dx[chords[0]] + dx[chords[1]] + dx[chords[2]]) / 3.0;
        const double meanY = (dy[chords[0]] + dy[chords[1]] + dy[chords[2]]) / 3.0;
        // A vertical mean chord has no finite slope, so the previous direction is carried on.
        if (meanX == 0.0) {
            direction[i] = i == 0 ? kTwoPi + M_PI / 2.0 : direction[i - 1];
            continue;
        }
        // atan covers only half a turn, so its result jumps by pi when the contour passes the
        // vertical. The running offset takes up each jump, and directions keep counting on round
        // the contour.
        direction[i] = std::atan(meanY / meanX) + running;
        if (i > 0) {
            if (direction[i - 1] - direction[i] > M_PI / 2.0) {
                direction[i] += M_PI;
                running += M_PI;
            } else if (direction[i] - direction[i - 1] > M_PI / 2.0) {
                direction[i] -= M_PI;
                running -= M_PI;
            }
        }
    }

    int corners[kMaxCorners];
    double strength[kMaxCorners];
    int count = 0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        double d = std::abs(direction[i] - direction[Wrap(i - 4)]);
        // For the first four points the comparison reaches back to the end of the contour, about a
        // full turn ahead. Folding by pi removes that: 2 pi becomes pi, then 0.
        for (int guard = 0; guard < 64 && d > 2.3561945; ++guard) {
            d = std::abs(d - M_PI);
        }
        if (!(d >= kCornerThreshold)) {
            continue;
        }
        // Hits within six points of the stored corner count as the same one, and the stronger
        // wins. Hits of 0.45 at 100 and 0.60 at 103 leave one corner at 103, and the window then
        // reaches to 109.
        if (count > 0 && i - corners[count - 1] <= 6) {
            if (d > strength[count - 1]) {
                corners[count - 1] = i;
                strength[count - 1] = d;
            }
            continue;
        }
        // Tested after the merge, so the eighth corner can still move to a stronger hit; a ninth
        // ends the search.
        if (count == kMaxCorners) {
            break;
        }
        corners[count] = i;
        strength[count] = d;
        ++count;
    }

    constexpr int kBump[5] = {2, 6, 15, 6, 2};
    for (int c = 0; c < count; ++c) {
        for (int k = 0; k < 5; ++k) {
            // The bump covers corner - 4 to corner, the span whose directions were compared, with
            // its peak of 15 units (0.075) in the middle at corner - 2.
            const int index = Wrap(corners[c] - 4 + k);
            result.Radii[index] = ToRadiusUnits(result.Radii[index] + static_cast<double>(kBump[k]));
            RebuildPoint(result, index);
        }
    }
}

// Changes raw in place. On a radial jump it sets Error and returns before touching raw or result,
// so callers have to look at Error before using the result.
void DataCorrections(RawPoint* raw, EyeResult& result)
{
    Error = 0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // The last point is also compared with the first, since the contour is closed.
        if (std::abs(raw[i].Radius - raw[Wrap(i + 1)].Radius) > kMaxRadiusJump) {
            Error = ERROR_RADIAL_CHANGE;
            return;
        }
    }
    const uint8_t object = jobdata.TraceObject;
    if (setup.TipCompensation == 1 && IsLensOrPattern(object)) {
        // Smoothing comes first because the compensation takes its normals from neighbouring
        // points, where noise would swing them.
        SmoothXRD(raw);
        const double tip = (object == OBJECT_PATTERN || object == OBJECT_RIMLESS_LENS) ? 2.6924 : 3.175;
        CompensateTip(raw, tip);
    }

    // Must be read before centring, which would bring the decentration to about 0.
    const Extremes before = FindExtremes(raw);
    result.Decentration = (before.minX + before.maxX) / 2.0F;
    CentreRawPoints(raw, object);
    if (object == OBJECT_FRAME || object == OBJECT_BEVELED_LENS || object == OBJECT_RIMLESS_LENS) {
        CompensateWrap(raw, before);
    }

    PolarData(raw);
    AlignData(result.Radii);
    // Slope correction works on the evenly spaced radii, and the points are rebuilt after it so
    // that corner detection sees the corrected shape.
    CompensateSlope(result, object);
    RebuildPoints(result);
    if (object == OBJECT_FRAME || object == OBJECT_BEVELED_LENS || object == OBJECT_PATTERN ||
        object == OBJECT_RIMLESS_LENS) {
        SharpenCorners(result);
    }
    // RebuildPoints sets only X and Y, so the depths are carried over here; CalcDiopters reads
    // them from the result.
    for (int i = 0; i < TRACE_POINTS; ++i) {
        result.Points[i].Z = raw[i].Z;
    }
}

float Abox(const EyeResult& result)
{
    const Extremes e = FindExtremes(result.Points);
    return e.maxX - e.minX;
}

float Bbox(const EyeResult& result)
{
    const Extremes e = FindExtremes(result.Points);
    return e.maxY - e.minY;
}

// Length of the closed polygon through the points, including the side from the last back to the
// first.
float Circ(const EyeResult& result)
{
    double sum = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const TracePoint& a = result.Points[i];
        const TracePoint& b = result.Points[Wrap(i + 1)];
        sum += std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
    }
    return static_cast<float>(sum);
}

// Offsets and stored sizes are in hundredths: an Abox of 5000 with offset 20 gives a target of
// 50.20. Width, height and circumference are done in that order, each starting from sizes the step
// before has measured again. The circumference comes last and scales the whole contour, so it also
// changes both box sizes.
void ApplyABCircOffsets(EyeResult& result)
{
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    switch (jobdata.TraceObject) {
    case OBJECT_BEVELED_LENS:
        a = setup.BevelLensAOffset, b = setup.BevelLensBOffset, c = setup.BevelLensCOffset;
        break;
    case OBJECT_FRAME:
        a = setup.FrameAOffset, b = setup.FrameBOffset;
        switch (jobdata.FrameType) {
        case 1: c = setup.FrameMetalCOffset; break;
        case 2: c = setup.FramePlaticCOffset; break;
        case 5: c = setup.FrameMetalWrapCOffset; break;
        case 6: c = setup.FramePlasticWrapCOffset; break;
        default: c = 0; break;
        }
        break;
    case OBJECT_PATTERN:
    case OBJECT_RIMLESS_LENS:
        a = setup.PatternAOffset, b = setup.PatternBOffset, c = setup.PatternCOffset;
        break;
    default:
        return;
    }
    // The offsets come from the record file as any 32-bit value: the sums are taken
    // wide, so that an extreme offset cannot overflow.
    if (a != 0) {
        AdjustAB(result, 19, static_cast<float>((result.Abox + static_cast<int64_t>(a)) / 100.0));
    }
    if (b != 0) {
        AdjustAB(result, 20, static_cast<float>((result.Bbox + static_cast<int64_t>(b)) / 100.0));
    }
    if (c != 0) {
        CircChange(result, static_cast<float>((result.Circ + static_cast<int64_t>(c)) / 100.0));
    }
}

// Mode 19 stretches the width to target, 20 the height, and other modes only the part from index
// 200 on. The raw X and Y of that eye serve as work space and are overwritten.
void AdjustAB(EyeResult& result, int mode, float target)
{
    // The eye is recognised by address. A copy of the right eye's result would use the left eye's
    // buffer.
    RawPoint* raw = &result == &jobdata.RightEye ? re_data : le_data;
    float xMax = 0.0F;
    float yMax = 0.0F;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        raw[i].X = result.Points[i].X;
        raw[i].Y = result.Points[i].Y;
        xMax = std::max(xMax, raw[i].X);
        yMax = std::max(yMax, raw[i].Y);
    }
    if (mode == 19) {
        // Half the difference goes to each side. From 50.00 to 50.20, d is 0.1: a point at xMax
        // moves by 0.1, one half way out by 0.05.
        const double d = (target - result.Abox / 100.0) / 2.0;
        for (int i = 0; i < TRACE_POINTS && xMax > 0.0F; ++i) {
            raw[i].X = static_cast<float>(raw[i].X + d * raw[i].X / xMax);
        }
    } else if (mode == 20) {
        const double d = (target - result.Bbox / 100.0) / 2.0;
        for (int i = 0; i < TRACE_POINTS && yMax > 0.0F; ++i) {
            raw[i].Y = static_cast<float>(raw[i].Y + d * raw[i].Y / yMax);
        }
    } else {
        // Indexes from 200 on form the lower half, so the whole difference is added there and the
        // top stays put. This shifts the middle of the box, which mode 21 then centres again.
        const double d = target - result.Bbox / 100.0;
        for (int i = 200; i < TRACE_POINTS && yMax > 0.0F; ++i) {
            raw[i].Y = static_cast<float>(raw[i].Y + d * raw[i].Y / yMax);
        }
        if (mode == 21) {
            const Extremes e = FindExtremes(raw);
            const float cx = (e.maxX + e.minX) / 2.0F;
            const float cy = (e.maxY + e.minY) / 2.0F;
            for (int i = 0; i < TRACE_POINTS; ++i) {
                raw[i].X -= cx;
                raw[i].Y -= cy;
            }
        }
    }
    // Stretching one axis changes the angles of the points, so they need resampling before Radii
    // is valid again.
    PolarData(raw);
    AlignData(result.Radii);
    RebuildPoints(result);
    result.Abox = ToHundredths(Abox(result) * 100.0 + 0.5);
    result.Bbox = ToHundredths(Bbox(result) * 100.0 + 0.5);
    result.Circ = ToHundredths(Circ(result) * 100.0 + 0.5);
}

// Scales all radii by target / current: from 160 to 200 the factor is 1.25 and a radius of 4000
// becomes 5000. Angles do not change, so no resampling is needed. A circumference of 0 or less
// leaves the result as it was.
void CircChange(EyeResult& result, float target)
{
    const double current = result.Circ / 100.0;
    if (current <= 0.0) {
        return;
    }
    const double factor = (target - current) / current + 1.0;
    for (uint16_t& radius : result.Radii) {
        radius = ToRadiusUnits(std::trunc(radius * factor));
    }
    RebuildPoints(result);
    result.Abox = ToHundredths(Abox(result) * 100.0);
    result.Bbox = ToHundredths(Bbox(result) * 100.0);
    result.Circ = ToHundredths(Circ(result) * 100.0);
}

// Estimates the lens curve from the depths by fitting a sphere to the width and the sag, and needs
// both Radii and the Z values. A contour that is practically flat gets 0.1.
void CalcDiopters(EyeResult& result)
{
    double depth[TRACE_POINTS];
    double smallest = 5000.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        depth[i] = -result.Points[i].Z;
        smallest = std::min(smallest, depth[i]);
    }
    for (double& d : depth) {
        d -= smallest;
    }
    const double width = (result.Radii[0] + result.Radii[200]) * 0.005;
    const double tilt = std::atan2(std::abs(depth[0] - depth[200]) * 0.005, width);
    double sag = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        // Averaging opposite points cancels an even tilt, leaving the bow; 0.0025 is the 0.005
        // scale times one half.
        sag = std::max(sag, (depth[i] + depth[Wrap(i + 200)]) * 0.0025);
    }
    if (sag < 0.01) {
        result.Diopter = 0.1F;
        return;
    }
    const double c = std::cos(tilt);
    const double w = width / c;
    // The divisor is the sphere's radius. Without tilt, sag 2 and width 48 give (4 + 576) / 4 =
    // 145, so 530 / 145 is about 3.66.
    double diopter = c * 530.0 / ((sag * sag + w * w / 4.0) / (2.0 * sag));
    if (diopter > 6.0) {
        // Damps values above 6: 8 becomes 8 * 0.92 = 7.36.
        diopter = diopter * (1.0 - (diopter - 6.0) * 0.04);
    }
    if (std::abs(diopter) < 0.1 || diopter < 0.0 || !std::isfinite(diopter)) {
        diopter = 0.1;
    }
    if (diopter > 15.0) {
        diopter = 15.0;
    }
    result.Diopter = static_cast<float>(diopter);
}

// Mean angle of 20 long chords along the bottom of the contour, around index 300, converted to
// counts.
double AxisSlope(const EyeResult& result)
{
    double sum = 0.0;
    for (int p = 270; p < 290; ++p) {
        const TracePoint& a = result.Points[p];
        const TracePoint& b = result.Points[p + 40];
        sum += std::atan(static_cast<double>(a.Y - b.Y) / static_cast<double>(a.X - b.X)) * THETA_COUNTS_PER_RADIAN;
    }
    return sum / 20.0;
}

// Takes two groups of chords on the left side, above and below index 200. On a rounded contour
// their slopes have opposite signs and largely cancel, while a rotation adds to both.
double PatternAxis(const EyeResult& result, double countsPerRadian)
{
    return (std::atan(ChordSlopeMean(result, 142)) + std::atan(ChordSlopeMean(result, 218))) * 0.5 * countsPerRadian;
}

double MeanRadius(const uint16_t* radii)
{
    double sum = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        sum += radii[i];
    }
    return sum / 200.0 / 400.0;
}

// Uses 95 points on each side of angle 0, hence the divisor 190, so the left part of a pattern has
// no influence.
double MeanRightSideRadius(const uint16_t* radii)
{
    double sum = 0.0;
    for (int i = 0; i <= 94; ++i) {
        sum += radii[i];
    }
    for (int i = 305; i < TRACE_POINTS; ++i) {
        sum += radii[i];
    }
    return sum / 200.0 / 190.0;
}

// Adds up the height changes between three points along the bottom: -20, -21 and -19.8 give 1 +
// 1.2 = 2.2, which passes.
bool FlatTestPassed(const EyeResult& result)
{
    const double y270 = result.Points[270].Y;
    const double y300 = result.Points[300].Y;
    const double y330 = result.Points[330].Y;
    return std::abs(y300 - y270) + std::abs(y330 - y300) <= 2.5;
}

void CalcSlope(const EyeResult& result, uint8_t object)
{
    int32_t slope = 0;
    if (object == OBJECT_FRAME || object == OBJECT_CALIB_PLATE) {
        slope = ToCounts(AxisSlope(result));
    } else if (object == OBJECT_PATTERN || object == OBJECT_CALIB_PATTERN) {
        slope = ToCounts(PatternAxis(jobdata.RightEye, 5092.958));
    }
    CorePrint("Slope In Counts: %5d\n", slope);
}

// Returns 2 for a pass and 3 for a failure or an object it cannot check; frames count only for eye
// 0. With a frame template of 50.21 the reference is 50 pi = 157.08. A mean radius of 25.04 gives
// 157.33, which passes if AllowedCircDeviation is 30, meaning 0.30.
uint8_t Verify(const uint16_t* radii, uint8_t object, uint8_t eye)
{
    gTcirc = gCcirc = gCircdev = gAllowedCircDev = 0.0F;
    double traced = 0.0;
    double reference = 0.0;
    double mean = 0.0;
    if ((object == OBJECT_FRAME && eye == 0) || object == OBJECT_BEVELED_LENS) {
        traced = MeanRadius(radii) * 2.0 * M_PI;
        reference = object == OBJECT_FRAME ? (setup.RightTemplateDiameter - 0.21) * M_PI
                                           : setup.LensTemplateDiameter * M_PI;
    } else if (object == OBJECT_PATTERN) {
        mean = MeanRightSideRadius(radii);
        traced = mean * 2.0 * M_PI;
        reference = setup.PatternTemplateDiameter * M_PI;
    } else {
        return 3;
    }
    gTcirc = static_cast<float>(traced);
    gCcirc = static_cast<float>(reference);
    gCircdev = static_cast<float>(std::abs(traced - reference));
    gAllowedCircDev = static_cast<float>(setup.AllowedCircDeviation / 100.0);
    CorePrint("\n");
    CorePrint("Traced Circumference:      %4.2f\n", gTcirc);
    CorePrint("Calibration Circumference: %4.2f\n", gCcirc);
    CorePrint("Circumference Deviation:   %4.2f\n", gCircdev);
    CorePrint("Allowed Deviation:         %4.2f\n", gAllowedCircDev);
    if (gCircdev <= gAllowedCircDev) {
        CorePrint("Verification Passed!\n\n");
        return 2;
    }
    CorePrint("Verification Failed!\n\n");
    // A diameter more than 3 off suggests another pattern rather than a poor calibration, so Error
    // is set as well.
    if (object == OBJECT_PATTERN && std::abs(2.0 * mean - setup.PatternTemplateDiameter) > 3.0) {
        Error = ERROR_WRONG_PATTERN;
    }
    return 3;
}

// Uses the same return codes as Verify, 2 for a pass and 3 otherwise, and accepts a slope of
// either sign up to AllowedSlope.
uint8_t VerifyAxis(const EyeResult& result, uint8_t object, uint8_t eye)
{
    if (object == OBJECT_FRAME) {
        gIcount = ToCounts(AxisSlope(result));
    } else if (object == OBJECT_PATTERN && eye == 0) {
        gIcount = ToCounts(PatternAxis(result, THETA_COUNTS_PER_RADIAN));
    } else {
        gIcount = 0;
        return 3;
    }
    CorePrint("\n");
    CorePrint("Traced Slope:  %5d\n", gIcount);
    CorePrint("Allowed Slope: %5d\n", setup.AllowedSlope);
    // Widened first because ToCounts can return the smallest 32-bit value, whose absolute value
    // does not fit in 32 bits.
    if (std::abs(static_cast<int64_t>(gIcount)) > setup.AllowedSlope) {
        CorePrint("Verification Failed!\n\n");
        return 3;
    }
    CorePrint("Verification Passed!\n\n");
    return 2;
}

void ResetDataCorrections()
{
    std::memset(rdata, 0, sizeof(rdata));
    gTcirc = gCcirc = gCircdev = gAllowedCircDev = 0.0F;
    gIcount = 0;
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gCorrectionsState(NProcessState::TRACER, 15, "tracer core: data corrections",
                                                 &ResetDataCorrections);
} // namespace
