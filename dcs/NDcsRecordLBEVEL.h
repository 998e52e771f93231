#pragma once

#include "dcs/NDcsRecordNonChiral.h"

class NDcsPacket;

namespace NJob {
class NEdgeAngle;
class NEdgeAngleSegment;
} // namespace NJob

// "_LBEVEL": one edge-angle segment per record: side (R or L), StartAngleMin,
// StartAngleMax, EndAngleMax, EndAngleMin in degrees, the type letter (F or D) and
// the modifier in degrees. The eyes are not paired.
class NDcsRecordLBEVEL : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordLBEVEL(const std::string& line) : NDcsRecordNonChiral(line) {}
    // The record a packet holds, read through this class.
    explicit NDcsRecordLBEVEL(const NDcsRecord& record) : NDcsRecordNonChiral(record) {}
    NDcsRecordLBEVEL(const std::string& label, const std::string& side, const NJob::NEdgeAngleSegment& segment);
    ~NDcsRecordLBEVEL() override = default;

    // The writer: a record per right segment, then one per left segment.
    void Parse(NDcsPacket* packet, const NJob::NEdgeAngle* right, const NJob::NEdgeAngle* left) const;
    // The reader: appends the record's segment to the edge angle. A record lacking a
    // value, or with a side other than R or L, does nothing; a segment that overlaps or
    // touches one the edge angle holds throws its ERR_EDGE_ANGLE_CONFLICT.
    void Parse(char side, NJob::NEdgeAngle* angle) const;
};
