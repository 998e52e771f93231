#pragma once

#include "dcs/NDcsRecordChiral.h"

class NBoolParam;
class NDcsPacket;

namespace NJob {
class NStepBevel;
}

// "_SHLFH": the shelf height of each lens's step bevel in millimetres with two
// decimals, one value when both agree.
class NDcsRecordSHLFH : public NDcsRecordChiral {
public:
    explicit NDcsRecordSHLFH(const std::string& line) : NDcsRecordChiral(line) { mSingleValueForBoth = true; }
    ~NDcsRecordSHLFH() override = default;

    // The writer: appends a copy of this record, filled from both heights.
    void Parse(NDcsPacket* packet, const NJob::NStepBevel* right, const NJob::NStepBevel* left);
    // Each side with a present value (the left one falling back to value 0) gets its
    // flag set and its height; a side without one gets its flag cleared and its height
    // marked empty. Either way the step bevel stops following its links first.
    static void Read(const NDcsRecord& record, NJob::NStepBevel* right, NJob::NStepBevel* left, NBoolParam* rightFlag,
                     NBoolParam* leftFlag);
};
