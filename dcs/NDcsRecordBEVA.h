#pragma once

#include "dcs/NDcsRecordNonChiral.h"

class NDcsPacket;

namespace NJob {
class NEdgeAngle;
}

// "_QTV_BEVA" and "_QTV_GRVA": the tilt type of the bevel and of the groove, "F" with
// its modifier in degrees or "D", one record for both eyes.
class NDcsRecordBEVA : public NDcsRecordNonChiral {
public:
    explicit NDcsRecordBEVA(const std::string& line) : NDcsRecordNonChiral(line) {}
    ~NDcsRecordBEVA() override = default;

    // The writer: the value text from the right edge angle only (an NJob::NEdgeAngle),
    // appended as a copy of this record to the packet.
    void Parse(NDcsPacket* packet, const void* right, const void* left);
    // Value 0 sets the type ('F' for "F", 'D' for any other present value), value 1
    // the modifier in degrees, of each edge angle given.
    static void Read(const NDcsRecord& record, NJob::NEdgeAngle* right, NJob::NEdgeAngle* left);
};
