/*
 * Ties the exception to its text class: the same class ID goes to the language base and into the
 * message's string ID.
 */
#include "tracer/NCycleStopException.h"

#include "tracer/NCycleStopException_Language.h"
#include "tracer/TracerText.h"

void NCycleStopException_Language::DefineText()
{
    SetText("CYCLE_STOP_EXCEPTION", "");
}

namespace {

const NUtils::NWClassID& StopClass()
{
    return TracerText::ClassOf<NCycleStopException_Language>();
}

} // namespace

NCycleStopException::NCycleStopException()
    : NWLanguage(StopClass()), NWException(NUtils::NWStringID(&StopClass(), "CYCLE_STOP_EXCEPTION"))
{
}
