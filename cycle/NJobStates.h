#pragma once

class NTracerCycleHostInstance;
class NTracerStateCatalog;

// The states that take jobs out of and into the cycle, as the production states reach
// them through the catalog: STORE, RECALL_JOB and DOWNLOAD_JOB.
class NJobStates {
public:
    // hostInstance: whom STORE asks for device links; null for the program's one.
    static void Register(NTracerStateCatalog& catalog, NTracerCycleHostInstance* hostInstance = nullptr);
};
