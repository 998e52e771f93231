/*
 * Enters the makers of three menu states in the catalog. The names must match, letter for letter,
 * those that NTracerCycleState::GetNextScreen passes to the catalog's Make, since nothing but the
 * string links the two.
 */
#include "cycle/NServiceStateMakers.h"

#include "cycle/CALIBRATION_READY.h"
#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/DIAGNOSTICS_READY.h"
#include "cycle/NTracerStateCatalog.h"

void NServiceStateMakers::RegisterIn(NTracerStateCatalog& catalog)
{
    using namespace NTracerCycleStates;
    catalog.Register("CALIBRATION_READY", [](NTracerCycleStatus* status, NCycleMachine* machine, const std::string&,
                                             bool) { return std::make_unique<CALIBRATION_READY>(status, machine); });
    // The one maker here that uses the flag; the other two leave both the string and the flag
    // unnamed.
    catalog.Register("CALIBRATION_VERIFY_READY",
                     [](NTracerCycleStatus* status, NCycleMachine* machine, const std::string&, bool automatic) {
                         return std::make_unique<CALIBRATION_VERIFY_READY>(status, machine, automatic);
                     });
    catalog.Register("DIAGNOSTICS_READY", [](NTracerCycleStatus* status, NCycleMachine* machine, const std::string&,
                                             bool) { return std::make_unique<DIAGNOSTICS_READY>(status, machine); });
}
