/*
 * Translates a bit-coded lens type to text and back through four shared code tables. Writing
 * compares the design and subtype as whole fields but tests styles and options bit by bit; reading
 * searches the text for each code and sums the values found. The parameter writer formats both
 * eyes and decodes the resulting line into the record's own values.
 */
#include "dcs/NDcsRecordLTYPE.h"

#include "params/NIntParam.h"

const NDcsRecordLTYPE::NCodeTable& NDcsRecordLTYPE::DesignCodes()
{
    // These are numbers, not flags: 7 contains the bits of 1 to 6, so a design must be matched by
    // equality.
    static const NCodeTable codes = {{"BI", 2}, {"DS", 6}, {"NV", 7}, {"PR", 4}, {"QD", 5}, {"SV", 1}, {"TR", 3}};
    return codes;
}

const NDcsRecordLTYPE::NCodeTable& NDcsRecordLTYPE::SubtypeCodes()
{
    static const NCodeTable codes = {{"40", 0x100}, {"60", 0x200}, {"70", 0x300}};
    return codes;
}

const NDcsRecordLTYPE::NCodeTable& NDcsRecordLTYPE::StyleCodes()
{
    static const NCodeTable codes = {{"CT", 0x1000}, {"EX", 0x2000}, {"FT", 0x4000}, {"RD", 0x8000}};
    return codes;
}

const NDcsRecordLTYPE::NCodeTable& NDcsRecordLTYPE::OptionCodes()
{
    static const NCodeTable codes = {{"AS", 0x100000}, {"AT", 0x200000},  {"FF", 0x800000},
                                     {"LT", 0x400000}, {"OR", 0x2000000}, {"SO", 0x1000000}};
    return codes;
}

// The reference members bind to function-local statics, which exist once and outlive the record.
NDcsRecordLTYPE::NDcsRecordLTYPE(const std::string& line)
    : NDcsRecordChiral(line), mDesignCodes(DesignCodes()), mSubtypeCodes(SubtypeCodes()), mStyleCodes(StyleCodes()),
      mOptionCodes(OptionCodes())
{
}

std::string NDcsRecordLTYPE::TypeText(int type)
{
    // For example, 0x1104 has design 4, subtype 0x100 and style 0x1000, and gives "PR 40 CT".
    std::string text = "?";
    for (const auto& [code, value] : DesignCodes()) {
        if (value == (type & 0xFF)) {
            text = code;
        }
    }
    if (text == "?") {
        return text;
    }
    // The whole field is compared because 0x300 also contains 0x100 and 0x200; a bit test would
    // add all three subtypes.
    for (const auto& [code, value] : SubtypeCodes()) {
        if (value == (type & 0xF00)) {
            text += " " + code;
        }
    }
    for (const NCodeTable* table : {&StyleCodes(), &OptionCodes()}) {
        for (const auto& [code, value] : *table) {
            if ((type & value) == value) {
                text += " " + code;
            }
        }
    }
    return text;
}

void NDcsRecordLTYPE::SetAdditionalOptions(std::string& text, const NCodeTable& codes, const NIntParam* type)
{
    if (text == "?") {
        return;
    }
    const int bits = type->GetValue();
    for (const auto& [code, value] : codes) {
        if ((bits & value) == value) {
            text += " " + code;
        }
    }
}

void NDcsRecordLTYPE::SetValue(const std::string& text, const NCodeTable& codes, NIntParam* type)
{
    // A code counts once however often it occurs, since the loop runs over the table and not over
    // the text. "PR 40 CT" adds 4, 0x100 and 0x1000.
    for (const auto& [code, value] : codes) {
        if (text.find(code) != std::string::npos) {
            type->SetValue(type->GetValue() + value);
        }
    }
}

void NDcsRecordLTYPE::ReadType(const std::string& text, NIntParam* type)
{
    // SetValue adds to what the parameter holds, so the sum has to start at zero.
    type->SetValue(0);
    for (const NCodeTable* table : {&DesignCodes(), &SubtypeCodes(), &StyleCodes(), &OptionCodes()}) {
        SetValue(text, *table, type);
    }
}

void NDcsRecordLTYPE::Parse(const NParam* right, const NParam* left)
{
    const auto* rightType = dynamic_cast<const NIntParam*>(right);
    const auto* leftType = dynamic_cast<const NIntParam*>(left);
    // A parameter that is no integer gives an empty text, distinct from the "?" of an unknown
    // design.
    const std::string rightText = rightType != nullptr ? TypeText(rightType->GetValue()) : std::string();
    const std::string leftText = leftType != nullptr ? TypeText(leftType->GetValue()) : std::string();
    const std::string line = FormatRecord(rightText, leftText);
    mRecordLine += line;
    DecodeLine(line);
}
