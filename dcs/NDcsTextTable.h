#pragma once

#include "utils/NWClassID.h"

// The identity of a DCS class's text table, its English texts defined in the text
// store the first time any object of the class asks for it.
template <typename Table> const NUtils::NWClassID& NDcsTextTable()
{
    static const NUtils::NWClassID id = [] {
        Table table;
        table.LoadText();
        return table.GetClassID();
    }();
    return id;
}
