/*
 * Builds the diagnostics page as a data tree with one item for each visible machine part, holding
 * its status, its commands and, for an axis, a movement tab. The tree is filled once, from the
 * constructor through Build and CreateTabsForPart. Values are output only; a button writes its
 * command text to the shared COMMAND_URI, and the page does not run commands itself. Each command
 * text is registered with the input broker under COMMAND_LEVEL, and the page owns the guards and
 * button bindings this needs.
 */
#include "pages/PageDiagnostics.h"

#include "hmi/HmiToParamBroker.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxGenerator.h"
#include "machine/NMachine.h"
#include "machine/NMachineParts.h"
#include "pages/PageDiagnostics_Language.h"
#include "pages/PageTreeRecords.h"
#include "params/NParam.h"
#include "params/NUIParam.h"
#include "tracer/NAxisPart.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "tracer/NPartStatus.h"
#include "tracer/TracerText.h"
#include "utils/NWTranslator.h"

#include <algorithm>

namespace {

using R = PageTreeRecords;

std::string Translated(const NUtils::NWStringID& id)
{
    // The language is the one in force at the time of the call, so labels built from this text
    // keep it until they are built again.
    return NUtils::NWTranslator::GetTranslator()->GetText(id, NUtils::NWTranslator::GetCurrentLanguage()).ToString();
}

} // namespace

PageDiagnostics::PageDiagnostics(NMachine* machine) : PageDiagnostics(machine->mMachineParts.get()) {}

// The parts object must not be null: Build reads it straight away, and the page keeps the pointer
// without owning it.
PageDiagnostics::PageDiagnostics(NMachineParts* parts)
    : UxPage(), NUtils::NWLanguage(TracerText::ClassOf<PageDiagnostics_Language>()), mParts(parts)
{
    Build();
}

PageDiagnostics::~PageDiagnostics() = default;

void PageDiagnostics::Build()
{
    __set_id(ID);
    __set_pageDataTree(UxPageDataTree());
    const std::vector<NPart*> parts = mParts->GetParts();
    for (NPart* part : parts) {
        // Visibility is read once, while the tree is built.
        if (!part->mVisible.GetValue()) {
            continue;
        }
        pageDataTree.listItems.emplace_back();
        UxDataTreeListItem& item = pageDataTree.listItems.back();
        item.__set_selectedTabUid(UxString());
        // Taken after the item was added and without the hidden parts, so numbering starts at 1
        // and has no gaps: of three parts with the second hidden, the others get 1 and 2.
        const size_t count = pageDataTree.listItems.size();
        // A provisional id; CreateTabsForPart replaces it with the part's title.
        item.__set_itemUid(std::to_string(count));
        item.__set_itemIndex(static_cast<int16_t>(count));
        CreateTabsForPart(part, &item);
    }
    pageDataTree.__set_selectedItemUid(UxString());
    // The cycle's diagnostics state also takes these two from the global command:
    // the machine set-up, and the part command stored last.
    GuardCommandKey("MachineSetup");
    GuardCommandKey("ExecutePartCommand");
}

std::string PageDiagnostics::CommandValue(NPartCommand* command, const std::string& prefix)
{
    // Only the key is cleaned, and the prefix goes in as it is. The prefix "Axis_" and the key
    // "Move: Home" give "Axis_Move__Home", as the colon and the space each become an underscore.
    std::string key = command->GetTextId().GetKey();
    std::replace(key.begin(), key.end(), ' ', '_');
    std::replace(key.begin(), key.end(), ':', '_');
    return prefix + key;
}

NUIButtonParam* PageDiagnostics::GuardCommandKey(const std::string& key)
{
    auto guard = std::make_unique<NUIButtonParam>();
    guard->mName = key;
    guard->SetActionValue(key);
    guard->mAccessLevel = COMMAND_LEVEL;
    HmiToParamBroker::GetInstance()->GuardCommand(COMMAND_URI, guard.get());
    // The broker was given the raw pointer, so the page keeps the guard alive. A growing vector
    // moves only the unique_ptr, so the guard's address stays valid.
    mGuards.push_back(std::move(guard));
    return mGuards.back().get();
}

UxWidget PageDiagnostics::ConvertCommandToWidget(NPartCommand* command, std::string prefix)
{
    UxWidget widget;
    UxCommand button;
    button.__set_label(R::Text(Translated(command->GetTextId())));
    button.__set_commandType(UxCommandType::SET_VALUE);
    // The same text serves as the value the button writes and as the guard's key, so the two must
    // come from this one result.
    const std::string value = CommandValue(command, prefix);
    button.__set_valueData(R::Text(value));
    button.__set_value_URI(COMMAND_URI);
    // The guard's binding shows it disabled below the command level; a press still
    // writes into the global command, which the cycle interface watches.
    UxDataString globalCommand;
    globalCommand.currentValue.__set_value_URI(COMMAND_URI);
    mButtonBindings.push_back(std::make_unique<NUxCommand>(GuardCommandKey(value), BUTTON_PREFIX, &globalCommand));
    // The button takes its disabled flag from the binding just made, so the binding has to exist
    // first.
    button.__set_disable(mButtonBindings.back()->Record().disable);
    widget.__set_actionWidget(button);
    return widget;
}

