/*
 * Ties a command to one axis: the label and both error ids come from the text table of the axis's
 * class, and the error variables are read from the axis on each call.
 */
#include "tracer/NAxisCommand.h"

#include "tracer/NAxisPart.h"

// The definition is copied with its bare pointers, so the strings must outlive the command, as
// literals do.
NAxisCommand::NAxisCommand(NAxisPart* axis, std::string partClass, const Definition& definition)
    : NPartCommand(NUtils::NWStringID(&axis->GetClassID(), definition.mTextKey), axis->GetUID()),
      mAxis(axis),
      mPartClass(std::move(partClass)),
      mDefinition(definition)
{
}

NUtils::NWStringVar NAxisCommand::GetErrorStringVar() const
{
    return mAxis->GetErrorStringVar();
}

NUtils::NWStringID NAxisCommand::GetDoError()
{
    return NUtils::NWStringID(&mAxis->GetClassID(), mDefinition.mDoError);
}

NUtils::NWStringID NAxisCommand::GetTimeoutError()
{
    return NUtils::NWStringID(&mAxis->GetClassID(), mDefinition.mTimeoutError);
}
