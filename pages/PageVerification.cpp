/*
 * Builds a menu of six verification buttons, each with an icon for done or due, and keeps the
 * icons in step with the check list. CreatePage copies each flag's state into a result string,
 * binds that string to a button's icon and then observes the flags. A later change runs from the
 * flag through UpdateObserver into the string with the same key. Without a cycle or check list the
 * page is still built, with every verification due.
 */
#include "pages/PageVerification.h"

#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxString.h"
#include "machine/VerificationCheckList.h"
#include "pages/PageVerification_Language.h"
#include "tracer/TracerText.h"

#include <cstdio>

void PageVerification_Language::DefineText()
{
    // The keys are also the command values the buttons send, so a key renamed here must change in
    // VERIFICATIONS too.
    SetText("ACTION_VERIFY_FRAME_SIZE", "Frame Size");
    SetText("ACTION_VERIFY_FRAME_AXIS_RIGHT", "Frame Axis Right");
    SetText("ACTION_VERIFY_FRAME_AXIS_LEFT", "Frame Axis Left");
    SetText("ACTION_VERIFY_PATTERN_SIZE", "Pattern Size");
    SetText("ACTION_VERIFY_PATTERN_AXIS", "Pattern/Lens Axis");
    SetText("ACTION_VERIFY_LENS_SIZE", "Lens Size");
}

namespace {

// mKey links the check list's flag, the result string and its wrapper; mAction is both the label's
// text key and the value a press sends.
struct Verification {
    int mKey;
    const char* mAction;
};

// Menu order; the keys are those of the check list.
const Verification VERIFICATIONS[] = {
    {VerificationCheckList::FRAME_SIZE, "ACTION_VERIFY_FRAME_SIZE"},
    {VerificationCheckList::PATTERN_SIZE, "ACTION_VERIFY_PATTERN_SIZE"},
    {VerificationCheckList::LENS_SIZE, "ACTION_VERIFY_LENS_SIZE"},
    {VerificationCheckList::FRAME_AXIS_RIGHT, "ACTION_VERIFY_FRAME_AXIS_RIGHT"},
    {VerificationCheckList::FRAME_AXIS_LEFT, "ACTION_VERIFY_FRAME_AXIS_LEFT"},
    {VerificationCheckList::PATTERN_AXIS, "ACTION_VERIFY_PATTERN_AXIS"},
};

} // namespace

PageVerification::PageVerification(HmiCycleInterface* cycleInterface)
    : UxPage(),
      NUtils::NWLanguage(TracerText::ClassOf<PageVerification_Language>()),
      NObserver(),
      mCycleInterface(cycleInterface)
{
    CreatePage();
}

PageVerification::~PageVerification()
{
    // The flags belong to the check list, not the page; one that kept this observer would call
    // into a destroyed page at its next change.
    if (VerificationCheckList* checks = CheckList()) {
        for (auto& [key, flag] : checks->mVerifications) {
            flag->RemoveObserver(this);
        }
    }
    // The wrappers point to the result strings, so they go first.
    mResultWrappers.clear();
}

// Looked up afresh on each call. The result may be null, and callers test it.
VerificationCheckList* PageVerification::CheckList() const
{
    if (mCycleInterface == nullptr || mCycleInterface->GetCycle() == nullptr) {
        return nullptr;
    }
    return mCycleInterface->GetCycle()->GetTracerStatus().GetVerificationChecks();
}

void PageVerification::CreatePage()
{
    __set_id(ID);
    __set_pageMenu(UxPageMenu());
    UxPageMenu& menu = pageMenu;
    // These point into the page's own pageMenu, so filling a button below changes the page
    // directly. The blank commands must be set first, as setting them later would wipe what was
    // filled in.
    UxCommand* buttons[] = {&menu.button1, &menu.button2, &menu.button3,
                            &menu.button4, &menu.button5, &menu.button6};
    menu.__set_button1(UxCommand());
    menu.__set_button2(UxCommand());
    menu.__set_button3(UxCommand());
    menu.__set_button4(UxCommand());
    menu.__set_button5(UxCommand());
    menu.__set_button6(UxCommand());

    VerificationCheckList* checks = CheckList();
    for (const Verification& verification : VERIFICATIONS) {
        // Done only when the check list says so: a verification it does not know of
        // is shown as due, never as passed.
        bool done = false;
        if (checks != nullptr) {
            const auto flag = checks->mVerifications.find(verification.mKey);
            // The test against end() comes first, so a missing key is never dereferenced.
            done = flag != checks->mVerifications.end() && flag->second->GetValue();
        }
        auto result = std::make_unique<NStringParam>();
        result->Init(done ? DONE_ICON : DUE_ICON, "VerifcationString" + std::to_string(verification.mKey));
        mResultStrings.emplace(verification.mKey, std::move(result));
    }

    // Pairs rows and buttons by position: row 1, PATTERN_SIZE, fills button2. The table must not
    // have more rows than the array has buttons, or the index runs past its end.
    for (size_t at = 0; at < std::size(VERIFICATIONS); ++at) {
        const Verification& verification = VERIFICATIONS[at];
        UxCommand& button = *buttons[at];
        button.__set_commandType(UxCommandType::SET_VALUE);
        button.label.__set_value(GetTranslatedText(verification.mAction).ToString());
        button.__set_valueData(UxString());
        // The untranslated action is sent, so the command stays the same whatever language the
        // label is in.
        button.valueData.__set_value(verification.mAction);
        button.__set_value_URI(COMMAND_URI);
        auto wrapper =
            std::make_unique<NUxString>(mResultStrings.at(verification.mKey).get(), PREFIX, NUxInput::OutputOnly());
        button.__set_iconNormal(wrapper->Record().currentValue);
        mResultWrappers.emplace(verification.mKey, std::move(wrapper));
        // Only the normal icon follows the result; the disabled, running and touched states all
        // get the fixed ICON.
        for (auto set : {&UxCommand::__set_iconDisabled, &UxCommand::__set_iconRunning, &UxCommand::__set_iconTouched}) {
            UxString icon;
            icon.__set_value(ICON);
            (button.*set)(icon);
        }
    }

    if (checks != nullptr) {
        // Observed last, when all result strings exist for UpdateObserver to find.
        for (auto& [key, flag] : checks->mVerifications) {
            flag->AddObserver(this);
        }
    }
}

// Finds the flag by comparing addresses, then uses its key for the string. When the LENS_SIZE flag
// turns true, DONE_ICON goes into that key's string, which is bound to button3's icon.
void PageVerification::UpdateObserver(NObservable* source, void*)
{
    VerificationCheckList* checks = CheckList();
    if (checks == nullptr) {
        return;
    }
    for (auto& [key, flag] : checks->mVerifications) {
        if (flag.get() != source) {
            continue;
        }
        const bool done = flag->GetValue();
        std::printf("pageverification update %s with %d\n", flag->GetName().c_str(), done ? 1 : 0);
        const auto result = mResultStrings.find(key);
        // Every flag in the list is observed, including one without a button here; such a flag has
        // no string and changes nothing.
        if (result != mResultStrings.end()) {
            result->second->SetValue(done ? DONE_ICON : DUE_ICON);
        }
        return;
    }
}
