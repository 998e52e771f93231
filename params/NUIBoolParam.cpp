/*
 * Assignment copies value state before UI attributes, then calls FinishAssignment.
 */
#include "params/NUIBoolParam.h"

NUIBoolParam& NUIBoolParam::operator=(const NUIBoolParam& other)
{
    CopyValueState(other);
    CopyAttributesFrom(other);
    FinishAssignment();
    return *this;
}
