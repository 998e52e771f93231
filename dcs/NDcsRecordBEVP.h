#pragma once

#include "dcs/NDcsRecordChiral.h"

class NListParam;

// "BEVP", "SHLFP", "_SHLFP": where the bevel or the shelf sits on the lens edge, as a
// DCS position code. The shelf labels know fewer positions than the bevel label.
class NDcsRecordBEVP : public NDcsRecordChiral {
public:
    explicit NDcsRecordBEVP(const std::string& line) : NDcsRecordChiral(line) { mSingleValueForBoth = true; }
    ~NDcsRecordBEVP() override = default;

    // The writer: the code of each list parameter ("?" for a position without one),
    // one value when both agree. Parameters of another kind take no part.
    void Parse(const NParam* right, const NParam* left);

    // The code of a position under the label, "?" when it has none.
    static std::string CodeOfPosition(const std::string& label, int positionId);
    // The position of a code under the label, false when the code names none.
    static bool PositionOfCode(const std::string& label, int code, int* positionId);
    // Reads value 0 (right) and value 1 (left, or value 0 when the record holds only
    // that) of record into the lists; an absent value marks its list empty.
    static void Read(const std::string& label, const NDcsRecord& record, NParam* right, NParam* left);

private:
    static bool IsShelfLabel(const std::string& label);
    static void ReadCode(const std::string& label, const NDcsFieldValue& value, NListParam* list);
};
