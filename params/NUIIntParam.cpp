/*
 * Assignment takes value state, then UI attributes, then calls FinishAssignment.
 */
#include "params/NUIIntParam.h"

NUIIntParam& NUIIntParam::operator=(const NUIIntParam& other)
{
    CopyValueState(other);
    CopyAttributesFrom(other);
    FinishAssignment();
    return *this;
}
