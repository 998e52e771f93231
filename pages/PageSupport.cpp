/*
 * Starts and stops the remote-support service on a button press and keeps the status text current.
 * A press writes START or STOP into Command, whose observer hands it to Switch; meanwhile the
 * worker's thread runs StatusPass, pauses and repeats. The two paths meet in remoteTool and
 * StatusText, both guarded by mLock, while mStopLock guards only the stop flag. The parameters are
 * initialised before CreatePage binds them, and the thread starts last.
 */
#include "pages/PageSupport.h"

#include "cycle/CycleText.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxField.h"
#include "hmi/NUxString.h"
#include "pages/PageSupport_Language.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NWStringVar.h"

#include <chrono>
#include <exception>

void PageSupport_Language::DefineText()
{
    SetText("SUPPORT", "Remote Support");
    SetText("BACK", "Back");
    SetText("STOP", "Stop Remote Support");
    SetText("START", "Start Remote Support");
    SetText("STATUS", "%STRING_A%");
}

namespace {

// Serves as program name, as service name for systemctl and as the text StatusPass looks for in
// the output of "which".
constexpr const char* TOOL = "anydesk";

} // namespace

PageSupport::PageSupport() : PageSupport(Settings()) {}

PageSupport::PageSupport(const Settings& settings)
    : NWLanguage(CycleText::ClassOf<PageSupport_Language>()), mSettings(settings)
{
    Command.Init("", "Command");
    StatusText.Init("(Unknown)", "StatusText");
    StatusText.SetVisible(true);
    // Shown only: what the operator reads about remote access comes from the tool,
    // never from a broker client writing the text's URI.
    StatusText.SetEnabled(false);
    // Comes last, because it binds widgets to the parameters set up above and starts the thread
    // that writes StatusText.
    CreatePage();
}

PageSupport::~PageSupport() = default;

void PageSupport::RequestStopForJoin()
{
    {
        // The flag changes under the lock the status thread holds while testing it. Without that,
        // the notify could fall between its test and its wait, and the join would last a whole
        // pause.
        const std::lock_guard<std::mutex> hold(mStopLock);
        stopStatusThread = true;
    }
    mStopSignal.notify_all();
}

const std::vector<std::string>& PageSupport::FindToolCommand()
{
    static const std::vector<std::string> argv = {"which", TOOL};
    return argv;
}

const std::vector<std::string>& PageSupport::StatusCommand()
{
    static const std::vector<std::string> argv = {TOOL, "--get-status"};
    return argv;
}

const std::vector<std::string>& PageSupport::IdCommand()
{
    static const std::vector<std::string> argv = {TOOL, "--get-id"};
    return argv;
}

std::vector<std::string> PageSupport::StartCommand()
{
    // Controlling a system service needs root, so start and stop go through AsRoot while the
    // queries above do not.
    return NCommandRunner::AsRoot({"/usr/bin/systemctl", "start", TOOL});
}

std::vector<std::string> PageSupport::StopCommand()
{
    return NCommandRunner::AsRoot({"/usr/bin/systemctl", "stop", TOOL});
}

std::string PageSupport::ProcessExec(const std::vector<std::string>& argv)
{
    // A failed run becomes an empty text, which StatusPass reads as the negative answer: tool not
    // found, not online, id unknown.
    try {
        return NCommandRunner::Get()->Run(argv).mOutput;
    } catch (const std::exception&) {
        return {};
    }
}

void PageSupport::CreatePage()
{
    // Made before the buttons, because BindButton takes its target from commandWidget.
    commandWidget = std::make_unique<NUxString>(&Command, PREFIX, NUxInput::Offered());
    statusWidget = std::make_unique<NUxString>(&StatusText, PREFIX, NUxInput::OutputOnly());

    __set_id(PAGE_ID);
    UxPageMessage message;
    message.__set_text(statusWidget->Record().currentValue);

    // The message record's yes, no and cancel slots carry Start, Stop and Back.
    message.__set_buttonYes(BindButton(mStartButton, mStartBinding, "Start", START));
    message.__set_buttonNo(BindButton(mStopButton, mStopBinding, "Stop", STOP));

    UxCommand back;
    back.__set_commandType(UxCommandType::CHANGE_PAGE);
    back.__set_label(NUxField::String(GetTranslatedText("BACK").ToString()));
    back.__set_newPageId("back");
    message.__set_buttonCancel(back);
    __set_pageMessage(message);

    // Observer and thread start once the widgets and buttons exist, so neither meets a half-built
    // page.
    Command.AddObserver(this);
    mWorker.Start([this] { StatusThread(); });
}

// The action is used three times: as key of the label text, as the value a press writes into
// Command and as the event id. START is thus shown as "Start Remote Support" but arrives in
// UpdateObserver as "START".
UxCommand PageSupport::BindButton(NUIButtonParam& button, std::unique_ptr<NUxCommand>& binding, const char* name,
                                  const char* action)
{
    button.mName = name;
    button.SetUILabel(GetTranslatedText(action).ToString());
    button.SetActionValue(action);
    // Before the binding: the binding shows the button disabled below this level.
    button.mAccessLevel = REMOTE_ACCESS_LEVEL;
    const UxDataString command = commandWidget->Record();
    binding = std::make_unique<NUxCommand>(&button, PREFIX, &command);
    UxCommand record = binding->Record();
    record.__set_eventId(action);
    return record;
}

