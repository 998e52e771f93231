#pragma once

#include <atomic>
#include <string>

class NUIDoubleParam;
class NUIIntParam;

// One cell of a counter table: a text, or a live integer or decimal value that a
// widget built from the cell shows (and edits when enabled), or a reset button
// that sets its integer parameter to 0. Every cell made in a run has its own id; a
// copy keeps it.
class NCounterCell {
public:
    enum COUNTER_CELL_TYPE {
        HEADER = 1,
        TEXT = 2,
        INT_VALUE = 3,
        RESET_BUTTON = 4,
        DOUBLE_VALUE = 5,
    };

    NCounterCell(COUNTER_CELL_TYPE type, std::string text, void* owner);
    NCounterCell(COUNTER_CELL_TYPE type, NUIIntParam* param, bool enabled, void* owner);
    NCounterCell(COUNTER_CELL_TYPE type, NUIDoubleParam* param, bool enabled, void* owner);
    virtual ~NCounterCell() = default;
    NCounterCell(const NCounterCell&) = default;
    NCounterCell& operator=(const NCounterCell&) = default;

    // The last id given; ids run 1, 2, 3 ... over the run, across all tables.
    static std::atomic<int> sUidCounter;

    int mId;
    std::string mText;
    NUIIntParam* mIntParam = nullptr;
    NUIDoubleParam* mDoubleParam = nullptr;
    bool mEnabled = false;
    COUNTER_CELL_TYPE mType;
    void* mOwner;

private:
    static std::string TextOf(COUNTER_CELL_TYPE type, std::string text);
};
