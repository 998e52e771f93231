/*
 * Builds the records of a data tree from small parts: tabs and groups take their labels from Text
 * and their flags from Flag. Each record is returned by value and nothing is kept between calls.
 */
#include "pages/PageTreeRecords.h"

UxBool PageTreeRecords::Flag(bool value)
{
    UxBool flag;
    flag.__set_value(value);
    return flag;
}

UxString PageTreeRecords::Text(const std::string& value)
{
    UxString text;
    text.__set_value(value);
    return text;
}

UxString PageTreeRecords::Bound(const std::string& value, const std::string& uri)
{
    UxString text = Text(value);
    text.__set_value_URI(uri);
    return text;
}

UxDataTreeTab PageTreeRecords::Tab(const std::string& uid, const std::string& label, size_t index)
{
    UxDataTreeTab tab;
    tab.__set_tabUid(uid);
    tab.__set_tabLabel(Text(label));
    // Narrowed to 16 bits, so an index must not exceed 32767.
    tab.__set_tabIndex(static_cast<int16_t>(index));
    tab.__set_tabEnabled(Flag(true));
    tab.__set_tabVisible(Flag(true));
    return tab;
}

UxWidgetGroup PageTreeRecords::Group(const std::string& label, widgetGroupUseCol::type column)
{
    UxWidgetGroup group;
    // The label doubles as uid, so two groups with the same label also share their uid.
    group.__set_groupUid(label);
    group.__set_groupLabel(Text(label));
    group.__set_groupEnabled(Flag(true));
    group.__set_groupVisible(Flag(true));
    group.__set_col(column);
    return group;
}

UxWidgetGroup PageTreeRecords::Group(const std::string& label, widgetGroupUseCol::type column, size_t index)
{
    UxWidgetGroup group = Group(label, column);
    group.__set_groupIndex(static_cast<int16_t>(index));
    return group;
}

// Works on its own copy of the widget. The index is not taken from the group's size, so the caller
// keeps the numbering.
void PageTreeRecords::Add(UxWidgetGroup& group, UxWidget widget, size_t index)
{
    widget.__set_index(static_cast<int16_t>(index));
    group.widgets.push_back(widget);
}
