#pragma once

#include "dcs/NDcsRecordChiral.h"

#include <map>
#include <string>

class NIntParam;

// "LTYPE", "LTYP": the lens type, a text of two-letter codes that the job keeps as one
// bit-coded integer: a design (bits 0-7), a subtype (bits 8-11), style flags (bits
// 12-15) and option flags (bits 20-25). Both eyes are always written.
class NDcsRecordLTYPE : public NDcsRecordChiral {
public:
    using NCodeTable = std::map<std::string, int>;

    explicit NDcsRecordLTYPE(const std::string& line);
    ~NDcsRecordLTYPE() override = default;

    // The writer for integer parameters; others take no part.
    void Parse(const NParam* right, const NParam* left);

    // The text of a lens type: the design code, then the subtype, style and option
    // codes found, each after a blank; "?" when the design bits name no design.
    static std::string TypeText(int type);
    // The codes of the table whose bits are all set in the type's effective value
    // appended to the text, each after a blank, in code order; nothing for "?".
    static void SetAdditionalOptions(std::string& text, const NCodeTable& codes, const NIntParam* type);
    // Adds to the type the value of every code of the table found anywhere in the
    // text.
    static void SetValue(const std::string& text, const NCodeTable& codes, NIntParam* type);
    // The type set to the sum of the values of all codes found in the text.
    static void ReadType(const std::string& text, NIntParam* type);

    const NCodeTable& mDesignCodes;
    const NCodeTable& mSubtypeCodes;
    const NCodeTable& mStyleCodes;
    const NCodeTable& mOptionCodes;

    static const NCodeTable& DesignCodes();
    static const NCodeTable& SubtypeCodes();
    static const NCodeTable& StyleCodes();
    static const NCodeTable& OptionCodes();
};
