#pragma once

#include "params/NStringParam.h"
#include "params/NUIParam.h"

// A text with UI attributes; Init leaves the label empty.
class NUIStringParam : public NUIParam, public NStringParam {
public:
    NUIStringParam() : NStringParam(UI_STRING_PARAM) {}
    // The text (announced), valid flag, default and access level, then label, visible,
    // enabled and unit through their setters, then one more announcement.
    NUIStringParam& operator=(const NUIStringParam& other);
    NUIStringParam& operator=(std::string text);
    NUIStringParam& operator=(const char* text);

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
