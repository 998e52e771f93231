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

class NUxCommand;
class NUxString;

// The page "exit": shut the instrument down, restart it, end the browser and the
// program, or go back. The disks are synced, and the sync has finished well, before
// any of the other commands starts; each command's result is checked and a failure
// logged. Ending the program is for a logged-in user only, checked when the command
// arrives, not only by the disabled button.
class PageExit : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* PAGE_ID = "exit";
    static constexpr const char* PREFIX = "amqp://page_exit";
    // Ending the program, powering the instrument down and restarting it all stop
    // whatever runs: one level for the three (NUserManagement::TECH).
    static constexpr int EXIT_LEVEL = 1;

    PageExit();
    PageExit(const PageExit&) = delete;
    PageExit& operator=(const PageExit&) = delete;
    ~PageExit() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // The command lines a command text starts, in order; none for any other text.
    static std::vector<std::vector<std::string>> CommandLines(const std::string& command);
    // Runs them through the process's command runner; false when one failed and the
    // rest were not started.
    bool Run(const std::string& command);

    UxPage Record() const { return *this; }

    NUIButtonParam mExitSW;
    NStringParam mCommand;

private:
    NLogSource mLog{"PageExit"};
    std::unique_ptr<NUxString> mCommandWidget;
    std::unique_ptr<NUxCommand> mExitWidget;
};
