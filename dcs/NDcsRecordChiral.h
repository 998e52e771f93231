#pragma once

#include "dcs/NDcsRecord.h"

class NParam;

// A record of the right and the left eye: the right value first, then the left one.
class NDcsRecordChiral : public NDcsRecord {
public:
    explicit NDcsRecordChiral(const std::string& line) : NDcsRecord(line) {}
    // A record of this family holding what a decoded record holds.
    explicit NDcsRecordChiral(const NDcsRecord& record) : NDcsRecord(record) {}
    NDcsRecordChiral(const NDcsRecordChiral&) = default;

    virtual bool IsValid() const { return true; }

    // Empty when both texts are; otherwise LABEL=right;left, or LABEL=right alone when
    // both sides are equal and one value serves both.
    std::string FormatRecord(const std::string& right, const std::string& left) const;
    // LABEL=right;left from the parameters' texts (one value when they are equal and
    // one value serves both; a missing left parameter leaves an empty left value),
    // appended to the record line and decoded. Texts lose their separators and
    // control bytes, which would shift the sides or break the line.
    void Parse(const std::string& label, const NParam* right, const NParam* left);

    bool mSingleValueForBoth = false;
};
