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
//
// The one rule of every page for a button gated by a level: it goes out disabled
// while the level in force is below the button's required level (set before the
// binding), as it does while the button is not enabled, and its disable value follows
// the user level; the input path refuses its press there. A page that keeps a level
// for an action in its own handler instead shows a button that looks enabled and
// does nothing.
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
    // The URI the press arrives on and the object registered for it with the input
    // broker (empty and null while none is), and whether the button guards it as a
    // page's command.
    std::string mPressUri;
    const void* mPressObject = nullptr;
    bool mGuardsCommand = false;
    bool mWatchesLevel = false;
    int mLevel = 0;
    bool mEnabled = true;
    mutable std::mutex mLock;
};
