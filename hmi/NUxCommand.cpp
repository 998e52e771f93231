/*
 * Presents a button parameter as a command record and routes its presses back through
 * HmiToParamBroker. Construction subscribes to the button, then Initialize fills the record and
 * registers the press URI. From then on UpdateObserver carries button and user-level changes into
 * the record. Those notifications and Record share mLock, which covers the fields and the cached
 * level and enabled state; the destructor undoes whatever was registered.
 */
#include "hmi/NUxCommand.h"

#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxField.h"
#include "params/NUIButtonParam.h"

#include <cstdio>

NUxCommand::NUxCommand(NUIButtonParam* button, std::string prefix, const UxDataString* pageCommand)
    : mButton(button), mPageCommand(pageCommand), mPrefix(std::move(prefix))
{
    // A null button leaves an inert binding: nothing is registered, and the destructor has nothing
    // to undo.
    if (mButton == nullptr) {
        return;
    }
    mButton->AddObserver(this);
    mRegistered = true;
    Initialize(NUxField::WidgetId(mPrefix, *mButton));
}

// Copies the record under the source's lock but none of its registrations. mRegistered stays false
// and mPressUri empty, so destroying the copy leaves the original's subscriptions alone.
NUxCommand::NUxCommand(const NUxCommand& other)
    : UxCommand(other.Record()), NObserver(), mButton(other.mButton), mPageCommand(other.mPageCommand),
      mPrefix(other.mPrefix)
{
}

NUxCommand::~NUxCommand()
{
    // First: a press still being applied may notify this binding or read the button.
    if (!mPressUri.empty()) {
        if (mGuardsCommand) {
            HmiToParamBroker::UnguardCommand(mPressUri, mButton);
        }
        HmiToParamBroker::Unwatch(mPressUri, mPressObject);
    }
    if (mWatchesLevel) {
        NUxField::UnwatchUserLevel(this);
    }
    if (mRegistered) {
        mButton->RemoveObserver(this);
    }
}

UxCommand NUxCommand::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Slices the binding down to its plain UxCommand part, copied before the lock is released.
    return *this;
}

void NUxCommand::Initialize(std::string w)
{
    if (mButton == nullptr || mButton->GetType() != NParam::UI_BUTTON_PARAM) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    HmiToParamBroker* input = HmiToParamBroker::GetInstance();
    __set_label(NUxField::String(mButton->GetUILabel(), w + NUxField::UI_LABEL));
    __set_commandType(UxCommandType::SET_VALUE);
    if (mPageCommand != nullptr) {
        __set_value_URI(mPageCommand->currentValue.value_URI);
        // The page's own string widget normally holds this URI already; the press
        // is then guarded by this button's state on top of the string's.
        NParam* asParam = mButton;
        input->WatchForEvent(value_URI, asParam, &NParam::StaticSetValueAsString, NUxInput::Offered(), mButton);
        input->GuardCommand(value_URI, mButton);
        // The NParam pointer, exactly as registered: converted to void*, a base pointer can differ
        // from the button's own address, and the destructor hands this one to Unwatch.
        mPressObject = asParam;
        mGuardsCommand = true;
    } else {
        __set_value_URI(w + NUxField::VALUE);
        input->WatchForEvent(value_URI, mButton, &NUIButtonParam::StaticSetReceivedValue, NUxInput::Offered(),
                             mButton);
        mPressObject = mButton;
    }
    // Remembered because the destructor must name the URI registered here, and a non-empty value
    // is its sign that there is something to undo.
    mPressUri = value_URI;
    // Cached for user-level notifications, which work out the disabled state from these two values
    // without asking the button.
    mLevel = mButton->GetAccessLevel();
    mEnabled = mButton->IsEnabled();
    __set_valueData(NUxField::String(mButton->GetActionValue(), w + NUxField::ACTION_VALUE));
    __set_disable(NUxField::Bool(NUxField::IsDisabled(mEnabled, mLevel), w + NUxField::DISABLE));
    __set_visible(NUxField::Bool(mButton->IsVisible(), w + NUxField::VISIBLE));
    // Keeps a repeated Initialize from subscribing to the user level again once that has
    // succeeded.
    if (!mWatchesLevel) {
        mWatchesLevel = NUxField::WatchUserLevel(this, *mButton);
    }
}

void NUxCommand::UpdateObserver(NObservable* source, void*)
{
    std::printf("NUxCommand::UpdateObserver\n");
    if (mButton == nullptr || source == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    // Compared as NObservable pointers, the type the notification arrives with; a source that is
    // not the button is taken to be the user level.
    if (source != static_cast<NObservable*>(mButton)) {
        // The user level: what the button said last still holds, only the level moved.
        NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(mEnabled, mLevel));
        return;
    }
    if (mButton->GetType() != NParam::UI_BUTTON_PARAM) {
        return;
    }
    // The cache is refreshed before the fields, since the disabled state below is computed from
    // it.
    mLevel = mButton->GetAccessLevel();
    mEnabled = mButton->IsEnabled();
    NUxField::CreateUpdateIfNeeded(&label, mButton->GetUILabel());
    NUxField::CreateUpdateIfNeeded(&disable, NUxField::IsDisabled(mEnabled, mLevel));
    NUxField::CreateUpdateIfNeeded(&visible, mButton->IsVisible());
    NUxField::CreateUpdateIfNeeded(&valueData, mButton->GetActionValue());
}
