/*
 * Builds the home page's record and reacts to a command text and to the user level. CreatePage has
 * to run after construction: it creates the state view and the widgets, registers the page as
 * observer and ties the set-up button to the page's own command value. A press writes that value,
 * and UpdateObserver hands it to MachineCommand, which clears it, checks the level and sends the
 * cycle a command in state READY only. A level change goes to LevelChanged, which shows or hides
 * the button.
 */
#include "pages/PageHome.h"

#include "cycle/NCycleCommand.h"
#include "cycle/NTracerCycle.h"
#include "cycle/NTracerCycleStatus.h"
#include "hmi/NCycleStateView.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxField.h"
#include "hmi/NUxGenerator.h"
#include "hmi/NUxInteger.h"
#include "hmi/NUxString.h"
#include "hmi/NUxUserManagement.h"
#include "machine/NMachine.h"
#include "machine/NUserManagement.h"
#include "pages/PageHome_Language.h"
#include "tracer/TracerText.h"
#include "utils/NLog.h"

#include <cstdio>

void PageHome_Language::DefineText()
{
    SetText("", "");
}

namespace {

// Gives a visible, enabled button that changes to the given page. Callers that need another
// behaviour overwrite single fields afterwards, as the set-up button does.
UxCommand Tile(const std::string& page, const std::string& label, const std::string& icon)
{
    UxCommand tile;
    tile.__set_commandType(UxCommandType::CHANGE_PAGE);
    tile.__set_newPageId(page);
    tile.__set_label(NUxField::String(label));
    // One icon serves all four button states, so the loop runs over the setters instead of
    // repeating the call.
    for (auto setter : {&UxCommand::__set_iconNormal, &UxCommand::__set_iconTouched, &UxCommand::__set_iconRunning,
                        &UxCommand::__set_iconDisabled}) {
        (tile.*setter)(NUxField::String(icon));
    }
    tile.__set_disable(NUxField::Bool(false));
    tile.__set_visible(NUxField::Bool(true));
    return tile;
}

} // namespace

// Only stores the pointers and sets the start values; no observer is registered yet. The cycle
// must not be null, since CreatePage dereferences it, and it must outlive the page, which sends
// commands through it later.
PageHome::PageHome(NMachine* machine, NTracerCycle* cycle)
    : NUtils::NWLanguage(TracerText::ClassOf<PageHome_Language>()), mMachine(machine), mCycle(cycle)
{
    mDisableSetupBtn.Init(true, "DisableSetupBtn");
    mShowSetup.Init(false, "ShowSetup");
}

PageHome::~PageHome()
{
    mCommand.RemoveObserver(this);
    // Existing() may give null, and then there is no level left to unregister from.
    if (NUserManagement* users = NUserManagement::Existing()) {
        users->mUserLevel.RemoveObserver(this);
    }
}

