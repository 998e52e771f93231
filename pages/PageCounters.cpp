/*
 * Builds a page of counter tables and carries out the resets its buttons ask for. CreatePage sets
 * up one command parameter, then AddCountersForTab turns each counter table into a widget group
 * and remembers in mResets what each Reset button stands for. A press writes a text into the
 * command; UpdateObserver passes it to Handle, which checks the user level, finds the target and
 * sets the counter to zero. Texts that name the material group are looked up in the counter store
 * instead. mLock keeps two commands from being handled at the same time.
 */
#include "pages/PageCounters.h"

#include "cycle/CycleText.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxField.h"
#include "hmi/NUxGenerator.h"
#include "hmi/NUxString.h"
#include "hmi/ParamToHmiBroker.h"
#include "machine/NCounterTable.h"
#include "machine/NCounters.h"
#include "machine/NMachine.h"
#include "pages/PageCounters_Language.h"
#include "params/NUIButtonParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "utils/NLog.h"

#include <algorithm>
#include <cstdio>

// The page's labels are shown as they stand; the table headers come translated
// from the counter store.
void PageCounters_Language::DefineText() {}

namespace {

constexpr const char* LIST_LABEL = "Counters";

// Only a cell marked editable takes the operator's value; every other count is shown.
NUxInput CellInput(const NCounterCell& cell)
{
    return cell.mEnabled ? NUxInput::Offered() : NUxInput::OutputOnly();
}

// The store stays owned by the machine; the page keeps this plain pointer, so the store has to
// outlive the page.
NCounters* CountersOf(NMachine* machine)
{
    return machine != nullptr ? machine->mCounters.get() : nullptr;
}

// Used for headers and plain text, and as the blank filler for short rows, missing parameters and
// unknown cell types, so that a row keeps its column count whatever a cell holds.
UxDataString TextCell(const std::string& text)
{
    UxDataString cell;
    cell.__set_currentValue(NUxField::String(text));
    cell.__set_label(NUxField::String(""));
    cell.__set_readonly(NUxField::Bool(true));
    cell.__set_disable(NUxField::Bool(true));
    cell.__set_visible(NUxField::Bool(true));
    return cell;
}

// A whole decimal number of at most nine digits, nothing else.
bool ParseIndex(const std::string& text, int& index)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), digit)) {
        return false;
    }
    index = std::stoi(text);
    return true;
}

} // namespace

PageCounters::PageCounters(NMachine* machine) : PageCounters(CountersOf(machine)) {}

// The store may be null: CreatePage then adds no groups, and FindTarget refuses material commands.
PageCounters::PageCounters(NCounters* counters)
    : NWLanguage(CycleText::ClassOf<PageCounters_Language>()), mCounters(counters)
{
    CreatePage();
}

PageCounters::~PageCounters()
{
    // Members are destroyed in reverse order of declaration, so mResets and mLock go before
    // command. Without this line the command would still hold a pointer to the page while they are
    // going.
    command.RemoveObserver(this);
}

void PageCounters::CreatePage()
{
    __set_id(PAGE_ID);
    UxPageDataTree tree;
    tree.__set_selectedItemUid(NUxField::String("", std::string(CELL_PREFIX) + "selectedItemUid"));

    UxDataTreeListItem item;
    item.__set_itemUid(LIST_LABEL);
    item.__set_itemIndex(1);
    item.__set_itemLabel(NUxField::String(LIST_LABEL));
    item.__set_itemVisible(NUxField::Bool(true));
    item.__set_itemEnabled(NUxField::Bool(true));
    item.__set_selectedTabUid(NUxField::String(""));

    UxDataTreeTab tab;
    tab.__set_tabUid(CELL_PREFIX);
    tab.__set_tabIndex(1);
    tab.__set_tabLabel(NUxField::String(LIST_LABEL));
    tab.__set_tabVisible(NUxField::Bool(true));
    tab.__set_tabEnabled(NUxField::Bool(true));

    // The Reset buttons copy the command's value URI, so the command comes first.
    command.Init("", "Command");
    // AddCountersForTab reads this widget through CommandValue, so it has to exist before the
    // first table is added.
    commandWidget = std::make_unique<NUxString>(&command, COMMAND_PREFIX, NUxInput::Offered());
    command.AddObserver(this);

    if (mCounters != nullptr) {
        AddCountersForTab(&tab, mCounters->GetMachineCounterTable(), CELL_PREFIX, MACHINE_GROUP, 1);
        AddCountersForTab(&tab, mCounters->GetTraceCounterTable(), CELL_PREFIX, TRACE_GROUP, 2);
    }
    // The braces copy the tab, and the next line copies the item. Groups added to the local tab
    // after this point would not reach the page.
    item.__set_tabs({tab});
    tree.__set_listItems({item});
    __set_pageDataTree(tree);
}

