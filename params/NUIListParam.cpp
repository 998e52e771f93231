#include "params/NUIListParam.h"

NUIListParam& NUIListParam::operator=(const NUIListParam& other)
{
    NListParam::operator=(other);
    GoToID(other.GetId(), ITEM_SELECTED);
    mVisible = other.mVisible;
    AnnounceChange();
    return *this;
}
