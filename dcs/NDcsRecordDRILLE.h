#pragma once

#include "dcs/NDcsEyePairing.h"
#include "dcs/NDcsRecordNonChiral.h"

#include <memory>

namespace NJob {
class NDrill;
class NDrillFeature;
} // namespace NJob

// "DRILLE": one drill feature per record, 17 values: side (R, L or B), reference
// (C, B or E, then N or T except for C), start X and Y, diameter, end X and Y, depth,
// shape (2 rectangle, 1 otherwise), angle mode (F, A, B), angle in degrees, five empty
// values and the drill tag. Written with the eye-pairing writer.
class NDcsRecordDRILLE : public NDcsRecordNonChiral {
public:
    using NIndexPairs = NDcsEyePairing::NIndexPairs;
    static constexpr int VALUE_COUNT = 17;

    explicit NDcsRecordDRILLE(const std::string& line) : NDcsRecordNonChiral(line) {}
    // The record a packet holds, read through this class.
    explicit NDcsRecordDRILLE(const NDcsRecord& record) : NDcsRecordNonChiral(record) {}
    NDcsRecordDRILLE(const std::string& label, const std::string& side, const NJob::NDrillFeature& feature);
    ~NDcsRecordDRILLE() override = default;

    // Every (i, j) whose left feature j, mirrored and in centre coordinates, equals
    // right feature i in centre coordinates; nothing while the right eye's outline
    // holds no points.
    static void FindMatchingSegments(NIndexPairs* pairs, const NJob::NDrill* right, const NJob::NDrill* left);
    void ProcessMatchingSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NDrill* right) const;
    void ProcessRightSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NDrill* right) const;
    void ProcessLeftSegments(const NIndexPairs& pairs, NDcsPacket* packet, const NJob::NDrill* left) const;

    // Inserts the record's feature into the target drill; for a record of both eyes
    // (singleEye false) the other drill gets its mirror image and both are linked. A
    // record lacking side, reference or start position does nothing.
    // The values go into the drills through scratch, built on the first record that
    // needs it: every value a drill takes from it is set again for each record, so the
    // records of a packet share one.
    void Parse(NJob::NDrill* target, NJob::NDrill* other, bool singleEye,
               std::unique_ptr<NJob::NDrillFeature>& scratch);

    // The reference letters of a coordinate system and a side.
    static std::string ReferenceText(int coordSystem, int side);
};
