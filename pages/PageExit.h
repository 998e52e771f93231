#pragma once

#include "Pages_types.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class HmiCycleInterface;
class NUxCommand;
class NUxString;

// The page "exit": shut the instrument down, restart it, end the browser and the
// program, or go back. The disks are synced, and the sync has finished well, before
// any of the other commands starts; each command's result is checked, and a failure
// is logged and told to the operator as the cycle's error message (the page's own
// text stays the fixed question). Powering down and restarting need root: they run
// through the one rule of NCommandRunner::AsRoot. Shutdown, Restart and Exit SW are
// for a logged-in user only: below that level their bindings show the three buttons
// disabled, and a press that comes anyway is checked when the command arrives and
// answered by showing the button disabled once more.
class PageExit : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* PAGE_ID = "exit";
    static constexpr const char* PREFIX = "amqp://page_exit";
    // Ending the program, powering the instrument down and restarting it all stop
    // whatever runs: one level for the three (NUserManagement::TECH).
    static constexpr int EXIT_LEVEL = 1;

    // The cycle interface tells the operator of a failed command; without one the
    // failure is only logged. It is not owned and outlives the page.
    explicit PageExit(HmiCycleInterface* cycleInterface = nullptr);
    PageExit(const PageExit&) = delete;
    PageExit& operator=(const PageExit&) = delete;
    ~PageExit() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // The command lines a command text starts, in order; none for any other text.
    static std::vector<std::vector<std::string>> CommandLines(const std::string& command);
    // Runs them through the process's command runner; a failed sync stops the rest.
    // Empty when every line ran well, otherwise why not, in the operator's words.
    std::string Run(const std::string& command);

    UxPage Record() const { return *this; }

    NUIButtonParam mShutdown;
    NUIButtonParam mRestart;
    NUIButtonParam mExitSW;
    NStringParam mCommand;

private:
    static constexpr size_t BUTTONS = 3;

    // Binds one of the buttons that write their action value into the command.
    UxCommand BindButton(size_t index, const char* name, const char* key, const std::string& commandUri);
    void Refuse(const std::string& command);

    HmiCycleInterface* const mCycleInterface;
    NLogSource mLog{"PageExit"};
    std::unique_ptr<NUxString> mCommandWidget;
    NUIButtonParam* const mButtons[BUTTONS] = {&mShutdown, &mRestart, &mExitSW};
    std::unique_ptr<NUxCommand> mButtonWidgets[BUTTONS];
};
