#pragma once

#include "dcs/NDcsEyePairing.h"
#include "dcs/NDcsRecordNonChiral.h"

namespace NJob {
class NEdgeStyle;
class NEdgeStyleSegment;
} // namespace NJob

// "_BEVEL": one edge-style segment per record: side (R, L, or B for a right segment
// whose mirror image the left eye holds), segment type, start and end angle in
// hundredths of a degree.
//
// The eye-pairing writer (shared by the drill records) writes every pair once with
// side B, then the unpaired right segments with R, then the unpaired left ones with L.
class NDcsRecordBEVEL : public NDcsRecordNonChiral {
public:
    using NIndexPairs = NDcsEyePairing::NIndexPairs;

    // The template record the parser builds: the label only.
    explicit NDcsRecordBEVEL(const std::string& label) : NDcsRecordNonChiral(label) {}
    // The record a packet holds, read through this class.
    explicit NDcsRecordBEVEL(const NDcsRecord& record) : NDcsRecordNonChiral(record) {}
    NDcsRecordBEVEL(const std::string& label, const std::string& side, const NJob::NEdgeStyleSegment& segment);
    ~NDcsRecordBEVEL() override = default;

    // Every (i, j) whose left segment j, mirrored, has the type of right segment i and
    // start and end angles within 0.0001 degree of it.
    static void FindMatchingSegments(NIndexPairs* pairs, const NJob::NEdgeStyle* right, const NJob::NEdgeStyle* left);
    void ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NEdgeStyle* right) const;
    void ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NEdgeStyle* right) const;
    void ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NEdgeStyle* left) const;

    // Appends the segment of the record to the target style and its mirror image to
    // the mirror style (when given); a record lacking one of its four values does
    // nothing.
    void Parse(NJob::NEdgeStyle* target, NJob::NEdgeStyle* mirror) const;

    // An angle in degrees as the integer hundredths the records carry, to the nearest
    // hundredth.
    static int ToHundredths(double degrees);
};
