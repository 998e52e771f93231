/*
 * Assignment takes value state, then UI attributes, then calls FinishAssignment.
 */
#include "params/NUIDoubleParam.h"

NUIDoubleParam& NUIDoubleParam::operator=(const NUIDoubleParam& other)
{
    CopyValueState(other);
    CopyAttributesFrom(other);
    FinishAssignment();
    return *this;
}
