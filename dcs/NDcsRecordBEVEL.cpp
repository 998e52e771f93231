/*
 * Converts edge-style segments to records and back. FindMatchingSegments has to run first when
 * writing, because its index pairs tell the three Process methods which segments both eyes share
 * and which belong to one eye. Those methods pass the pairs to the shared pairing templates, which
 * are given this class as the record to build. Angles are degrees in a segment and whole
 * hundredths in a record, so the constructor multiplies by 100 and Parse divides by it.
 */
#include "dcs/NDcsRecordBEVEL.h"

#include "dcs/DCS2STR.h"
#include "dcs/NDcsEyePairing.h"
#include "job/NEdgeStyle.h"
#include "job/NEdgeStyleSegment.h"

#include <cmath>
#include <limits>

namespace {

int SegmentCount(const NJob::NEdgeStyle& style)
{
    return style.NumSegments.GetValue();
}

} // namespace

int NDcsRecordBEVEL::ToHundredths(double degrees)
{
    // Truncation would lose a hundredth on every store and recall: 12.34 degrees is
    // held as 12.339999..., which truncates to 1233.
    const double scaled = std::round(degrees * 100.0);
    // The comparisons are negated so that NaN, which compares false with everything, also ends up
    // here. The cast below would be undefined for NaN or a value outside the int range.
    if (!(scaled > std::numeric_limits<int>::min()) || !(scaled < std::numeric_limits<int>::max())) {
        return 0;
    }
    return static_cast<int>(scaled);
}

NDcsRecordBEVEL::NDcsRecordBEVEL(const std::string& label, const std::string& side,
                                 const NJob::NEdgeStyleSegment& segment)
    : NDcsRecordNonChiral(label)
{
    AddValue(side);
    AddValue(DCS2STR<int>(segment.Type.GetId()));
    AddValue(DCS2STR<int>(ToHundredths(segment.StartAngle.GetDegrees())));
    AddValue(DCS2STR<int>(ToHundredths(segment.EndAngle.GetDegrees())));
    // Built after the last AddValue, so that the line is made from all four values.
    mRecordLine = ToString();
}

void NDcsRecordBEVEL::FindMatchingSegments(NIndexPairs* pairs, const NJob::NEdgeStyle* right,
                                           const NJob::NEdgeStyle* left)
{
    const int rightCount = right->NumSegments.GetValue();
    const int leftCount = left->NumSegments.GetValue();
    for (int i = 0; i < rightCount; ++i) {
        const NJob::NEdgeStyleSegment rightSegment = (*right)[i];
        for (int j = 0; j < leftCount; ++j) {
            NJob::NEdgeStyleSegment mirrored = (*left)[j];
            mirrored.FlipSegment();
            // The tolerance is far below the 0.01 degree step of the records, so segments whose
            // angles differ by a whole step are not paired.
            if (mirrored.Type.GetId() == rightSegment.Type.GetId() &&
                std::fabs(mirrored.StartAngle.GetDegrees() - rightSegment.StartAngle.GetDegrees()) < 0.0001 &&
                std::fabs(mirrored.EndAngle.GetDegrees() - rightSegment.EndAngle.GetDegrees()) < 0.0001) {
                // The search continues after a match: two equal left segments that both mirror
                // right segment 0 give (0, 0) and (0, 1).
                pairs->emplace_back(i, j);
            }
        }
    }
}

void NDcsRecordBEVEL::ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                              const NJob::NEdgeStyle* right) const
{
    NDcsEyePairing::AppendPaired<NDcsRecordBEVEL>(packet, mLabel.Get(), pairs, right);
}

void NDcsRecordBEVEL::ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                           const NJob::NEdgeStyle* right) const
{
    NDcsEyePairing::AppendUnpaired<NDcsRecordBEVEL>(packet, mLabel.Get(), pairs, right, true, SegmentCount);
}

void NDcsRecordBEVEL::ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet,
                                          const NJob::NEdgeStyle* left) const
{
    NDcsEyePairing::AppendUnpaired<NDcsRecordBEVEL>(packet, mLabel.Get(), pairs, left, false, SegmentCount);
}

void NDcsRecordBEVEL::Parse(NJob::NEdgeStyle* target, NJob::NEdgeStyle* mirror) const
{
    // Checked before anything is inserted, so neither style gets a half-filled segment. The side
    // in value 0 must be present but is not interpreted here: the caller expresses it through
    // target and mirror.
    for (int i = 0; i < 4; ++i) {
        if (!HasValue(i)) {
            return;
        }
    }
    NJob::NEdgeStyleSegment segment("", nullptr);
    segment.Type.GoToID(GetValue(1)->GetInt());
    segment.StartAngle.SetDegrees(GetValue(2)->GetFloat() / 100.0);
    segment.EndAngle.SetDegrees(GetValue(3)->GetFloat() / 100.0);
    // Inserting at the current count appends, which keeps the segments in record order.
    target->InsertSegment(static_cast<unsigned>(target->GetNumSegments()), segment);
    if (mirror != nullptr) {
        NJob::NEdgeStyleSegment flipped(segment);
        flipped.FlipSegment();
        mirror->InsertSegment(static_cast<unsigned>(mirror->GetNumSegments()), flipped);
    }
}