void PageCounters::AddCountersForTab(UxDataTreeTab* tab, NCounterTable* table, std::string prefix, std::string name,
                                     int index)
{
    if (tab == nullptr || table == nullptr) {
        return;
    }
    UxWidgetGroup group;
    group.__set_groupUid(prefix + name);
    group.__set_groupLabel(NUxField::String(name));
    group.__set_groupVisible(NUxField::Bool(true));
    group.__set_groupEnabled(NUxField::Bool(true));

    UxDataTable data;
    data.__set_formatFirstColumn(NUxField::Bool(true));
    data.__set_hasHeaderRow(NUxField::Bool(true));
    data.__set_hasResultRow(NUxField::Bool(false));
    data.__set_visible(NUxField::Bool(true));

    size_t columns = 0;
    // The widest row sets the column count, and shorter rows are filled with blank cells. With
    // rows of 3 and 5 cells, columns is 5 and the first row gets two blanks.
    for (const NCounterTableRow& row : table->mRows) {
        columns = std::max(columns, row.mCells.size());
    }
    const std::string commandUri = CommandValue().value_URI;
    for (size_t r = 0; r < table->mRows.size(); ++r) {
        const std::vector<NCounterCell>& cells = table->mRows[r].mCells;
        tableRow row;
        for (size_t c = 0; c < columns; ++c) {
            tableCell out;
            if (c >= cells.size()) {
                out.__set_stringValue(TextCell(""));
                row.cells.push_back(out);
                continue;
            }
            const NCounterCell& cell = cells[c];
            const std::string cellPrefix = prefix + name + "_" + std::to_string(cell.mId);
            switch (cell.mType) {
            case NCounterCell::HEADER:
            case NCounterCell::TEXT:
                out.__set_stringValue(TextCell(cell.mText));
                break;
            case NCounterCell::INT_VALUE:
                if (cell.mIntParam == nullptr) {
                    out.__set_stringValue(TextCell(""));
                    break;
                }
                // This changes the counter's own parameter, not just the record, and is done first
                // so that the conversion below sees the cell's current state.
                cell.mIntParam->SetEnabled(cell.mEnabled);
                out.__set_intValue(NUxGenerator::ConvertInteger(cell.mIntParam, cellPrefix, CellInput(cell)).Record());
                // Only the record in this table cell loses its label; the parameter keeps its own.
                out.intValue.__set_label(NUxField::String(""));
                break;
            case NCounterCell::DOUBLE_VALUE:
                if (cell.mDoubleParam == nullptr) {
                    out.__set_stringValue(TextCell(""));
                    break;
                }
                cell.mDoubleParam->SetEnabled(cell.mEnabled);
                out.__set_doubleValue(
                    NUxGenerator::ConvertDouble(cell.mDoubleParam, cellPrefix, CellInput(cell)).Record());
                out.doubleValue.__set_label(NUxField::String(""));
                break;
            case NCounterCell::RESET_BUTTON: {
                // A button of its own, named by its position, so that its disable
                // state travels at its own URI, as every button that needs a level.
                auto button = std::make_unique<NUIButtonParam>();
                const std::string position = std::to_string(r) + "_" + std::to_string(c);
                button->mName = "Reset_" + position;
                button->SetUILabel("Reset");
                // FindTarget takes this text apart again, so both ends must agree on its form. Row
                // 3, column 4 of the machine table gives "RESET_COUNTER_machine_3_4".
                button->SetActionValue(std::string(RESET_PREFIX) + name + "_" + position);
                // Before the binding: the binding shows the button disabled below this level.
                button->mAccessLevel = RESET_LEVEL;
                auto widget = std::make_unique<NUxCommand>(button.get(), prefix + name, nullptr);
                UxCommand reset = widget->Record();
                // Every Reset button writes to the one page command, and the action text tells
                // them apart. The disable address stays the button's own, which is what Refuse
                // publishes to.
                reset.__set_value_URI(commandUri);
                out.__set_command(reset);
                // The parameters are remembered by pointer under the published row and column.
                // They are not owned here, so they must live as long as the page can receive
                // commands.
                mResets[Position(name, static_cast<int>(r), static_cast<int>(c))] =
                    ResetTarget{cell.mIntParam, cell.mDoubleParam, button.get(), reset.disable.value_URI};
                // The target above and the widget hold raw pointers to the button. Moving the
                // unique_ptr into the vector, or the vector growing later, leaves the button
                // itself in place. The widgets are declared after the buttons in the class and so
                // are destroyed before them.
                mResetButtons.push_back(std::move(button));
                mResetWidgets.push_back(std::move(widget));
                break;
            }
            default:
                out.__set_stringValue(TextCell(""));
                break;
            }
            row.cells.push_back(out);
        }
        data.rows.push_back(row);
    }

    UxWidget widget;
    widget.__set_index(1);
    widget.__set_tableWidget(data);
    group.__set_widgets({widget});
    // Counts from 1 in order of adding: the first group on an empty tab gets 1, the next 2. A
    // table that was null takes no number.
    group.__set_groupIndex(static_cast<int16_t>(tab->groups.size() + 1));
    group.__set_col(index == 1 ? widgetGroupUseCol::FIRST_COL : widgetGroupUseCol::SECOND_COL);
    tab->groups.push_back(group);
}

