#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <string>

namespace NTracerCycleStates {

// The state kept for a job asked of a laboratory host by its identifier. No exchange
// is made: it keeps the identifier and returns to READY. Its text table holds the
// texts of the answers a host can give.
class DOWNLOAD_JOB : public NTracerCycleState, public NUtils::NWLanguage {
public:
    DOWNLOAD_JOB(NTracerCycleStatus* status, NCycleMachine* machine, std::string jobId);

    void ExecuteState() override {}
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NCycleState> HandleError(std::string text) override;

    const std::string& GetJobId() const { return mJobId; }

private:
    const std::string mJobId;
};

} // namespace NTracerCycleStates
