/*
 * Turns a parameter group into one list item of a data tree, with a tab for the group's own
 * parameters and one for each non-null direct sub-group. AddListItemAndTabForGroup numbers and
 * labels the item, then the two tab builders spread the parameters over two columns and get each
 * widget from Widget. Deeper levels are not followed. The object keeps only its settings and a
 * borrowed command wrapper, so that wrapper must outlive it.
 */
#include "pages/PageParamTree.h"

#include "hmi/NUxGenerator.h"
#include "hmi/NUxString.h"
#include "pages/PageTreeRecords.h"
#include "params/NParam.h"
#include "params/NParamGroup.h"
#include "params/NUIButtonParam.h"

#include <iostream>

namespace {

using R = PageTreeRecords;

constexpr int BUTTON_TYPE = 12;

} // namespace

PageParamTree::PageParamTree(std::string prefix, std::string trace, NUxString* command, ColumnLimit limit,
                             WidgetHook hook, ShownOnly shownOnly)
    : mPrefix(std::move(prefix)), mTrace(std::move(trace)), mCommand(command), mLimit(std::move(limit)),
      mHook(std::move(hook)), mShownOnly(std::move(shownOnly))
{
}

std::string PageParamTree::DisplayName(const NUtils::NParamGroup& group)
{
    return group.GetName() == "root" ? group.mLabel : group.GetName();
}

// The returned pointer refers into tree.listItems, so a later append may move the item and leave
// the pointer dangling; use it before adding the next group.
UxDataTreeListItem* PageParamTree::AddListItemAndTabForGroup(UxPageDataTree& tree, NUtils::NParamGroup* group) const
{
    if (group == nullptr) {
        return nullptr;
    }
    const std::string name = DisplayName(*group);
    tree.listItems.emplace_back();
    UxDataTreeListItem& item = tree.listItems.back();
    // Taken after the append, so numbering starts at 1: the first item gets uid "1" and index 1.
    const size_t count = tree.listItems.size();
    item.__set_selectedTabUid(R::Bound("", mPrefix + "_" + name + "_selectedtabUid"));
    item.__set_itemUid(std::to_string(count));
    item.__set_itemIndex(static_cast<int16_t>(count));
    item.__set_itemLabel(R::Text(name));
    const bool shown = !group->GetParams().empty() || !group->GetGroups().empty();
    item.__set_itemEnabled(R::Flag(shown));
    item.__set_itemVisible(R::Flag(shown));

    std::cout << mTrace << " for : " << name << " with # param " << group->GetParams().size() << std::endl;
    if (!group->GetParams().empty()) {
        AddOwnTab(item, *group, name);
    }
    std::cout << mTrace << " for : " << name << " with # group " << group->GetGroups().size() << std::endl;
    const auto& subs = group->GetGroups();
    for (size_t position = 0; position < subs.size(); ++position) {
        if (subs[position] != nullptr) {
            AddSubGroupTab(item, *group, name, *subs[position], position);
        }
    }
    return &item;
}

UxWidget PageParamTree::Widget(NParam* param, const std::string& prefix, bool buttonsToCommand) const
{
    UxWidget widget;
    // Buttons become commands only in sub-group tabs, as AddOwnTab passes false. If the cast
    // fails, the widget stays without an action, yet the hook still sees it.
    if (buttonsToCommand && param->GetType() == BUTTON_TYPE) {
        auto* button = dynamic_cast<NUIButtonParam*>(param);
        std::cout << "Convert \033[033m" << param->GetName() << "\033[0m To Button Command" << std::endl;
        if (button != nullptr) {
            widget.__set_actionWidget(NUxGenerator::ConvertCommand(button, prefix, mCommand));
        }
    } else {
        const bool shownOnly = mShownOnly && mShownOnly(param);
        widget = NUxGenerator::ConvertParamToWidget(param, prefix,
                                                    shownOnly ? NUxInput::OutputOnly() : NUxInput::Offered());
    }
    if (mHook) {
        mHook(param, widget);
    }
    return widget;
}

void PageParamTree::AddOwnTab(UxDataTreeListItem& item, NUtils::NParamGroup& group, const std::string& name) const
{
    UxDataTreeTab tab = R::Tab(name, name, item.tabs.size() + 1);
    UxWidgetGroup first = R::Group(name, widgetGroupUseCol::FIRST_COL, 0);
    UxWidgetGroup second = R::Group(name, widgetGroupUseCol::SECOND_COL, 1);
    // With prefix "P" and group "G" this gives "P_G_G_G_"; a sub-group "S" gets "P_G_S_G_".
    const std::string prefix = mPrefix + "_" + name + "_" + name + "_" + name + "_";
    const auto& params = group.GetParams();
    for (size_t position = 0; position < params.size(); ++position) {
        if (params[position] == nullptr) {
            continue;
        }
        UxWidgetGroup& column = position < OWN_COLUMN_LIMIT ? first : second;
        // Widgets count from 1 within their column and null parameters leave no gap. Of twelve
        // non-null parameters, positions 0 to 9 fill the first column and 10 and 11 become widgets
        // 1 and 2 of the second.
        R::Add(column, Widget(params[position], prefix, false), column.widgets.size() + 1);
    }
    // push_back copies the column, so it has to be filled before this point.
    tab.groups.push_back(first);
    if (params.size() > OWN_COLUMN_LIMIT) {
        tab.groups.push_back(second);
    }
    item.tabs.push_back(tab);
}

void PageParamTree::AddSubGroupTab(UxDataTreeListItem& item, NUtils::NParamGroup& group, const std::string& name,
                                   NUtils::NParamGroup& sub, size_t position) const
{
    const std::string subName = sub.GetName();
    std::cout << "[ " << subName << " , " << sub.mLabel << " ]" << std::endl;
    UxDataTreeTab tab = R::Tab(subName, subName, item.tabs.size() + 1);
    UxWidgetGroup first = R::Group(subName, widgetGroupUseCol::FIRST_COL, position + 1);
    UxWidgetGroup second = R::Group(subName, widgetGroupUseCol::SECOND_COL, position + 2);
    // Unlike the hook and the shown-only test, the limit is called without a check; an empty
    // function would throw here.
    const size_t limit = mLimit(subName);
    const std::string prefix = mPrefix + "_" + name + "_" + subName + "_" + group.GetName() + "_";
    const auto& params = sub.GetParams();
    for (size_t at = 0; at < params.size(); ++at) {
        if (params[at] == nullptr) {
            continue;
        }
        R::Add(at < limit ? first : second, Widget(params[at], prefix, true), at);
    }
    if (!params.empty()) {
        tab.groups.push_back(first);
    }
    if (params.size() > limit) {
        tab.groups.push_back(second);
    }
    item.tabs.push_back(tab);
}
