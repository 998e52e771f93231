#pragma once

#include "DataEntry_types.h"

#include <cstddef>
#include <functional>
#include <string>

class NParam;
class NUxString;

namespace NUtils {
class NParamGroup;
}

// The data tree of the pages generated from parameter groups (cycle preferences,
// advanced calibration): one list item per group, a tab for the group's own
// parameters and one per direct sub-group, each tab with two column groups, one
// widget per parameter from the widget generator. The buttons of sub-groups write
// their action value into the page's command string.
class PageParamTree {
public:
    // How many parameters of the named sub-group go to the first column.
    using ColumnLimit = std::function<size_t(const std::string& subGroupName)>;
    // A last word on each widget before it goes into its column.
    using WidgetHook = std::function<void(NParam* param, UxWidget& widget)>;
    // Whether the page only shows the parameter (a count, a state, a hidden value):
    // its widget then takes no input. Without it every value widget is offered.
    using ShownOnly = std::function<bool(const NParam* param)>;

    static constexpr size_t OWN_COLUMN_LIMIT = 10;

    // prefix: the page's URI prefix without the trailing "_"; trace: the word of the
    // page's trace lines ("CreateCyclePreferences"); command: the page's command
    // string wrapper, not owned.
    PageParamTree(std::string prefix, std::string trace, NUxString* command, ColumnLimit limit,
                  WidgetHook hook = nullptr, ShownOnly shownOnly = nullptr);

    // The group's shown name: its own, or its label when it is called "root".
    static std::string DisplayName(const NUtils::NParamGroup& group);

    // Appends the group's item; a null group adds nothing and gives null.
    UxDataTreeListItem* AddListItemAndTabForGroup(UxPageDataTree& tree, NUtils::NParamGroup* group) const;

private:
    void AddOwnTab(UxDataTreeListItem& item, NUtils::NParamGroup& group, const std::string& name) const;
    void AddSubGroupTab(UxDataTreeListItem& item, NUtils::NParamGroup& group, const std::string& name,
                        NUtils::NParamGroup& sub, size_t position) const;
    UxWidget Widget(NParam* param, const std::string& prefix, bool buttonsToCommand) const;

    std::string mPrefix;
    std::string mTrace;
    NUxString* mCommand;
    ColumnLimit mLimit;
    WidgetHook mHook;
    ShownOnly mShownOnly;
};
