#pragma once

#include "Actions_types.h"
#include "DataWidget_types.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>

class NUIButtonParam;

// A button parameter as a SET_VALUE UxCommand: pressed, the UX server writes the
// button's action value to the command's value URI. That URI is the page's command
// string (the page reacts to the text) or the button's own "Value" (the button
// receives the press). Either way a press counts only while the button is enabled
// and the user level reaches the button's required level.
class NUxCommand : public UxCommand, public NObserver {
public:
    // pageCommand: the page's command string widget, or null; only its value URI is
    // read, during binding.
    NUxCommand(NUIButtonParam* button, std::string prefix, const UxDataString* pageCommand);
    NUxCommand(const NUxCommand& other);
    NUxCommand& operator=(const NUxCommand&) = delete;
    ~NUxCommand() override;

    void Initialize(std::string widgetId);
    void UpdateObserver(NObservable* source, void* hint) override;

    UxCommand Record() const;
    NUIButtonParam* GetButton() const { return mButton; }

private:
    NUIButtonParam* mButton;
    const UxDataString* mPageCommand;
    std::string mPrefix;
    bool mRegistered = false;
    mutable std::mutex mLock;
};
