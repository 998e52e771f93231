#pragma once

#include "machine/NCounterCell.h"
#include "machine/NCounterTableRowColor.h"

#include <vector>

// One row of a counter table: its cells left to right and its colour.
class NCounterTableRow {
public:
    NCounterTableRow() = default;
    virtual ~NCounterTableRow() = default;
    NCounterTableRow(const NCounterTableRow&) = default;
    NCounterTableRow& operator=(const NCounterTableRow&) = default;

    std::vector<NCounterCell> mCells;
    NCounterTableRowColor mColor;
};
