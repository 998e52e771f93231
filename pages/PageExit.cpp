#include "pages/PageExit.h"

#include "hmi/NUxField.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxString.h"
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

    body.__set_text(NUxField::String(GetTranslatedText("MESSAGE").ToString()));
    for (const char* key : {"SHUTDOWN", "RESTART"}) {
        UxCommand button;
        button.__set_label(NUxField::String(GetTranslatedText(key).ToString()));
        button.__set_commandType(UxCommandType::SET_VALUE);
        button.__set_eventId(key);
        button.__set_valueData(NUxField::String(key));
        button.__set_value_URI(commandUri);
        if (std::string(key) == "SHUTDOWN") {
            body.__set_buttonYes(button);
        } else {
            body.__set_buttonNo(button);
        }
    }

    mExitSW.mName = "ExitSW";
    mExitSW.SetUILabel(GetTranslatedText("EXIT").ToString());
    mExitSW.SetActionValue("EXIT");
    mExitSW.mAccessLevel = EXIT_LEVEL;
    // The page's own wrapper rather than one of the generator's: the button lives as
    // long as the page.
    mExitWidget = std::make_unique<NUxCommand>(&mExitSW, PREFIX, nullptr);
    UxCommand exit = mExitWidget->Record();
    exit.__set_value_URI(commandUri);
    body.__set_buttonOk(exit);

    UxCommand back;
    back.__set_label(NUxField::String(GetTranslatedText("BACK").ToString()));
    back.__set_commandType(UxCommandType::CHANGE_PAGE);
    back.__set_newPageId("back");
    body.__set_buttonCancel(back);
    __set_pageMessage(body);

    NUserManagement::GetInstance()->mUserLevel.AddObserver(this);
}

PageExit::~PageExit()
{
    if (NUserManagement::mInstance) {
        NUserManagement::mInstance->mUserLevel.RemoveObserver(this);
    }
    mCommand.RemoveObserver(this);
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
        mExitSW.SetEnabled(users->mUserLevel.GetValue() >= EXIT_LEVEL);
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
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "%s refused: it needs user level %d, the level is %d",
                  command.c_str(), EXIT_LEVEL, users->GetCurrentLevel());
        return;
    }
    std::printf("PageExit: %s\n", command.c_str());
    Run(command);
}
