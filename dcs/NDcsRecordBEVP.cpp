/*
 * Translates bevel and shelf positions between the ids of a list parameter and DCS codes. The
 * record label picks one of two code tables, and both directions search that same table, so
 * writing and reading agree as long as the label is the same. Parse builds a line from the codes
 * and decodes it into this record, while Read fills the lists from a record.
 */
#include "dcs/NDcsRecordBEVP.h"

#include "dcs/NDcsParser.h"
#include "params/NListParam.h"

#include <utility>
#include <vector>

namespace {

using CodeTable = std::vector<std::pair<int, int>>;

// (DCS code, position id); the shelf knows Fixed, Base and Bevel only.
const CodeTable& Codes(bool shelf)
{
    // The label matters: code 6 is position 5 for a bevel but position 8 for a shelf. The first
    // hit wins in a search by code or by position, so neither number may repeat within a table.
    static const CodeTable bevel = {{1, 6}, {2, 7}, {3, 4}, {4, 3}, {5, 2}, {6, 5}, {7, 1}, {8, 10}};
    static const CodeTable shelfCodes = {{1, 6}, {3, 4}, {6, 8}};
    return shelf ? shelfCodes : bevel;
}

} // namespace

bool NDcsRecordBEVP::IsShelfLabel(const std::string& label)
{
    return label == "SHLFP" || label == "_SHLFP";
}

std::string NDcsRecordBEVP::CodeOfPosition(const std::string& label, int positionId)
{
    for (const auto& [code, position] : Codes(IsShelfLabel(label))) {
        if (position == positionId) {
            return std::to_string(code);
        }
    }
    return "?";
}

bool NDcsRecordBEVP::PositionOfCode(const std::string& label, int code, int* positionId)
{
    for (const auto& [entryCode, position] : Codes(IsShelfLabel(label))) {
        if (entryCode == code) {
            *positionId = position;
            return true;
        }
    }
    // The caller's position is left untouched here.
    return false;
}

void NDcsRecordBEVP::Parse(const NParam* right, const NParam* left)
{
    const auto* rightList = dynamic_cast<const NListParam*>(right);
    const auto* leftList = dynamic_cast<const NListParam*>(left);
    if (rightList == nullptr && leftList == nullptr) {
        return;
    }
    const std::string& label = mLabel.Get();
    // A side that is not a list gives an empty text, not "?": a right code of 1 without a left
    // list becomes "BEVP=1;".
    const std::string rightCode = rightList != nullptr ? CodeOfPosition(label, rightList->GetId()) : std::string();
    const std::string leftCode = leftList != nullptr ? CodeOfPosition(label, leftList->GetId()) : std::string();
    const std::string line = FormatRecord(rightCode, leftCode);
    mRecordLine += line;
    DecodeLine(line);
}

void NDcsRecordBEVP::ReadCode(const std::string& label, const NDcsFieldValue& value, NListParam* list)
{
    int position = 0;
    // An unknown code keeps the list's present selection, whereas an absent value goes to
    // MarkEmpty in Read.
    if (PositionOfCode(label, value.GetInt(), &position)) {
        list->GoToID(position);
    }
}

void NDcsRecordBEVP::Read(const std::string& label, const NDcsRecord& record, NParam* right, NParam* left)
{
    NListParam* lists[] = {dynamic_cast<NListParam*>(right), dynamic_cast<NListParam*>(left)};
    for (int side = 0; side < 2; ++side) {
        if (lists[side] == nullptr) {
            continue;
        }
        if (const NDcsFieldValue* value = NDcsParser::SideValue(record, side, true)) {
            ReadCode(label, *value, lists[side]);
        } else {
            NDcsParser::MarkEmpty(lists[side]);
        }
    }
}
