/*
 * Builds counter cells: each constructor draws an id from the one shared counter and lets TextOf
 * settle the caption.
 */
#include "machine/NCounterCell.h"

std::atomic<int> NCounterCell::sUidCounter{0};

std::string NCounterCell::TextOf(COUNTER_CELL_TYPE type, std::string text)
{
    // A reset button drops the text passed in; value cells pass "" and so stay without one.
    return type == RESET_BUTTON ? std::string("Reset") : text;
}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, std::string text, void* owner)
    : mId(++sUidCounter), mText(TextOf(type, std::move(text))), mType(type), mOwner(owner)
{
}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, NUIIntParam* param, bool enabled, void* owner)
    : mId(++sUidCounter), mText(TextOf(type, "")), mIntParam(param), mEnabled(enabled), mType(type), mOwner(owner)
{
}

NCounterCell::NCounterCell(COUNTER_CELL_TYPE type, NUIDoubleParam* param, bool enabled, void* owner)
    : mId(++sUidCounter), mText(TextOf(type, "")), mDoubleParam(param), mEnabled(enabled), mType(type), mOwner(owner)
{
}
