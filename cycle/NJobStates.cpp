/*
 * Enters two makers in the catalog under fixed names; each call makes a new state that the caller
 * owns. The string is a path for RECALL_JOB and a job id for DOWNLOAD_JOB; both ignore the flag.
 */
#include "cycle/NJobStates.h"

#include "cycle/DOWNLOAD_JOB.h"
#include "cycle/NTracerStateCatalog.h"
#include "cycle/RECALL_JOB.h"

void NJobStates::Register(NTracerStateCatalog& catalog)
{
    using namespace NTracerCycleStates;
    catalog.Register("RECALL_JOB", [](NTracerCycleStatus* status, NCycleMachine* machine, const std::string& path,
                                      bool) { return std::make_unique<RECALL_JOB>(status, machine, path); });
    catalog.Register("DOWNLOAD_JOB", [](NTracerCycleStatus* status, NCycleMachine* machine, const std::string& jobId,
                                        bool) { return std::make_unique<DOWNLOAD_JOB>(status, machine, jobId); });
}