std::string PageSupport::GetStatusText() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return StatusText.GetValue();
}

RemoteToolStatus PageSupport::GetRemoteTool() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return remoteTool;
}

void PageSupport::UpdateObserver(NObservable* source, void*)
{
    if (source != &Command) {
        return;
    }
    const std::string value = Command.GetValue();
    // Clearing Command below changes the observed parameter again; an empty value is no command
    // and ends here.
    if (value.empty()) {
        return;
    }
    // Cleared before acting: the same button pressed again is a new command.
    Command.SetValue("");
    // Any other text has been cleared by now and is dropped without effect.
    if (value == START) {
        Switch(true);
    } else if (value == STOP) {
        Switch(false);
    }
}

// Checks the level, then the tool, and only then runs the command, so a refusal leaves both the
// service and the status text untouched.
void PageSupport::Switch(bool start)
{
    const char* what = start ? "start" : "stop";
    NUserManagement& users = *NUserManagement::GetInstance();
    const int level = users.GetCurrentLevel();
    if (!users.IsLevelAllowed(REMOTE_ACCESS_LEVEL)) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1,
                  "Remote support %s refused at user level %d: it needs user level %d", what, level,
                  REMOTE_ACCESS_LEVEL);
        return;
    }
    {
        // Held only for this check: systemctl runs unlocked, so the getters and the status thread
        // need not wait for it.
        const std::lock_guard<std::mutex> hold(mLock);
        if (!remoteTool.installed) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1,
                      "Remote support %s at user level %d ignored: no remote support tool found", what, level);
            return;
        }
    }
    NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Remote support %s at user level %d", what, level);
    ProcessExec(start ? StartCommand() : StopCommand());
    const std::lock_guard<std::mutex> hold(mLock);
    // A passing text: it stays until a StatusPass writes its own result over it.
    SetStatus(start ? "Starting..." : "Stopping...");
    if (!start) {
        // A stop counts as offline at once, whereas a start leaves the flag for StatusPass to set
        // from the tool's own answer.
        remoteTool.online = false;
    }
}

// Tests the stop flag, makes a pass, then waits. The pause follows the pass, so with 1000 ms and a
// pass of 300 ms a new one begins about every 1300 ms.
void PageSupport::StatusThread()
{
    const auto pause = std::chrono::milliseconds(mSettings.mPassMs);
    while (true) {
        {
            const std::lock_guard<std::mutex> hold(mStopLock);
            if (stopStatusThread) {
                return;
            }
        }
        // An exception leaving the thread's function would end the whole program, so a failed pass
        // is logged and the next one tries again.
        try {
            StatusPass();
        } catch (const std::exception& caught) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Remote support status failed: %s", caught.what());
        } catch (...) {
            NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Remote support status failed");
        }
        std::unique_lock<std::mutex> wait(mStopLock);
        // Returns the flag's value: true on a stop request, false once the pause has run out. The
        // condition also keeps a spurious wake-up from shortening the pause.
        if (mStopSignal.wait_for(wait, pause, [this] { return stopStatusThread; })) {
            return;
        }
    }
}

// Runs the tool's commands without mLock and takes it only to copy results, so a slow tool does
// not block the page's readers.
void PageSupport::StatusPass()
{
    bool installed;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        installed = remoteTool.installed;
    }
    // The search is repeated each pass until it succeeds, so a tool installed later is picked up
    // without a restart. Output such as "/usr/bin/anydesk" counts as found, and from then on the
    // search is skipped.
    if (!installed && ProcessExec(FindToolCommand()).find(TOOL) != std::string::npos) {
        installed = true;
        const std::lock_guard<std::mutex> hold(mLock);
        remoteTool.installed = true;
    }
    if (!installed) {
        const std::lock_guard<std::mutex> hold(mLock);
        SetStatus(StatusFor("No remote support tool installed"));
        return;
    }
    // "offline" does not contain "online", so a plain substring search tells the two apart.
    const bool online = ProcessExec(StatusCommand()).find("online") != std::string::npos;
    const std::string id = ProcessExec(IdCommand());

    const std::lock_guard<std::mutex> hold(mLock);
    remoteTool.online = online;
    remoteTool.idKnown = !id.empty();
    // An empty answer clears idKnown but keeps the last id, so idKnown has to be checked before id
    // is used.
    if (remoteTool.idKnown) {
        remoteTool.id = id;
    }
    // Online without an id matches neither branch: the former text, "Starting..." for example,
    // stays until a later pass learns the id.
    if (!online) {
        SetStatus(StatusFor("Offline / No internet connection"));
    } else if (remoteTool.idKnown) {
        SetStatus(StatusFor("Anydesk Online, ID = " + remoteTool.id));
    }
}

// The caller holds mLock.
void PageSupport::SetStatus(const std::string& text)
{
    StatusText.SetValue(text);
}

// Puts the text into the translated STATUS pattern. The pattern defined above is the variable
// alone, so "Offline" comes out as "Offline"; a translation may add words around it.
std::string PageSupport::StatusFor(const std::string& text) const
{
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", text);
    return variables.ReplaceVariables(GetTranslatedText("STATUS").ToString());
}

UxString PageSupport::CommandValue() const
{
    return commandWidget->Record().currentValue;
}
