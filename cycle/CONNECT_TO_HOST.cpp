/*
 * Sets up the two connections kept in the shared status: one over local job files and one to the
 * host, by serial line or Ethernet. Run as a state, it makes the local one, tries the host and
 * goes on to READY whether or not the host answered. ConnectToHost picks the slot from the options
 * type, publishes the new link there and empties the slot again if any step throws. Slot access
 * goes through atomic loads and stores because another thread reads the same slots.
 */
#include "cycle/CONNECT_TO_HOST.h"

#include "cycle/CONNECT_TO_HOST_Language.h"
#include "cycle/CycleText.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsConnectionToLocalFile.h"
#include "dcs/NDcsElement.h"
#include "dcs/NDcsEnvironmentBuilder.h"
#include "dcs/NDcsFile.h"
#include "dcs/NDcsOptions.h"
#include "utils/NThread.h"
#include "utils/NWException.h"

#include <cstdio>

void CONNECT_TO_HOST_Language::DefineText()
{
    SetText("CONNECTING_TO_HOST", "Connecting to host...");
    SetText("NO_HOST_CONFIGURED", "Unable to connect to the host computer.  No host device is configured.");
    SetText("UNABLE_TO_CONNECT_TO_HOST",
            "Unable to connect to the host computer.  Please verify that the connections and settings are correct.");
}

namespace NTracerCycleStates {

namespace {

constexpr const char* LOCAL_JOB_FOLDER = "jobs";
constexpr const char* LOCAL_JOB_EXTENSION = "job";

} // namespace

CONNECT_TO_HOST::CONNECT_TO_HOST(NTracerCycleStatus* status, NCycleMachine* machine, NTracerCycleState* followUp,
                                 NDcsOptions* options)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CONNECT_TO_HOST_Language>()),
      mOptions(options)
{
    (void)followUp;
}

void CONNECT_TO_HOST::ExecuteState()
{
    // Comes first, so the local connection does not depend on the host attempt. The result of
    // ConnectToHost is not used here; a failure shows only in the empty slot and the connection
    // status.
    ConnectToLocal(mTracerStatus, mMachine, mOptions);
    ConnectToHost();
}

std::unique_ptr<NCycleState> CONNECT_TO_HOST::GetNextState(NCycleCommand* command)
{
    (void)command;
    return std::make_unique<READY>(mTracerStatus, mMachine, false);
}

std::unique_ptr<NCycleState> CONNECT_TO_HOST::HandleError(std::string text)
{
    (void)text;
    // The menu is enabled again before leaving. READY gets true here, where the normal path passes
    // false.
    EnableMenu();
    return std::make_unique<READY>(mTracerStatus, mMachine, true);
}

std::shared_ptr<NDcsConnection>* CONNECT_TO_HOST::HostLinkSlot(NTracerCycleStatus& status, const NDcsOptions& options)
{
    switch (options.GetType()) {
    case DCS_OPTIONS_SERIAL: return &status.mSerialHostConnection;
    case DCS_OPTIONS_ETHERNET: return &status.mEthernetHostConnection;
    // Callers must check for null before they dereference the slot.
    default: return nullptr;
    }
}

std::shared_ptr<NDcsConnectionToHost> CONNECT_TO_HOST::LoadLink(const std::shared_ptr<NDcsConnection>& slot)
{
    // The caller gets its own shared_ptr, so the link stays alive while in use even if StoreLink
    // replaces it meanwhile. The result is null for an empty slot and also for a connection of
    // another type.
    return std::dynamic_pointer_cast<NDcsConnectionToHost>(std::atomic_load(&slot));
}

void CONNECT_TO_HOST::StoreLink(std::shared_ptr<NDcsConnection>& slot, std::shared_ptr<NDcsConnection> link)
{
    std::atomic_store(&slot, std::move(link));
}

void CONNECT_TO_HOST::ConfigureEnvironment(NDcsEnvironment* environment, NCycleMachine* machine, NDcsOptions* options)
{
    // Without a machine the environment is configured as for a real device, not a simulation.
    NDcsEnvironmentBuilder::ConfigureForDeviceRole(environment, *options, machine != nullptr && machine->IsSimulation());
}

void CONNECT_TO_HOST::ConnectToLocal(NTracerCycleStatus* status, NCycleMachine* machine, NDcsOptions* options)
{
    // An existing connection is kept, so later calls do nothing, even with a different options
    // block.
    if (std::atomic_load(&status->mLocalFileConnection)) {
        return;
    }
    NDcsEnvironment environment;
    // The common device setup must run before the three assignments below, which replace its
    // connection type and job location with the local-file values.
    ConfigureEnvironment(&environment, machine, options);
    environment.mConnectionType = NDcsOptions::CONNECTION_LOCAL_FILES;
    environment.mJobFolder = LOCAL_JOB_FOLDER;
    environment.mJobExtension = LOCAL_JOB_EXTENSION;
    auto connection = std::make_shared<NDcsConnectionToLocalFile>(environment, nullptr, "DcsLocalFile");
    connection->SetFileTransport(std::make_shared<NDcsFile>(environment));
    // Stored only after the file transport is set, so a reader of the slot does not find a
    // connection without one.
    StoreLink(status->mLocalFileConnection, std::move(connection));
}

void CONNECT_TO_HOST::ShowInfo(const std::string& text)
{
    NCycleMessage message;
    // Silent and without buttons: a progress line that asks nothing of the operator. An empty text
    // clears it.
    message.type.SetValue(NCycleMessage::MSG_TYPE_SILENT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_NONE);
    message.text.SetValue(text);
    SendCycleMessage(message);
}

bool CONNECT_TO_HOST::ConnectToHost()
{
    ShowInfo(GetTranslatedText("CONNECTING_TO_HOST").ToString());
    NDcsEnvironment environment;
    ConfigureEnvironment(&environment, mMachine, mOptions);

    bool connected = false;
    std::shared_ptr<NDcsConnection>* slot = HostLinkSlot(*mTracerStatus, *mOptions);
    // For an options type without a slot no link is tried and the connection status is left
    // untouched; the result is false.
    if (slot != nullptr) {
        try {
            environment.DebugPrint();
            auto link = std::make_shared<NDcsConnectionToHost>(environment, mOptions, "DcsToHost");
            NDcsElement::Echo("InitIOForConnectionType clear existing");
            link->SetUpTransports();
            // Published before InitializeIfNeeded, so other threads can already load the link
            // while it is still being initialized.
            StoreLink(*slot, link);
            link->mStartTime.store(NThread::GetTickMs());
            link->InitializeIfNeeded();
            ShowInfo("");
            mOptions->UpdateConnectionStatus(true);
            NDcsElement::Echo("End of connecttohost");
            // Set last, so an exception from any step above, the status update included, counts as
            // a failed connection.
            connected = true;
        } catch (const NUtils::NWException& error) {
            std::printf("Connect to host failed: %s\n", error.ToString().c_str());
        } catch (const std::exception& error) {
            std::printf("Connect to host failed: %s\n", error.what());
        }
        if (!connected) {
            // Also drops an earlier link that was still in the slot when the new one failed before
            // being stored.
            StoreLink(*slot, nullptr);
            // The page must not go on showing a host that is not there.
            mOptions->UpdateConnectionStatus(false);
        }
    }
    // Clears the progress text on the paths that did not reach the clearing call inside the try
    // block.
    ShowInfo("");
    return connected;
}

} // namespace NTracerCycleStates
