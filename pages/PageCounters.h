#pragma once

#include "Pages_types.h"
#include "machine/NUserManagement.h"
#include "params/NStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class NCounterTable;
class NCounters;
class NMachine;
class NUIButtonParam;
class NUIDoubleParam;
class NUIIntParam;
class NUxCommand;
class NUxString;

// The data-tree page "counters": the machine and the trace counter tables on one
// tab, every counter row ending in a Reset button. A Reset button writes
// "RESET_COUNTER_" + group + "_" + row + "_" + column into the page's command.
//
// Row and column name a cell of the table as this page published it. The counter
// behind each Reset button is taken when the page is built and kept, so a press
// resets the counter the operator saw on that row even when the counter store has
// rebuilt its tables since (a machine counter hidden or shown in between moves
// the rows of a rebuilt table). Every Reset button shown works, the trace group's
// too. A reset is taken from a logged-in technician only: below that level the
// Reset buttons are shown disabled, and a press that comes anyway is checked when
// the command arrives, logged, and answered with the button's disabled state; the
// widgets alone do not stop a broker client.
class PageCounters : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* PAGE_ID = "counters";
    static constexpr const char* COMMAND_PREFIX = "amqp://backuprestore";
    static constexpr const char* CELL_PREFIX = "amqp://pagecounters_";
    static constexpr const char* MACHINE_GROUP = "machine";
    static constexpr const char* TRACE_GROUP = "trace";
    static constexpr const char* MATERIAL_GROUP = "material";
    static constexpr const char* RESET_PREFIX = "RESET_COUNTER_";
    static constexpr int RESET_LEVEL = NUserManagement::TECH;

    // The machine's counter store; a machine without one gives a page without groups.
    explicit PageCounters(NMachine* machine);
    explicit PageCounters(NCounters* counters);
    PageCounters(const PageCounters&) = delete;
    PageCounters& operator=(const PageCounters&) = delete;
    ~PageCounters() override;

    // Appends one group showing the table (none for a null table); index 1 puts it
    // in the first column, anything else in the second.
    void AddCountersForTab(UxDataTreeTab* tab, NCounterTable* table, std::string prefix, std::string name,
                           int index);
    void UpdateObserver(NObservable* source, void* hint) override;

    // The record as built; it does not change after construction.
    UxPage Record() const { return *this; }
    // The command's value record, URI included, as the start-up publishes it.
    UxString CommandValue() const;

    NStringParam command;

private:
    // What a Reset button sets to 0, and the button as published (none for the
    // material table, which this page does not show).
    struct ResetTarget {
        NUIIntParam* mInt = nullptr;
        NUIDoubleParam* mDouble = nullptr;
        NUIButtonParam* mButton = nullptr;
        std::string mDisableUri;
    };
    using Position = std::tuple<std::string, int, int>;

    void CreatePage();
    // Handles one non-empty command text; the caller clears the command.
    void Handle(const std::string& value);
    // The target a command names, read from the page's own buttons or, for the
    // material table that this page does not show, from that table as it is now.
    bool FindTarget(const std::string& value, ResetTarget& target, std::string& group);
    static bool ParsePosition(const std::string& value, const std::string& word, int& row, int& column);
    void Refuse(const std::string& value);

    NCounters* mCounters;
    std::unique_ptr<NUxString> commandWidget;
    NLogSource mLog{"PageCounters"};
    // The Reset buttons as published, by group, row and column.
    std::map<Position, ResetTarget> mResets;
    std::vector<std::unique_ptr<NUIButtonParam>> mResetButtons;
    std::vector<std::unique_ptr<NUxCommand>> mResetWidgets;
    // One command at a time, also when a slow one is overtaken by the next input.
    mutable std::mutex mLock;
};
