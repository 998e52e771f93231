#pragma once

#include "Pages_types.h"
#include "params/NUIButtonParam.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <string>
#include <vector>

class NMachine;
class NUxCommand;
class NMachineParts;
class NPart;
class NPartCommand;

// Every listed machine part as one item of a data tree: the motion axes with their
// position, jog and stop ("Movement"), every part's status values ("Status") and
// commands ("Commands"). A command button writes the command's key into the global
// command value, where the cycle interface starts it through the cycle; below the
// command level the buttons go out disabled, through their guards' bindings. The page
// is fixed once built; live values travel through the generated widgets.
class PageDiagnostics : public UxPage, public NUtils::NWLanguage {
public:
    static constexpr const char* ID = "diagnostic";
    static constexpr const char* POSITION_PREFIX = "amqp://page_diagnostic_";
    static constexpr const char* STATUS_PREFIX = "amqp://page_diagnostic_status_";
    static constexpr const char* COMMAND_URI = "amqp://system_Command_Value";
    // Where each part command's button shows whether it takes a press now.
    static constexpr const char* BUTTON_PREFIX = "amqp://page_diagnostic_command";
    // Moving the machine's parts by hand is a technician's job.
    static constexpr int COMMAND_LEVEL = 1;

    // Neither is owned. The page registers with the input broker what the command
    // keys need, so it must live as long as that broker (the program's life).
    explicit PageDiagnostics(NMachine* machine);
    explicit PageDiagnostics(NMachineParts* parts);
    ~PageDiagnostics() override;
    PageDiagnostics(const PageDiagnostics&) = delete;
    PageDiagnostics& operator=(const PageDiagnostics&) = delete;

    void CreateTabsForPart(NPart* part, UxDataTreeListItem* item);
    UxWidget ConvertCommandToWidget(NPartCommand* command, std::string prefix);

    // The text a part command's button writes: part key, "_", the command's key
    // with blanks and colons as "_".
    static std::string CommandValue(NPartCommand* command, const std::string& prefix);

private:
    void Build();
    // The key on the global command value is taken only at the command level.
    NUIButtonParam* GuardCommandKey(const std::string& key);

    NMachineParts* mParts;
    std::vector<std::unique_ptr<NUIButtonParam>> mGuards;
    // After the guards, which they bind: they go first.
    std::vector<std::unique_ptr<NUxCommand>> mButtonBindings;
};
