#pragma once

#include "Actions_types.h"
#include "DataWidget_types.h"
#include "utils/NObserver.h"

#include <mutex>
#include <string>
#include <vector>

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
// the user level. The bindings of gated buttons are listed while they live
// (GatedButtons), so that one check can go over every gated button of every page.
class NUxCommand : public UxCommand, public NObserver {
public:
    // A gated button as its binding shows it.
    struct Gated {
        std::string mDisableUri;
        std::string mActionValue;
        int mLevel = 0;
        // The button's own enabled flag and the disable value shown, as the binding
        // last saw them.
        bool mEnabled = true;
        bool mDisabled = true;
    };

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

    // Every bound button that needs more than the Base level, in binding order. A
    // binding made through the generator stays listed until the process state is
    // reset, as it stays bound.
    static std::vector<Gated> GatedButtons();

private:
    // The listed entry of this binding, under the list's lock; nothing for one that
    // is not gated.
    void List(bool listed);
    Gated Describe() const;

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
