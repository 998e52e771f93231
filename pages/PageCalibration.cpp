/*
 * Builds the calibration menu once, in the constructor, as a record of five buttons. DefineText
 * supplies the label texts under action keys, and CreatePage looks each label up by the same key
 * that the button sends. A key changed in one place must therefore change in the other.
 */
#include "pages/PageCalibration.h"

#include "pages/PageCalibration_Language.h"
#include "tracer/TracerText.h"

void PageCalibration_Language::DefineText()
{
    SetText("ACTION_LENS_SIZE_CALIBRATION", "Lens Size");
    SetText("ACTION_FRAME_SIZE_AXIS_CALIBRATION", "Frame Size Axis");
    SetText("ACTION_PATTERN_SIZE_AXIS_CALIBRATION", "Pattern Size Axis");
    SetText("ACTION_FRAME_BEVEL_CALIBRATION", "Frame Bevel");
    SetText("ACTION_BANDAID_CALIBRATION", "Bandaid");
}

PageCalibration::PageCalibration() : UxPage(), NUtils::NWLanguage(TracerText::ClassOf<PageCalibration_Language>())
{
    // The language base is already constructed here, so CreatePage can translate labels.
    CreatePage();
}

PageCalibration::~PageCalibration() = default;

void PageCalibration::CreatePage()
{
    __set_id(ID);
    __set_pageMenu(UxPageMenu());
    UxPageMenu& menu = pageMenu;
    menu.__set_button1(UxCommand());
    menu.__set_button2(UxCommand());
    menu.__set_button3(UxCommand());
    menu.__set_button4(UxCommand());
    menu.__set_button5(UxCommand());
    // The pointers reach into the page's own menu, so the loop fills the real buttons, not copies.
    const std::pair<UxCommand*, const char*> buttons[] = {
        {&menu.button1, "ACTION_FRAME_BEVEL_CALIBRATION"},
        {&menu.button2, "ACTION_FRAME_SIZE_AXIS_CALIBRATION"},
        {&menu.button3, "ACTION_PATTERN_SIZE_AXIS_CALIBRATION"},
        {&menu.button4, "ACTION_LENS_SIZE_CALIBRATION"},
        {&menu.button5, "ACTION_BANDAID_CALIBRATION"},
    };
    for (const auto& [button, key] : buttons) {
        button->__set_commandType(UxCommandType::SET_VALUE);
        button->label.__set_value(GetTranslatedText(key).ToString());
        button->__set_valueData(UxString());
        // The untranslated key is sent, so the language affects only the label: button4 may show
        // "Lens Size" but writes ACTION_LENS_SIZE_CALIBRATION.
        button->valueData.__set_value(key);
        button->__set_value_URI(COMMAND_URI);
        for (auto set : {&UxCommand::__set_iconNormal, &UxCommand::__set_iconDisabled, &UxCommand::__set_iconRunning,
                         &UxCommand::__set_iconTouched}) {
            UxString icon;
            icon.__set_value(ICON);
            (button->*set)(icon);
        }
    }
}
