#pragma once

#include "dcs/NDcsEyePairing.h"
#include "dcs/NDcsRecordNonChiral.h"

namespace NJob {
class NSideDrill;
class NSideDrillFeature;
} // namespace NJob

// "DRILLS": one side drill per record, 10 values: side (R, L or B), type, start angle,
// start distance, end angle, end distance, diameter, depth, lateral angle and
// rotational angle (angles in degrees, lengths in millimetres). Written with the
// eye-pairing writer.
class NDcsRecordDRILLS : public NDcsRecordNonChiral {
public:
    using NIndexPairs = NDcsEyePairing::NIndexPairs;

    explicit NDcsRecordDRILLS(const std::string& line) : NDcsRecordNonChiral(line) {}
    // The record a packet holds, read through this class.
    explicit NDcsRecordDRILLS(const NDcsRecord& record) : NDcsRecordNonChiral(record) {}
    NDcsRecordDRILLS(const std::string& label, const std::string& side, const NJob::NSideDrillFeature& feature);
    ~NDcsRecordDRILLS() override = default;

    // Every (i, j) whose left side drill j, mirrored, equals right side drill i.
    static void FindMatchingSegments(NIndexPairs* pairs, const NJob::NSideDrill* right, const NJob::NSideDrill* left);
    void ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NSideDrill* right) const;
    void ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NSideDrill* right) const;
    void ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NSideDrill* left) const;

    // Inserts the record's side drill into the target and its mirror image into the
    // mirror target (when given); a record lacking a value does nothing.
    void Parse(NJob::NSideDrill* target, NJob::NSideDrill* mirror) const;
};
