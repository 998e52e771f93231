#pragma once

#include "utils/NWClassID.h"

// The text tables of the worker, the parts and the trace options.
namespace TracerText {

// The class id of a text table, its English texts defined on first use.
template <typename Table>
const NUtils::NWClassID& ClassOf()
{
    static const Table table = [] {
        Table loaded;
        loaded.LoadText();
        return loaded;
    }();
    return table.GetClassID();
}

} // namespace TracerText
