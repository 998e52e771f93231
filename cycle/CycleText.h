#pragma once

#include "utils/NWClassID.h"

// The text tables of the cycle and its states.
namespace CycleText {

// The class id of a text table, its English texts defined on first use.
template <typename Table>
const NUtils::NWClassID& ClassOf()
{
    static const NUtils::NWClassID id = [] {
        Table table;
        table.LoadText();
        return table.GetClassID();
    }();
    return id;
}

} // namespace CycleText
