#pragma once

#include "DataEntry_types.h"
#include "params/NBoolParam.h"
#include "params/NStringParam.h"

#include <string>

// A button of the production page whose every visible property is a parameter of
// its own, so that a change of text, command, visibility, disabled state or colour
// reaches the UX server on that property's value URI without the page being sent
// again. The parameters are named with the whole prefix: "amqp://page_production_btn1"
// + "Text" and so on.
class DynamicButton {
public:
    // Style classes of the UX server.
    static constexpr const char* WHITE = "bg-white";
    static constexpr const char* BLUE = "bg-blue-500";
    static constexpr const char* GREEN = "bg-green-500";
    static constexpr const char* RED = "bg-red-500";

    // The initial command text and the URI prefix.
    DynamicButton(std::string command, std::string prefix);
    DynamicButton(const DynamicButton&) = delete;
    DynamicButton& operator=(const DynamicButton&) = delete;

    // The widget whose SET_VALUE command writes the button's command text into the
    // page's command URI; every field is bound to its parameter's value URI.
    UxWidget ConvertToCommand(const std::string& commandUri);

    const std::string& GetPrefix() const { return mPrefix; }

    NStringParam mText;
    NStringParam mCommand;
    NBoolParam mVisible;
    NBoolParam mDisabled;
    NStringParam mColor;

private:
    std::string mPrefix;
};
