#pragma once

#include "machine/NCounterTableRow.h"

#include <map>
#include <vector>

// The model of one counter table: rows top to bottom (row 0 the header) and the
// column widths as fractions of the table's width.
class NCounterTable {
public:
    NCounterTable() = default;
    virtual ~NCounterTable() = default;
    NCounterTable(const NCounterTable&) = delete;
    NCounterTable& operator=(const NCounterTable&) = delete;

    // A new last row without cells; the pointer holds until the next row is added.
    NCounterTableRow* AddRow()
    {
        mRows.emplace_back();
        return &mRows.back();
    }
    void SetColumSize(unsigned column, double width) { mColumnWidths[static_cast<int>(column)] = width; }

    std::vector<NCounterTableRow> mRows;
    std::map<int, double> mColumnWidths;
};
