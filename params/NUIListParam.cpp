/*
 * Assignment copies the list, selects the other list's current ID, then takes over its visible
 * flag.
 */
#include "params/NUIListParam.h"

NUIListParam& NUIListParam::operator=(const NUIListParam& other)
{
    NListParam::operator=(other);
    GoToID(other.GetId(), ITEM_SELECTED);
    const bool visible = other.IsVisible();
    {
        const auto hold = LockAttributes();
        mVisible = visible;
    }
    AnnounceChange();
    return *this;
}