void PageDiagnostics::CreateTabsForPart(NPart* part, UxDataTreeListItem* item)
{
    const std::string key = part->GetTitle().ToString();
    const std::string name = part->GetTranslatedName();
    item->__set_itemEnabled(R::Flag(true));
    item->__set_itemVisible(R::Flag(true));
    item->__set_itemLabel(R::Text(name));
    item->__set_itemUid(key);

    // The part is treated as an axis if its title equals that of one of the named parts and the
    // cast succeeds. If none fits, the carriage is compared last; a null result means no movement
    // tab.
    NAxisPart* axis = nullptr;
    const std::pair<const char*, const char*> axes[] = {{"Axis", "NO_AXIS"}, {"Bevel", "NO_BEVEL"}, {"Size", "NO_SIZE"}};
    for (const auto& [uid, error] : axes) {
        NPart* candidate = mParts->GetPart(uid, error);
        if (axis == nullptr && candidate->GetTitle().ToString() == key) {
            axis = dynamic_cast<NAxisPart*>(candidate);
        }
    }
    NAxisPart* carriage = mParts->GetCarraige();
    if (axis == nullptr && carriage->GetTitle().ToString() == key) {
        axis = carriage;
    }

    const std::string commandPrefix = key + "_";
    if (axis != nullptr) {
        // Tab numbers follow from the tabs already present: an axis gets Movement 1, Status 2 and
        // Commands 3, while another part gets Status 1 and Commands 2.
        UxDataTreeTab tab = R::Tab(key + "_Movement", "Movement", item->tabs.size() + 1);
        UxWidgetGroup position = R::Group("Position", widgetGroupUseCol::FIRST_COL);
        UxWidgetGroup action = R::Group("Action", widgetGroupUseCol::SECOND_COL);
        R::Add(position,
               NUxGenerator::ConvertParamToWidget(&axis->mActualPosition, POSITION_PREFIX + name,
                                                  NUxInput::OutputOnly()),
               1);
        // Positions come from the group's current size, so a missing button leaves no gap: with
        // only minus and stop present, they get 1 and 2.
        if (axis->mIncMinus != nullptr) {
            R::Add(action, ConvertCommandToWidget(axis->mIncMinus, commandPrefix), action.widgets.size() + 1);
            if (axis->mIncPlus != nullptr) {
                R::Add(action, ConvertCommandToWidget(axis->mIncPlus, commandPrefix), action.widgets.size() + 1);
            }
        }
        if (axis->mStop != nullptr) {
            R::Add(action, ConvertCommandToWidget(axis->mStop, commandPrefix), action.widgets.size() + 1);
        }
        // push_back copies the group, so its widgets must be complete by now; later additions to
        // the local variable would not reach the tab.
        tab.groups.push_back(position);
        tab.groups.push_back(action);
        item->tabs.push_back(tab);
    }

    {
        UxDataTreeTab tab = R::Tab(key + "_Status", "Status", item->tabs.size() + 1);
        UxWidgetGroup status = R::Group("Status", widgetGroupUseCol::FIRST_COL);
        const auto& statuses = part->GetStatuses();
        for (size_t at = 0; at < statuses.size(); ++at) {
            NParam* param = statuses[at]->mParam;
            // A status without a parameter is skipped but still uses up its index, so the others
            // keep their place from the part's list.
            if (param == nullptr) {
                continue;
            }
            const std::string text = Translated(statuses[at]->mLabel);
            if (param->GetType() >= 6 && param->GetType() <= 11) {
                if (NUIParam* ui = NUIParam::FromParam(param)) {
                    // The label is set on the parameter itself and before the conversion below,
                    // which works from that parameter.
                    ui->SetUILabel(text);
                }
            }
            // A part's status is measured, never set from the screen.
            R::Add(status,
                   NUxGenerator::ConvertParamToWidget(
                       param, STATUS_PREFIX + key + "_" + statuses[at]->mLabel.ToString(), NUxInput::OutputOnly()),
                   at);
        }
        tab.groups.push_back(status);
        item->tabs.push_back(tab);
    }

    {
        UxDataTreeTab tab = R::Tab(key + "_Commands", "Commands", item->tabs.size() + 1);
        UxWidgetGroup first = R::Group("Command", widgetGroupUseCol::FIRST_COL);
        UxWidgetGroup second = R::Group("Command", widgetGroupUseCol::SECOND_COL);
        const auto& commands = part->GetCommands();
        for (size_t at = 0; at < commands.size(); ++at) {
            UxWidget widget = ConvertCommandToWidget(commands[at], commandPrefix);
            // The first five commands fill the first column and the rest start again at 0 in the
            // second. With seven commands, numbers 5 and 6 become 0 and 1 there.
            if (at < 5) {
                R::Add(first, widget, at);
            } else {
                R::Add(second, widget, at - 5);
            }
        }
        tab.groups.push_back(first);
        // With five commands or fewer the second column would be empty, so it is left out; the
        // first is added even without commands.
        if (commands.size() > 5) {
            tab.groups.push_back(second);
        }
        item->tabs.push_back(tab);
    }
}