void PageCounters::UpdateObserver(NObservable* source, void*)
{
    if (source != &command) {
        return;
    }
    // The value is copied before the lock is taken, and the empty text left by the clearing below
    // ends here without touching the lock.
    const std::string value = command.GetValue();
    if (value.empty()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(mLock);
        Handle(value);
    }
    // Notifies this page again, with the empty text, which returns above.
    command.SetValue("");
}

// Runs with mLock held by UpdateObserver. The level is checked before the text is parsed, so a
// user below RESET_LEVEL gets the same refusal whether or not the text names a button.
void PageCounters::Handle(const std::string& value)
{
    // The text comes from outside the page, so the log gets this converted form, while the lookup
    // uses the text as received.
    const std::string shown = NLog::GetCStyleSafeString(value);
    const int level = NUserManagement::GetInstance()->GetCurrentLevel();
    if (!NUserManagement::GetInstance()->IsLevelAllowed(RESET_LEVEL)) {
        Refuse(value);
        return;
    }
    ResetTarget target;
    std::string group;
    if (!FindTarget(value, target, group)) {
        NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_2, "Counter command %s names no Reset button; ignored",
                  shown.c_str());
        return;
    }
    // A cell is expected to carry one kind of parameter; if both were set, only the integer one
    // would be zeroed.
    if (target.mInt != nullptr) {
        target.mInt->SetValue(0);
    } else if (target.mDouble != nullptr) {
        target.mDouble->SetValue(0.0);
    }
    NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Counter reset %s at user level %d", shown.c_str(), level);
}

