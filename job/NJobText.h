#pragma once

#include "utils/NWClassID.h"

namespace NJob {

// The identity of a job class's text table, with the table's English texts defined in
// the text store before the first lookup. Job objects are built by the hundred (one per
// outline point), so the table is loaded once per run, not once per object.
template <typename Table>
class NJobText {
public:
    static const NUtils::NWClassID& ClassID()
    {
        static const NUtils::NWClassID id = [] {
            Table table;
            table.LoadText();
            return table.GetClassID();
        }();
        return id;
    }
};

} // namespace NJob
