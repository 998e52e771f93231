/*
 * Defines the error texts of the tool profile under the pair of names that ProfileClass carries,
 * so the two must change together.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NToolProfile_Language : public NUtils::NWLanguageDefinition {
public:
    NToolProfile_Language() : NUtils::NWLanguageDefinition("NTool", "NToolProfile") {}

protected:
    void DefineText() override
    {
        SetText("ERR_TOOL_POINT_OUT_OF_RANGE", "The requested tool point index is out of range.");
        SetText("ERR_TOOL_POINT_OUT_OF_ORDER",
                "The new tool point is located in front of the previous point.  This is an invalid configuration.");
        SetText("ERR_TOOL_POINT_NOT_STARTED_PROPERLY", "The first point must start at a Z position of 0.0.");
        /* Neighbouring literals join into one text; the space before the closing quote keeps the
           words on both sides apart. */
        SetText("ERR_TOOL_POINT_CANNOT_FIND_RADIUS",
                "There are not enough tool profile points available to determine the radius at the specified "
                "location.");
        /* For example, points at Z 5 with R 2 and at Z 5 with R 3 leave two answers for the radius
           there. */
        SetText("ERR_TOOL_POINT_CANNOT_CALCULATE",
                "The radius at the specified Z position cannot be calculated, since there are 2 points with the same "
                "Z value but at a different radius.");
        SetText("ERR_TOOL_PROFILE_TYPE_NOT_FOUND", "The requested type of segment was not found on the profile.");
    }
};
