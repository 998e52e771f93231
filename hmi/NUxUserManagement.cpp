/*
 * Binds the login dialog's record to the user management's parameters and keeps the two in step.
 * Bind fills the record, creates child wrappers for the user list, the command and the two
 * buttons, and registers further URIs with the input broker: the code entry as input, the shown
 * values as output. UpdateObserver then sends changed outputs and the emptying of a typed code.
 * mWatches remembers the registrations made here for the destructor to undo; the list and command
 * wrappers undo their own.
 */
#include "hmi/NUxUserManagement.h"

#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxField.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"

#include <cstdio>
#include <vector>

namespace {

// What the widget shows and sends itself, never takes from outside.
std::vector<NObservable*> ShownParams(NUserManagement& users)
{
    // Bind and the destructor both go through this list, so that what is observed is also let go.
    // A new shown value needs an entry here and a branch in UpdateObserver.
    return {&users.mUserManagement, &users.mPassword, &users.mCheckResult,
            &users.mErrorMsg,       &users.mShowErrorMsg, &users.mUserLevel};
}

} // namespace

NUxUserManagement::NUxUserManagement(NUserManagement* users, std::string prefix)
    : mUsers(users), mPrefix(std::move(prefix))
{
    if (mUsers == nullptr) {
        return;
    }
    mUsers->AddObserver(this);
    mWidgetPrefix = mPrefix + "_Management_";
    std::printf("NUxUserManagement::Initialize for %s & %p\n", mWidgetPrefix.c_str(), static_cast<void*>(mUsers));
    Bind();
}

NUxUserManagement::~NUxUserManagement()
{
    if (mUsers == nullptr) {
        return;
    }
    // The broker's watches go before the observers, since a code still being set through one of
    // them would notify this dialog.
    for (const auto& [uri, object] : mWatches) {
        HmiToParamBroker::Unwatch(uri, object);
    }
    mUsers->RemoveObserver(this);
    for (NObservable* observed : ShownParams(*mUsers)) {
        observed->RemoveObserver(this);
    }
}

std::string NUxUserManagement::Uri(const NParam& param, const char* suffix) const
{
    // With mPrefix "Home", WidgetId gets "Home_Management_" and the parameter; the suffix is
    // appended to its result.
    return NUxField::WidgetId(mWidgetPrefix, param) + suffix;
}

