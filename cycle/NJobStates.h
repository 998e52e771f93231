#pragma once

class NTracerStateCatalog;

// The states that bring a job into the cycle, as READY reaches them through the
// catalog: RECALL_JOB and DOWNLOAD_JOB. STORE is made by the states that save.
class NJobStates {
public:
    static void Register(NTracerStateCatalog& catalog);
};
