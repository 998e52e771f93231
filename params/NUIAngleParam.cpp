/*
 * Assignment copies the value state, then the UI attributes, and finishes with FinishAssignment;
 * initialisation reuses the name as label.
 */
#include "params/NUIAngleParam.h"

NUIAngleParam& NUIAngleParam::operator=(const NUIAngleParam& other)
{
    CopyValueState(other);
    CopyAttributesFrom(other);
    FinishAssignment();
    return *this;
}

void NUIAngleParam::InitAngle(const NAngle& defaultValue, const NAngle& min, const NAngle& max, std::string name)
{
    NAngleParam::InitAngle(defaultValue, min, max, name);
    SetUILabel(name);
}