void NUxUserManagement::Bind()
{
    const std::lock_guard<std::mutex> hold(mLock);
    NUserManagement& users = *mUsers;

    __set_header(NUxField::String(users.mUserManagement.GetValue(), Uri(users.mUserManagement, NUxField::VALUE)));

    mUserList = std::make_unique<NUxList>(&users.mUserSelection, mWidgetPrefix, NUxInput::Offered());
    // A copy of the child's record as it stands now; later changes are sent by the child from its
    // own record.
    __set_userSelection(mUserList->Record());

    // The code entry: the typed text goes in, nothing but the empty text comes out.
    UxDataString entry;
    entry.__set_label(NUxField::String(users.mPassword.GetUILabel(), Uri(users.mPassword, NUxField::UI_LABEL)));
    const std::string codeUri = Uri(users.mPassword, NUxField::VALUE);
    entry.__set_currentValue(NUxField::String("", codeUri));
    entry.__set_readonly(NUxField::Bool(false));
    entry.__set_disable(NUxField::Bool(false));
    entry.__set_keyPadEntry(NUxField::Bool(true));
    __set_input(entry);
    // From here on "input" means the broker and hides the record field of that name, which
    // UpdateObserver uses.
    HmiToParamBroker* input = HmiToParamBroker::GetInstance();
    NParam* code = &users.mPassword;
    // Registered directly because a NUxString wrapper would send a changed value back to the
    // display, and with it the typed code.
    input->WatchForEvent(codeUri, code, &NParam::StaticSetValueAsString, NUxInput::Offered());
    mWatches.emplace_back(codeUri, code);

    // The command wrapper has to exist before the buttons, which are both given its record.
    mCommand = std::make_unique<NUxString>(&users.mCommand, mWidgetPrefix, NUxInput::Offered());
    const UxDataString command = mCommand->Record();
    mOk = std::make_unique<NUxCommand>(&users.mOkBtn, mWidgetPrefix, &command);
    __set_buttonOk(mOk->Record());
    mCancel = std::make_unique<NUxCommand>(&users.mCancelBtn, mWidgetPrefix, &command);
    __set_buttonCancel(mCancel->Record());

    __set_checkResult(NUxField::Bool(users.mCheckResult.mValue, Uri(users.mCheckResult, NUxField::VALUE)));
    __set_errorMessage(NUxField::String(users.mErrorMsg.GetValue(), Uri(users.mErrorMsg, NUxField::VALUE)));
    __set_showErrorMessage(NUxField::Bool(users.mShowErrorMsg.mValue, Uri(users.mShowErrorMsg, NUxField::VALUE)));
    __set_currentUserLevel(NUxField::Integer(users.mUserLevel.GetValue(), Uri(users.mUserLevel, NUxField::VALUE)));
    // The outcome of a check is the user management's alone to set.
    const auto output = [this, input](const std::string& uri, const NParam& shown, std::function<std::string()> text) {
        input->WatchOutput(uri, std::move(text), &shown);
        mWatches.emplace_back(uri, &shown);
    };
    output(header.value_URI, users.mUserManagement, [&users] { return users.mUserManagement.GetValue(); });
    output(checkResult.value_URI, users.mCheckResult, [&users] { return NUxField::Text(users.mCheckResult.mValue); });
    output(errorMessage.value_URI, users.mErrorMsg, [&users] { return users.mErrorMsg.GetValue(); });
    output(showErrorMessage.value_URI, users.mShowErrorMsg,
           [&users] { return NUxField::Text(users.mShowErrorMsg.mValue); });
    output(currentUserLevel.value_URI, users.mUserLevel,
           [&users] { return NUxField::Text(users.mUserLevel.GetValue()); });

    // Observed last, because UpdateObserver compares with the fields and sends on the URIs set
    // above.
    for (NObservable* observed : ShownParams(users)) {
        observed->AddObserver(this);
    }
}

UxUserManagement NUxUserManagement::Record() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return *this;
}

void NUxUserManagement::UpdateObserver(NObservable* source, void*)
{
    // The user management's own notifications are passed over; the values shown are observed one
    // by one.
    if (mUsers == nullptr || source == nullptr || source == mUsers) {
        return;
    }
    NUserManagement& users = *mUsers;
    const std::lock_guard<std::mutex> hold(mLock);
    // Typing "12" only sets mCodeTyped; the change to "" then publishes the empty text once, and a
    // further emptying sends nothing.
    if (source == &users.mPassword) {
        // A typed code is neither echoed nor kept here; its emptying is passed on, so
        // that the entry on the display does not keep it either.
        if (!users.mPassword.GetValue().empty()) {
            mCodeTyped = true;
        } else if (mCodeTyped) {
            mCodeTyped = false;
            if (const auto broker = ParamToHmiBroker::GetInstance()) {
                broker->PublishEvent(input.currentValue.value_URI, "");
            }
        }
    } else if (source == &users.mUserManagement) {
        NUxField::CreateUpdateIfNeeded(&header, users.mUserManagement.GetValue());
    } else if (source == &users.mCheckResult) {
        NUxField::CreateUpdateIfNeeded(&checkResult, users.mCheckResult.mValue);
    } else if (source == &users.mErrorMsg) {
        NUxField::CreateUpdateIfNeeded(&errorMessage, users.mErrorMsg.GetValue());
    } else if (source == &users.mShowErrorMsg) {
        NUxField::CreateUpdateIfNeeded(&showErrorMessage, users.mShowErrorMsg.mValue);
    } else if (source == &users.mUserLevel) {
        NUxField::CreateUpdateIfNeeded(&currentUserLevel, users.mUserLevel.GetValue());
    }
}
