/*
 * Builds the line for a right and a left value, from finished texts in FormatRecord or from
 * parameters in Parse, which also stores and decodes it.
 */
#include "dcs/NDcsRecordChiral.h"

#include "params/NParam.h"

namespace {

bool IsText(const NParam* param)
{
    return param->GetType() == NParam::STRING_PARAM || param->GetType() == NParam::UI_STRING_PARAM;
}

std::string SideText(const NParam* param)
{
    if (param == nullptr) {
        return std::string();
    }
    // Parameters of other types keep their text as it is.
    return IsText(param) ? NDcsRecord::CleanText(param->ToString(), true) : param->ToString();
}

} // namespace

std::string NDcsRecordChiral::FormatRecord(const std::string& right, const std::string& left) const
{
    if (right.empty() && left.empty()) {
        return std::string();
    }
    std::string line = mLabel.Get() + "=" + right;
    if (!(mSingleValueForBoth && right == left)) {
        line += ";";
        line += left;
    }
    return line;
}

void NDcsRecordChiral::Parse(const std::string& label, const NParam* right, const NParam* left)
{
    const std::string rightText = SideText(right);
    std::string line = label + "=" + rightText;
    // A missing left parameter never counts as equal, even to an empty right text: with both
    // absent the line is "LABEL=;", where FormatRecord would return nothing.
    const bool oneValue = mSingleValueForBoth && left != nullptr && SideText(left) == rightText;
    if (!oneValue) {
        line += ";";
        line += SideText(left);
    }
    mRecordLine += line;
    DecodeLine(line);
}
