#include "pages/PageExit.h"

#include "hmi/NUxField.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxString.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"
#include "pages/PageExit_Language.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"

#include <cstdio>

void PageExit_Language::DefineText()
{
    SetText("MESSAGE", "Shutdown, Restart, Exit Software or Back");
    SetText("SHUTDOWN", "Shutdown");
    SetText("RESTART", "Restart");
    SetText("EXIT", "Exit SW");
    SetText("BACK", "Back");
    SetText("REFUSED_USER_LEVEL", "Shutdown, Restart and Exit SW need the Tech user level.");
}

namespace {

const std::vector<std::string> SYNC = {"/usr/bin/sync"};

bool IsPkill(const std::vector<std::string>& argv)
{
    return !argv.empty() && argv.front() == "pkill";
}

} // namespace

PageExit::PageExit() : NUtils::NWLanguage(TracerText::ClassOf<PageExit_Language>())
{
    __set_id(PAGE_ID);
    UxPageMessage body;

    mCommand.Init("", "Command");
    mCommandWidget = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
    mCommand.AddObserver(this);
    const std::string commandUri = NUxField::WidgetId(PREFIX, mCommand) + NUxField::VALUE;

    mMessage.Init(GetTranslatedText("MESSAGE").ToString(), "Message");
    mMessageWidget = std::make_unique<NUxString>(&mMessage, PREFIX, NUxInput::OutputOnly());
    body.__set_text(mMessageWidget->Record().currentValue);

    // Before the records are made: the page goes out as the level in force shows it.
    FollowUserLevel();
    UxCommand shutdown = BindButton(0, "Shutdown", "SHUTDOWN", commandUri);
    shutdown.__set_eventId("SHUTDOWN");
    body.__set_buttonYes(shutdown);
    UxCommand restart = BindButton(1, "Restart", "RESTART", commandUri);
    restart.__set_eventId("RESTART");
    body.__set_buttonNo(restart);
    body.__set_buttonOk(BindButton(2, "ExitSW", "EXIT", commandUri));

    UxCommand back;
    back.__set_label(NUxField::String(GetTranslatedText("BACK").ToString()));
    back.__set_commandType(UxCommandType::CHANGE_PAGE);
    back.__set_newPageId("back");
    body.__set_buttonCancel(back);
    __set_pageMessage(body);

    NUserManagement::GetInstance()->mUserLevel.AddObserver(this);
}

UxCommand PageExit::BindButton(size_t index, const char* name, const char* key, const std::string& commandUri)
{
    NUIButtonParam& button = *mButtons[index];
    button.mName = name;
    button.SetUILabel(GetTranslatedText(key).ToString());
    // The action value is the command text, "EXIT" for Exit SW as well.
    button.SetActionValue(key);
    button.mAccessLevel = EXIT_LEVEL;
    // The page's own wrappers rather than the generator's: the buttons live as long
    // as the page. Their label, action value and disable state travel at their own
    // URIs; a press writes the action value into the page's command.
    mButtonWidgets[index] = std::make_unique<NUxCommand>(&button, PREFIX, nullptr);
    UxCommand record = mButtonWidgets[index]->Record();
    record.__set_value_URI(commandUri);
    return record;
}

PageExit::~PageExit()
{
    if (NUserManagement::mInstance) {
        NUserManagement::mInstance->mUserLevel.RemoveObserver(this);
    }
    mCommand.RemoveObserver(this);
}

void PageExit::FollowUserLevel()
{
    const bool allowed = NUserManagement::GetInstance()->IsLevelAllowed(EXIT_LEVEL);
    for (NUIButtonParam* button : mButtons) {
        button->SetEnabled(allowed);
    }
}

void PageExit::Refuse(const std::string& command)
{
    NUserManagement* users = NUserManagement::GetInstance();
    NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "%s refused: it needs user level %d, the level is %d",
              command.c_str(), EXIT_LEVEL, users->GetCurrentLevel());
    mMessage.SetValue(GetTranslatedText("REFUSED_USER_LEVEL").ToString());
    // A screen that still offered the button learns that it is not offered.
    for (size_t index = 0; index < BUTTONS; ++index) {
        if (mButtons[index]->GetActionValue() == command && !mButtons[index]->IsEnabled()) {
            ParamToHmiBroker::GetInstance()->PublishEvent(mButtonWidgets[index]->Record().disable.value_URI,
                                                          NUxField::Text(true));
        }
    }
}

std::vector<std::vector<std::string>> PageExit::CommandLines(const std::string& command)
{
    if (command == "SHUTDOWN") {
        return {SYNC, {"shutdown", "now"}};
    }
    if (command == "RESTART") {
        return {SYNC, {"systemctl", "reboot"}};
    }
    if (command == "EXIT") {
        return {SYNC, {"pkill", "firefox"}, {"pkill", "firefox-esr"}, {"pkill", "Zandor"}, {"pkill", "Zandor_TMP"}};
    }
    return {};
}

bool PageExit::Run(const std::string& command)
{
    const std::shared_ptr<NCommandRunner> runner = NCommandRunner::Get();
    for (const std::vector<std::string>& argv : CommandLines(command)) {
        const NCommandResult result = runner->Run(argv);
        // pkill ends with 1 when nothing of that name runs: nothing was left to end.
        const bool done = result.mStarted && (result.mExitCode == 0 || (IsPkill(argv) && result.mExitCode == 1));
        if (done) {
            continue;
        }
        std::string line;
        for (const std::string& word : argv) {
            line += (line.empty() ? "" : " ") + word;
        }
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "%s: %s failed (%s, exit code %d)", command.c_str(),
                  line.c_str(), result.mStarted ? "started" : "not started", result.mExitCode);
        // Nothing powers down or ends before the disks hold what was written.
        if (argv == SYNC) {
            return false;
        }
    }
    return true;
}

void PageExit::UpdateObserver(NObservable* source, void*)
{
    NUserManagement* users = NUserManagement::GetInstance();
    if (source == &users->mUserLevel) {
        FollowUserLevel();
        mMessage.SetValue(GetTranslatedText("MESSAGE").ToString());
        return;
    }
    if (source != &mCommand) {
        return;
    }
    const std::string command = mCommand.GetValue();
    if (CommandLines(command).empty()) {
        return;
    }
    if (!users->IsLevelAllowed(EXIT_LEVEL)) {
        Refuse(command);
        return;
    }
    std::printf("PageExit: %s\n", command.c_str());
    Run(command);
}
