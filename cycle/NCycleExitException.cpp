/*
 * Builds the exception that asks the cycle to end, either with a text of its own, found by string
 * id under one shared class id, or with the content of another exception.
 */
#include "cycle/NCycleExitException.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleExitException_Language.h"

namespace {

const NUtils::NWClassID& ExitClass()
{
    return CycleText::ClassOf<NCycleExitException_Language>();
}

} // namespace

NCycleExitException::NCycleExitException()
    : NWLanguage(ExitClass()), NWException(NUtils::NWStringID(&ExitClass(), "CYCLE_EXIT_EXCEPTION"))
{
}

NCycleExitException::NCycleExitException(const NUtils::NWException& reason)
    : NWLanguage(ExitClass()), NWException(reason)
{
}

NCycleExitException NCycleExitException::NoMessageObserver()
{
    // Goes through the reason constructor, because the default one is tied to
    // CYCLE_EXIT_EXCEPTION.
    return NCycleExitException(NUtils::NWException(NUtils::NWStringID(&ExitClass(), "NO_MESSAGE_OBSERVER")));
}
