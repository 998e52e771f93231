#pragma once

#include "dcs/NDcsRecordChiral.h"

// "TIND": the refractive index of each lens, which the parser converts; a side
// without a value reads as the default index.
class NDcsRecordINDEX : public NDcsRecordChiral {
public:
    static constexpr double DEFAULT_INDEX = 1.53;

    explicit NDcsRecordINDEX(const std::string& line) : NDcsRecordChiral(line) {}
    ~NDcsRecordINDEX() override = default;
};
