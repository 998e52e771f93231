#pragma once

#include "DataEntry_types.h"

#include <cstddef>
#include <string>

// The records the data-tree pages build their trees from, each filled the one way
// every tree page fills it: labels without value URI, enabled and visible flags true.
class PageTreeRecords {
public:
    PageTreeRecords() = delete;

    static UxBool Flag(bool value);
    static UxString Text(const std::string& value);
    static UxString Bound(const std::string& value, const std::string& uri);
    // uid and label are the same text unless given apart.
    static UxDataTreeTab Tab(const std::string& uid, const std::string& label, size_t index);
    static UxWidgetGroup Group(const std::string& label, widgetGroupUseCol::type column, size_t index);
    static UxWidgetGroup Group(const std::string& label, widgetGroupUseCol::type column);
    // Appends the widget with the index given.
    static void Add(UxWidgetGroup& group, UxWidget widget, size_t index);
};
