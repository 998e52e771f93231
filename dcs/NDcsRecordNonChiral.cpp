#include "dcs/NDcsRecordNonChiral.h"

#include "params/NBoolParam.h"

void NDcsRecordNonChiral::Parse(const NParam* param)
{
    std::string text;
    // A flag travels as a digit whether or not it carries UI attributes: "true" is no
    // DCS value.
    if (param->GetType() == NParam::BOOL_PARAM || param->GetType() == NParam::UI_BOOL_PARAM) {
        text = static_cast<const NBoolParam*>(param)->GetValue() ? "1" : "0";
    } else if (param->GetType() == NParam::STRING_PARAM || param->GetType() == NParam::UI_STRING_PARAM) {
        text = CleanText(param->ToString(), false);
    } else {
        text = param->ToString();
    }
    const std::string line = mLabel.Get() + "=" + text;
    mRecordLine += line;
    DecodeLine(line);
}
