#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <memory>

class NDcsConnection;
class NDcsConnectionToHost;
class NDcsEnvironment;
class NDcsOptions;

namespace NTracerCycleStates {

// Opens the link in which the tracer is the device of a laboratory host, over one
// options block, and keeps it in the status for STORE. The start-up state, STORE and
// the cycle preferences page use it as a plain object: made, ConnectToHost(), gone;
// the link lives on in the status.
class CONNECT_TO_HOST : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // followUp: named by the creator, unused (every creator passes none).
    CONNECT_TO_HOST(NTracerCycleStatus* status, NCycleMachine* machine, NTracerCycleState* followUp,
                    NDcsOptions* options);

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;
    std::unique_ptr<NCycleState> HandleError(std::string text) override;

    // The local-file connection over "jobs", made once.
    void ConnectToLocal(NTracerCycleStatus* status, NCycleMachine* machine, NDcsOptions* options);
    // Opens the host link of the block: true when it came up. A link that does not
    // come up leaves the block's slot empty and its connected flag down.
    bool ConnectToHost();
    // The device role's identity and trace-format offers for the block.
    static void ConfigureEnvironment(NDcsEnvironment* environment, NCycleMachine* machine, NDcsOptions* options);

    // The status slot of the block's host link: serial or Ethernet; null for any other
    // block. The slots are shared by the cycle thread and the page's thread: read and
    // write them with LoadLink and StoreLink only.
    static std::shared_ptr<NDcsConnection>* HostLinkSlot(NTracerCycleStatus& status, const NDcsOptions& options);
    static std::shared_ptr<NDcsConnectionToHost> LoadLink(const std::shared_ptr<NDcsConnection>& slot);
    static void StoreLink(std::shared_ptr<NDcsConnection>& slot, std::shared_ptr<NDcsConnection> link);

private:
    void ShowInfo(const std::string& text);

    NDcsOptions* mOptions;
};

} // namespace NTracerCycleStates
