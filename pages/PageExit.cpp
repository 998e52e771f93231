#include "pages/PageExit.h"

#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxField.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxString.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NUserManagement.h"
#include "pages/PageExit_Language.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NWStringVar.h"

#include <cstdio>

void PageExit_Language::DefineText()
{
    SetText("MESSAGE", "Shutdown, Restart, Exit Software or Back");
    SetText("SHUTDOWN", "Shutdown");
    SetText("RESTART", "Restart");
    SetText("EXIT", "Exit SW");
    SetText("BACK", "Back");
    SetText("SHUTDOWN_FAILED", "The instrument could not be shut down: %REASON%.");
    SetText("RESTART_FAILED", "The instrument could not be restarted: %REASON%.");
    SetText("EXIT_FAILED", "The software could not be ended: %REASON%.");
}

namespace {

const std::vector<std::string> SYNC = {"/usr/bin/sync"};

bool IsPkill(const std::vector<std::string>& argv)
{
    return !argv.empty() && argv.front() == "pkill";
}

} // namespace

PageExit::PageExit(HmiCycleInterface* cycleInterface)
    : NUtils::NWLanguage(TracerText::ClassOf<PageExit_Language>()), mCycleInterface(cycleInterface)
{
    __set_id(PAGE_ID);
    UxPageMessage body;

    mCommand.Init("", "Command");
    mCommandWidget = std::make_unique<NUxString>(&mCommand, PREFIX, NUxInput::Offered());
    mCommand.AddObserver(this);
    const std::string commandUri = NUxField::WidgetId(PREFIX, mCommand) + NUxField::VALUE;

    // The fixed question, with no value behind it: a failure is told through the
    // cycle's message, and the buttons' disable values answer below their level.
    body.__set_text(NUxField::String(GetTranslatedText("MESSAGE").ToString()));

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
}

UxCommand PageExit::BindButton(size_t index, const char* name, const char* key, const std::string& commandUri)
{
    NUIButtonParam& button = *mButtons[index];
    button.mName = name;
    button.SetUILabel(GetTranslatedText(key).ToString());
    // The action value is the command text, "EXIT" for Exit SW as well.
    button.SetActionValue(key);
    // Before the binding: the binding shows the button disabled below this level.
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
    mCommand.RemoveObserver(this);
}

void PageExit::Refuse(const std::string& command)
{
    NUserManagement* users = NUserManagement::GetInstance();
    NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "%s refused: it needs user level %d, the level is %d",
              command.c_str(), EXIT_LEVEL, users->GetCurrentLevel());
    // A screen that still offered the button learns that it is not offered.
    const auto broker = ParamToHmiBroker::GetInstance();
    for (size_t index = 0; broker && index < BUTTONS; ++index) {
        if (mButtons[index]->GetActionValue() == command) {
            broker->PublishEvent(mButtonWidgets[index]->Record().disable.value_URI,
                                 NUxField::Text(NUxField::IsDisabled(*mButtons[index])));
        }
    }
}

std::vector<std::vector<std::string>> PageExit::CommandLines(const std::string& command)
{
    if (command == "SHUTDOWN") {
        return {SYNC, NCommandRunner::AsRoot({"/usr/sbin/shutdown", "now"})};
    }
    if (command == "RESTART") {
        return {SYNC, HmiCycleInterface::RebootCommand()};
    }
    if (command == "EXIT") {
        return {SYNC, {"pkill", "firefox"}, {"pkill", "firefox-esr"}, {"pkill", "Zandor"}, {"pkill", "Zandor_TMP"}};
    }
    return {};
}

std::string PageExit::Run(const std::string& command)
{
    const std::shared_ptr<NCommandRunner> runner = NCommandRunner::Get();
    std::string failure;
    for (const std::vector<std::string>& argv : CommandLines(command)) {
        // The errors are collected: sudo says there why it refused.
        const NCommandResult result = runner->RunCollectingErrors(argv);
        // pkill ends with 1 when nothing of that name runs: nothing was left to end.
        if (IsPkill(argv) && result.mStarted && result.mExitCode == 1) {
            continue;
        }
        const std::string why = HmiCycleInterface::FailureOf(argv, result);
        if (why.empty()) {
            continue;
        }
        NLog::Log(&mLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "%s: %s", command.c_str(), why.c_str());
        if (failure.empty()) {
            failure = why;
        }
        // Nothing powers down or ends before the disks hold what was written.
        if (argv == SYNC) {
            break;
        }
    }
    return failure;
}

void PageExit::UpdateObserver(NObservable* source, void*)
{
    if (source != &mCommand) {
        return;
    }
    const std::string command = mCommand.GetValue();
    if (CommandLines(command).empty()) {
        return;
    }
    if (!NUserManagement::GetInstance()->IsLevelAllowed(EXIT_LEVEL)) {
        Refuse(command);
        return;
    }
    std::printf("PageExit: %s\n", command.c_str());
    const std::string failure = Run(command);
    if (failure.empty() || mCycleInterface == nullptr) {
        return;
    }
    const char* key = command == "SHUTDOWN" ? "SHUTDOWN_FAILED" : command == "RESTART" ? "RESTART_FAILED" : "EXIT_FAILED";
    const std::string text = NUtils::NWStringVar("REASON", failure).ReplaceVariables(GetTranslatedText(key).ToString());
    // Shown on the cycle's message page, which the operator leaves again for this page.
    if (mCycleInterface->TellOperator(text)) {
        mCycleInterface->SetCurrentPage(PAGE_ID);
    }
}
