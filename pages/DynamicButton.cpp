/*
 * Keeps a button's changeable properties as named parameters and builds the widget that shows
 * them. The constructor gives each parameter its start value and name, and ConvertToCommand reads
 * them into the fields of one command.
 */
#include "pages/DynamicButton.h"

#include "hmi/NUxGenerator.h"

DynamicButton::DynamicButton(std::string command, std::string prefix) : mPrefix(std::move(prefix))
{
    // The names are built from mPrefix, since prefix has already been moved from here.
    mText.Init("", mPrefix + "Text");
    mCommand.Init(command, mPrefix + "Cmd");
    mVisible.Init(true, mPrefix + "Visible");
    mDisabled.Init(false, mPrefix + "Disabled");
    mColor.Init(WHITE, mPrefix + "Color");
}

UxWidget DynamicButton::ConvertToCommand(const std::string& commandUri)
{
    UxCommand command;
    command.__set_commandType(UxCommandType::SET_VALUE);
    command.__set_disable(NUxGenerator::ConvertBool(&mDisabled, mPrefix, NUxInput::OutputOnly()).Record().currentValue);
    command.__set_visible(NUxGenerator::ConvertBool(&mVisible, mPrefix, NUxInput::OutputOnly()).Record().currentValue);
    command.__set_valueData(
        NUxGenerator::ConvertString(&mCommand, mPrefix, NUxInput::OutputOnly()).Record().currentValue);
    // The target URI comes from the caller and is no parameter of the button; only the text
    // written there is.
    command.__set_value_URI(commandUri);
    command.__set_label(NUxGenerator::ConvertString(&mText, mPrefix, NUxInput::OutputOnly()).Record().currentValue);
    command.__set_bgColor(NUxGenerator::ConvertString(&mColor, mPrefix, NUxInput::OutputOnly()).Record().currentValue);
    UxWidget widget;
    widget.__set_actionWidget(command);
    return widget;
}
