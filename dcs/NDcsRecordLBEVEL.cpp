/*
 * Turns edge-angle segments into seven-value records and back. The constructor formats one
 * segment, and the packet overload calls it for each segment of both eyes. The reading overload
 * fills a free-standing segment, tests it against those the edge angle holds and appends it last,
 * so a refused record leaves the edge angle as it was. Records carry degrees, while the conflict
 * test and the final copy work in radians.
 */
#include "dcs/NDcsRecordLBEVEL.h"

#include "dcs/DCS2STR.h"
#include "dcs/NDcsPacket.h"
#include "job/NEdgeAngle.h"
#include "job/NEdgeAngleSegment.h"
#include "utils/NWException.h"

#include <cmath>

namespace {

constexpr double FULL_TURN = 2.0 * M_PI;

double Normalised(double angle)
{
    // fmod keeps the sign of its first operand, so -90 degrees stays negative here and becomes 270
    // through the added turn.
    double value = std::fmod(angle, FULL_TURN);
    if (value < 0.0) {
        value += FULL_TURN;
    }
    return value;
}

double SpanLength(double start, double end)
{
    // A span across zero ends below its start: 350 to 10 degrees gives -340, and the added turn
    // makes it 20.
    const double length = end - start;
    return length < 0.0 ? length + FULL_TURN : length;
}

// Spans run counter-clockwise from StartAngleMin to EndAngleMin; spans that only
// touch conflict too.
bool Conflicts(double s1, double e1, double s2, double e2)
{
    // Each span is tested for holding the other's start or end, which also finds a span lying
    // wholly inside the other. From 10 to 50 against 50 to 80 degrees, the second start lies 40
    // past the first, equal to the length of 40, and conflicts.
    const double l1 = SpanLength(s1, e1);
    const double l2 = SpanLength(s2, e2);
    return Normalised(s2 - s1) <= l1 || Normalised(e2 - s1) <= l1 || Normalised(s1 - s2) <= l2 ||
           Normalised(e1 - s2) <= l2;
}

} // namespace

NDcsRecordLBEVEL::NDcsRecordLBEVEL(const std::string& label, const std::string& side,
                                   const NJob::NEdgeAngleSegment& segment)
    : NDcsRecordNonChiral(label)
{
    AddValue(side);
    AddValue(DCS2STR<double>(segment.StartAngleMin.GetDegrees()));
    AddValue(DCS2STR<double>(segment.StartAngleMax.GetDegrees()));
    AddValue(DCS2STR<double>(segment.EndAngleMax.GetDegrees()));
    AddValue(DCS2STR<double>(segment.EndAngleMin.GetDegrees()));
    AddValue(std::string(1, static_cast<char>(segment.Type.GetId())));
    AddValue(DCS2STR<double>(segment.Modifier.GetDegrees()));
    mRecordLine = ToString();
}

void NDcsRecordLBEVEL::Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left) const
{
    for (int i = 0; i < right->NumSegments.GetValue(); ++i) {
        packet->addRecord(std::make_unique<NDcsRecordLBEVEL>(mLabel.Get(), "R", (*right)[i]));
    }
    for (int i = 0; i < left->NumSegments.GetValue(); ++i) {
        packet->addRecord(std::make_unique<NDcsRecordLBEVEL>(mLabel.Get(), "L", (*left)[i]));
    }
}

void NDcsRecordLBEVEL::Parse(char side, NJob::NEdgeAngle* angle) const
{
    // All seven values must be present before the first is converted.
    for (int i = 0; i < 7; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    if (side != 'R' && side != 'L') {
        return;
    }
    // A free-standing segment first: values that break its order throw before the
    // edge angle changes.
    NJob::NEdgeAngleSegment read("", nullptr);
    read.Type.GoToID(static_cast<unsigned char>(GetValue(5)->GetChar()));
    read.Modifier.SetDegrees(GetValue(6)->GetFloat());
    read.StartAngleMin.SetDegrees(GetValue(1)->GetFloat());
    read.StartAngleMax.SetDegrees(GetValue(2)->GetFloat());
    read.EndAngleMax.SetDegrees(GetValue(3)->GetFloat());
    read.EndAngleMin.SetDegrees(GetValue(4)->GetFloat());
    for (int i = 0; i < angle->GetNumSegments(); ++i) {
        const NJob::NEdgeAngleSegment& held = angle->GetSegment(i);
        // The outer limits are compared, so the stretches between the Min and Max angles count as
        // occupied.
        if (Conflicts(held.StartAngleMin.GetValue(), held.EndAngleMin.GetValue(), read.StartAngleMin.GetValue(),
                      read.EndAngleMin.GetValue())) {
            throw NUtils::NWException(angle, "ERR_EDGE_ANGLE_CONFLICT");
        }
    }
    // Copying radians stores the same numbers that passed the conflict test, without another
    // conversion through degrees.
    NJob::NEdgeAngleSegment& segment = angle->AppendSegment();
    segment.Type.GoToID(read.Type.GetId());
    segment.Modifier.SetRadians(read.Modifier.GetValue());
    segment.StartAngleMin.SetRadians(read.StartAngleMin.GetValue());
    segment.StartAngleMax.SetRadians(read.StartAngleMax.GetValue());
    segment.EndAngleMax.SetRadians(read.EndAngleMax.GetValue());
    segment.EndAngleMin.SetRadians(read.EndAngleMin.GetValue());
    angle->UpdateNumSegments();
}