// Compares the whole command text with each button's action text, so only the button that sends
// exactly this command is answered. A material command matches none, since mResets holds no
// material buttons; it is just logged.
void PageCounters::Refuse(const std::string& value)
{
    NLog::Log(&mLog, NLog::LOG_UI, NLog::LOG_LEVEL_1, "Counter command %s refused: it needs user level %d, the level is %d",
              NLog::GetCStyleSafeString(value).c_str(), RESET_LEVEL, NUserManagement::GetInstance()->GetCurrentLevel());
    // A screen that still offered the button learns that it is not offered.
    const auto broker = ParamToHmiBroker::GetInstance();
    for (const auto& entry : mResets) {
        const ResetTarget& target = entry.second;
        if (broker && target.mButton != nullptr && target.mButton->GetActionValue() == value) {
            broker->PublishEvent(target.mDisableUri, NUxField::Text(NUxField::IsDisabled(*target.mButton)));
        }
    }
}

// For "RESET_COUNTER_machine_3_4" and the word "machine", at is 14 and start is 14 + 7 + 1 = 22.
// The rest is "3_4", which gives row 3 and column 4. A further part, as in "3_4_5", leaves "4_5"
// as the column and is refused. The row may already be written when the column fails, so use both
// only after true.
bool PageCounters::ParsePosition(const std::string& value, const std::string& word, int& row, int& column)
{
    // The word, one separating character, then row "_" column.
    const size_t at = value.find(word);
    // Keeps start within the text, because substr throws when its start lies past the end. A start
    // equal to the size is allowed and gives an empty rest, which fails at the missing underscore.
    if (at == std::string::npos || at + word.size() + 1 > value.size()) {
        return false;
    }
    const size_t start = at + word.size() + 1;
    const std::string rest = value.substr(start);
    const size_t split = rest.find('_');
    if (split == std::string::npos) {
        return false;
    }
    return ParseIndex(rest.substr(0, split), row) && ParseIndex(rest.substr(split + 1), column);
}

// Returns true only with target filled in. The group may be set even when the result is false, so
// it tells nothing about success.
bool PageCounters::FindTarget(const std::string& value, ResetTarget& target, std::string& group)
{
    int row = 0;
    int column = 0;
    if (value.find(MATERIAL_GROUP) != std::string::npos) {
        group = MATERIAL_GROUP;
        if (!ParsePosition(value, group, row, column) || mCounters == nullptr) {
            return false;
        }
        std::printf("Looking for material cell %d %d\n", column, row);
        // Not shown here: the position can only mean the material table as it is.
        const NCounterTable* table = mCounters->GetMaterialCounterTable();
        // ParseIndex lets only digits through, so neither number is negative and the casts keep
        // their values. The row is tested first because the column test reads that row.
        if (static_cast<size_t>(row) >= table->mRows.size() ||
            static_cast<size_t>(column) >= table->mRows[static_cast<size_t>(row)].mCells.size()) {
            return false;
        }
        const NCounterCell& cell = table->mRows[static_cast<size_t>(row)].mCells[static_cast<size_t>(column)];
        // The position comes from the command text, so the cell is checked to be a Reset button
        // before its parameters are used.
        if (cell.mType != NCounterCell::RESET_BUTTON) {
            return false;
        }
        target = ResetTarget{cell.mIntParam, cell.mDoubleParam, nullptr, ""};
        return true;
    }
    for (const char* word : {MACHINE_GROUP, TRACE_GROUP}) {
        if (value.find(word) == std::string::npos) {
            continue;
        }
        group = word;
        if (!ParsePosition(value, group, row, column)) {
            return false;
        }
        // Looked up by the position given at publishing, with no reading of the table. A position
        // that had no Reset button is not in the map and is refused.
        const auto found = mResets.find(Position(group, row, column));
        if (found == mResets.end()) {
            return false;
        }
        target = found->second;
        return true;
    }
    return false;
}

UxString PageCounters::CommandValue() const
{
    return commandWidget->Record().currentValue;
}
