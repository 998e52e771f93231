/*
 * Offers a menu of four buttons and opens the chosen file in an external viewer. One table drives
 * both directions: CreatePage turns its rows into buttons that write a short value into Command,
 * and FileFor looks that value up again to find the file. UpdateObserver receives the value, has
 * OpenerCommand build the argument vector and runs it.
 */
#include "pages/PageLogFiles.h"

#include "cycle/CycleText.h"
#include "hmi/NUxField.h"
#include "hmi/NUxString.h"
#include "pages/PageLogFiles_Language.h"
#include "utils/NCommandRunner.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"

#include <cerrno>

void PageLogFiles_Language::DefineText()
{
    SetText("Machine", "Machine");
    SetText("Cycle", "Cycle");
    SetText("Tpl", "ToolPath");
    SetText("Comm", "Communication");
    SetText("LAST_JOB", "Last Sent Job");
    SetText("", "");
}

namespace {

constexpr const char* ICON = "file://icons/manual.svg";

// One row ties a button's place in the menu to its label key, the value a press writes and the
// file that value stands for. A new log needs a row here and a text under its label key.
struct LogButton {
    void (UxPageMenu::*setButton)(const UxCommand&);
    const char* labelKey;
    const char* value;
    const char* file;
};

const LogButton BUTTONS[] = {
    {&UxPageMenu::__set_button1, "Machine", "machine.log", "logs/machine.log"},
    {&UxPageMenu::__set_button2, "Cycle", "cycle.log", "logs/cycle.log"},
    {&UxPageMenu::__set_button3, "Comm", "comm.log", "logs/comm.log"},
    {&UxPageMenu::__set_button4, "LAST_JOB", "LAST_JOB", "temp/LastSentJob.job"},
};

// The viewer follows links: a link planted at a log's name would show whatever the
// program's user may read. Such a name is no log. A missing file still goes to the
// viewer, which shows nothing.
bool IsNoPlainFile(const std::string& file)
{
    const NFileDescriptor fd = NFileReader::OpenWithoutLink(file);
    // errno counts only when the open failed, and is read directly after it. ELOOP is what the
    // system reports for a link that may not be followed; a missing file gives another error and
    // so returns false.
    return fd.Get() < 0 && errno == ELOOP;
}

} // namespace

PageLogFiles::PageLogFiles() : NWLanguage(CycleText::ClassOf<PageLogFiles_Language>())
{
    Command.Init("", "Command");
    Command.AddObserver(this);
    // Must exist before CreatePage, which takes the URI for all four buttons from this widget's
    // record.
    commandWidget = std::make_unique<NUxString>(&Command, PREFIX, NUxInput::Offered());
    CreatePage();
}

PageLogFiles::~PageLogFiles()
{
    Command.RemoveObserver(this);
}

void PageLogFiles::CreatePage()
{
    __set_id(PAGE_ID);
    const std::string uri = CommandValue().value_URI;
    UxPageMenu menu;
    for (const LogButton& button : BUTTONS) {
        UxCommand command;
        command.__set_commandType(UxCommandType::SET_VALUE);
        command.__set_value_URI(uri);
        command.__set_label(NUxField::String(GetTranslatedText(button.labelKey).ToString()));
        command.__set_valueData(NUxField::String(button.value));
        command.__set_iconNormal(NUxField::String(ICON));
        command.__set_iconDisabled(NUxField::String(ICON));
        command.__set_iconRunning(NUxField::String(ICON));
        command.__set_iconTouched(NUxField::String(ICON));
        (menu.*button.setButton)(command);
    }
    __set_pageMenu(menu);
}

std::string PageLogFiles::FileFor(const std::string& value)
{
    // Only an exact match counts: "comm.log" gives "logs/comm.log", while "logs/comm.log" itself
    // gives an empty string.
    for (const LogButton& button : BUTTONS) {
        if (value == button.value) {
            return button.file;
        }
    }
    return {};
}

std::vector<std::string> PageLogFiles::OpenerCommand(const std::string& value)
{
    const std::string file = FileFor(value);
    if (file.empty() || IsNoPlainFile(file)) {
        return {};
    }
    // The viewer gets an absolute path, made from the working folder at the time of the press: in
    // /data, "cycle.log" becomes /data/logs/cycle.log.
    return {OPENER, NFolder::GetCurrentWorkingDirectory() + "/" + file};
}

void PageLogFiles::UpdateObserver(NObservable* source, void*)
{
    if (source != &Command) {
        return;
    }
    const std::string value = Command.GetValue();
    // An empty value is no press and is passed over silently, unlike an unknown one, which is
    // logged.
    if (value.empty()) {
        return;
    }
    const std::string file = FileFor(value);
    if (file.empty()) {
        // The value did not match the table and may hold any characters, so it is converted before
        // it goes into the log.
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Log file command %s names no log file; ignored",
                  NLog::GetCStyleSafeString(value).c_str());
        return;
    }
    const std::vector<std::string> argv = OpenerCommand(value);
    // The value is known to name a file here, so an empty vector can only mean that IsNoPlainFile
    // turned it down.
    if (argv.empty()) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Log file %s is a link or no plain file; not opened",
                  file.c_str());
        return;
    }
    // The viewer's own outcome is not the page's business: a missing file or a
    // viewer that fails shows nothing, and nothing else changes.
    NCommandRunner::Get()->Run(argv);
}

UxString PageLogFiles::CommandValue() const
{
    return commandWidget->Record().currentValue;
}
