#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <string>

namespace NTracerCycleStates {

// Loads a stored job file into the tray and hands it to FINALIZE, as if it had just
// been traced. Only job files of the job folders are opened; a file that is not there
// any more is told to the operator and the cycle returns to READY.
class RECALL_JOB : public NTracerCycleState, public NUtils::NWLanguage {
public:
    static constexpr const char* LOCAL_JOB_FOLDER = "jobs";

    RECALL_JOB(NTracerCycleStatus* status, NCycleMachine* machine, std::string path);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NCycleState> HandleError(std::string text) override;

    const std::string& GetPath() const { return mPath; }
    // A path the state opens: a job file directly in "savedJobs" or "jobs".
    static bool IsRecallablePath(const std::string& path);

private:
    void Refuse(const char* key);

    const std::string mPath;
    bool mLoaded = false;
};

} // namespace NTracerCycleStates
