#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <string>

class NDcsConnection;
class NDcsOptions;
class NDcsPacket;
class NTracerCycleHostInstance;

namespace NUtils {
class NWException;
}

namespace NTracerCycleStates {

// Finishes a job: makes sure it has a number and a DBL, writes it as a DCS packet to
// "savedJobs/" + number + ".job", sends it over every ready laboratory-host link,
// connects to the host on demand, and empties the job for the next one. A job that
// could not be written or sent is kept and the operator is told; the cycle returns to
// FINALIZE, where the job can be saved again or dropped.
class STORE : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // hostInstance: whom to ask for device links; null for the program's one.
    STORE(NTracerCycleStatus* status, NCycleMachine* machine, bool connectIfNeeded,
          NTracerCycleHostInstance* hostInstance = nullptr);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    bool IsConnectingIfNeeded() const { return mConnectIfNeeded; }
    bool IsStoringAgain() const { return mStoreAgain; }
    bool IsKeepingJob() const { return mKeepJob; }

private:
    void AskForJobNumber();
    void AskForDbl();
    // Writes the job file unless the operator keeps the old one.
    void Save(const NDcsPacket& packet, const std::string& number);
    void Send(NDcsPacket& packet, const std::string& number, std::shared_ptr<NDcsConnection>& slot,
              NDcsOptions& options);
    void ConnectOnDemand(NDcsOptions& options, int hostRequest);
    void Tell(const std::string& text, const NUtils::NWException* cause = nullptr);
    std::string Text(const char* key) const { return GetTranslatedText(key).ToString(); }
    NTracerCycleHostInstance* HostInstance();

    const bool mConnectIfNeeded;
    NTracerCycleHostInstance* mHostInstance;
    bool mStoreAgain = false;
    // The job could not be written or sent: it stays for the operator.
    bool mKeepJob = false;
};

} // namespace NTracerCycleStates