void PageHome::CreatePage()
{
    NTracerCycleStatus& status = mCycle->GetTracerStatus();
    // Created before the observers are registered, because MachineCommand reads the state through
    // it without a null check.
    mState = std::make_unique<NCycleStateView>(status.CycleState);
    mCommand.Init("", "Command");
    mCommandWidget = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
    mCommand.AddObserver(this);
    NUserManagement* users = NUserManagement::GetInstance();
    users->mUserLevel.AddObserver(this);

    UxPageHome home;
    __set_id(PAGE_ID);
    // These two buttons get only a target page and otherwise stay as UxPageHome constructs them;
    // button5 is replaced whole.
    home.button4.__set_newPageId("cyclepreferences");
    home.button2.__set_newPageId("diagnostic");
    home.__set_button5(Tile("cyclemessage", "CycleMessage", "file://icons/manual.svg"));

    mShowSetupWidget = std::make_unique<NUxBool>(&mShowSetup, std::string(PREFIX) + "_setup", NUxInput::OutputOnly());
    mCycleRunningWidget =
        std::make_unique<NUxBool>(&status.CycleRunning, std::string(PREFIX) + "_resetbtn", NUxInput::OutputOnly());
    mDisableSetupWidget =
        std::make_unique<NUxBool>(&mDisableSetupBtn, std::string(PREFIX) + "_resetbtn", NUxInput::OutputOnly());
    UxCommand setup = Tile("", "Setup Machine", "file://icons/manual.svg");
    // Tile marked the empty page id as set. The flag is cleared because this button writes a value
    // and leads to no page.
    setup.__isset.newPageId = false;
    setup.__set_commandType(UxCommandType::SET_VALUE);
    setup.__set_eventId("RESET_MACHINE");
    setup.__set_valueData(NUxField::String("SETUP_MACHINE"));
    // The press lands in mCommand: "SETUP_MACHINE" written here reaches MachineCommand through the
    // observer call. The command widget must therefore exist by now.
    setup.__set_value_URI(mCommandWidget->Record().currentValue.value_URI);
    setup.__set_visible(mShowSetupWidget->Record().currentValue);
    // Bound to the cycle's running flag, so the button is disabled while a cycle runs, whatever
    // the user level.
    setup.__set_disable(mCycleRunningWidget->Record().currentValue);
    home.__set_button9(setup);

    home.__set_version(NUxField::String(VERSION));
    UxCommand power = Tile("exit", "", "file://icons/shutDown.svg");
    home.__set_buttonPower(power);

    if (mMachine != nullptr) {
        if (mMachine->mMachineParts) {
            mMachine->mMachineParts->mSoftwareVersion.SetValue(VERSION);
        }
        const std::string under = std::string(PREFIX) + "_";
        if (mMachine->mLanguage) {
            home.__set_languageList(
                NUxGenerator::ConvertList(&mMachine->mLanguage->mCurrent, "amqp://language_", NUxInput::Offered())
                    .Record());
        }
        home.__set_inactivityStatus(
            NUxGenerator::ConvertBool(&mMachine->mInactivityStatus, under, NUxInput::Offered()).Record().currentValue);
        home.__set_inactivityTimeout(
            NUxGenerator::ConvertInteger(&mMachine->mInactivityTimeout, under, NUxInput::Offered()).Record().currentValue);
        if (mMachine->mPreferences && mMachine->mPreferences->mOperatorPrompts) {
            home.__set_birdviewTimeout(
                NUxGenerator::ConvertInteger(&mMachine->mPreferences->mOperatorPrompts->mBirdViewTimeout, under,
                                             NUxInput::Offered())
                    .Record()
                    .currentValue);
        }
    }

    mLogin = std::make_unique<NUxUserManagement>(users, std::string(PREFIX) + "_usr");
    home.__set_userMgmt(mLogin->Record());
    __set_pageHome(home);
}

void PageHome::UpdateObserver(NObservable* source, void*)
{
    if (source == &mCommand) {
        MachineCommand(mCommand.GetValue());
    } else if (NUserManagement* users = NUserManagement::Existing(); users != nullptr && source == &users->mUserLevel) {
        LevelChanged();
    }
}

void PageHome::MachineCommand(const std::string& command)
{
    int id;
    if (command == "RESET_MACHINE") {
        std::printf("Issue reset command, todo :)\n");
        id = NCycleCommand::RESET_MACHINE;
    } else if (command == "SETUP_MACHINE") {
        std::printf("Issue setup command, todo :)\n");
        id = NCycleCommand::MACHINE_SETUP;
    } else {
        return;
    }
    // Cleared before the checks, so a refused or untimely command does not stay behind as the
    // current value. If clearing notifies this page again, the empty text matches neither command
    // and returns above.
    mCommand.SetValue("");
    NUserManagement* users = NUserManagement::GetInstance();
    // The button is shown to Tech and Admin only, but a press can come from anyone
    // who can write the command value.
    if (!users->IsLevelAllowed(NUserManagement::TECH)) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "%s refused: it needs user level %d, the level is %d",
                  command.c_str(), NUserManagement::TECH, users->GetCurrentLevel());
        return;
    }
    // In any other state the command is dropped without a log entry; it is not kept for later.
    if (mState->Get() == "READY") {
        mCycle->SendCommand(id, false);
    }
}

void PageHome::LevelChanged()
{
    // Uses the same threshold as MachineCommand, so the button shows for the levels whose command
    // is accepted.
    const bool loggedIn = NUserManagement::GetInstance()->mUserLevel.GetValue() >= NUserManagement::TECH;
    mShowSetup.SetValue(loggedIn);
    mDisableSetupBtn.SetValue(!loggedIn);
}
