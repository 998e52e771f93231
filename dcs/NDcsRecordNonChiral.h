#pragma once

#include "dcs/NDcsRecordChiral.h"

// A record with one value for both eyes.
class NDcsRecordNonChiral : public NDcsRecordChiral {
public:
    explicit NDcsRecordNonChiral(const std::string& line) : NDcsRecordChiral(line) { mSingleValueForBoth = true; }
    explicit NDcsRecordNonChiral(const NDcsRecord& record) : NDcsRecordChiral(record) { mSingleValueForBoth = true; }
    NDcsRecordNonChiral(const NDcsRecordNonChiral&) = default;

    bool IsValid() const override { return true; }

    using NDcsRecordChiral::Parse;
    // LABEL=value: "1" or "0" for a flag, the parameter's text otherwise (a text
    // without its control bytes), appended to the record line and decoded.
    void Parse(const NParam* param);
};
