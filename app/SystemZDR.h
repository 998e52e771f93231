#pragma once

#include "cycle/MACHINE_STARTUP.h"
#include "libhmi/connector/KervantaServiceSettings.h"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

class NCycleMachineServices;
class NLensToolSelection;
class NMachine;
class NSystemOperations;
class NTracerCycle;
class NTracerCycleStatus;
namespace NJob {
class NTray;
}

// The whole system as the program builds it on its main thread: the machine, the
// system operations, the job tray with the two per-eye tool selections, the tracer
// cycle, and once the HMI is assembled the pages and the UX connector. Each stage
// builds on the ones before it; a stage whose predecessor is missing refuses to run
// rather than build on nothing.
class SystemZDR {
public:
    static constexpr const char* HEARTBEAT = "Zandor";
    static constexpr const char* CURRENT_PAGE_URI = "amqp://system_CurrentPage_Value";
    static constexpr const char* COMMAND_URI = "amqp://system_Command_Value";
    static constexpr const char* FIRST_PAGE = "cyclemessage";
    static constexpr const char* CONNECTION_LOST_PAGE = "connectionlost";
    static constexpr int PULSE_EVERY_PASSES = 10;

    SystemZDR();
    virtual ~SystemZDR();
    SystemZDR(const SystemZDR&) = delete;
    SystemZDR& operator=(const SystemZDR&) = delete;

    // The machine stage: the machine object (settings, libraries, threads, the tracer
    // worker) and the system operations on it.
    void CreateMachine();
    // Builds the job tray and the tool selections; prints and swallows its failures.
    void CreateTray();
    // What the crash-loop guard did, for the first state to tell the operator.
    void SetSetupRecovery(NTracerCycleStates::MACHINE_STARTUP::SetupRecovery recovery)
    {
        mSetupRecovery = std::move(recovery);
    }
    // The cycle stage: the tracer status on the preferences, the first state, the
    // cycle (its thread not yet started) and the device-link host instance.
    void CreateCycle();
    // The HMI: brokers, cycle interface, pages, connector, everything published in
    // its order, the heartbeat and the inbound consumer registered, the cycle started.
    void BuildUI(const Kervanta::Services::Connector::KervantaServiceSettings& broker);
    // The main thread's loop: one pass per passMs, a heartbeat pulse every tenth pass,
    // the start-up's publication tried again until the broker is there, the pages
    // published again after the broker link was rebuilt. A failure inside a
    // pass is logged and the loop goes on. Ends only when stop is given and raised.
    void RunHeartbeatLoop(int passMs, const std::atomic<bool>* stop = nullptr);
    // What the loop's one line about a failed pass says of the failure. A link that
    // another sender found gone a moment before fails a pass with the connector's
    // bare refusal, which names no cause: the line then says that the link is down.
    static std::string HeartbeatFailure(const std::exception& error);
    // BuildUI and the heartbeat loop: returns when BuildUI throws or stop is raised.
    void CreateUI(const Kervanta::Services::Connector::KervantaServiceSettings& broker, int passMs,
                  const std::atomic<bool>* stop = nullptr);

    // The global strings, the pages' command strings, the current-page URI and the
    // pages, in the order the UX server expects them.
    void PublishAll();

    NMachine* GetMachine() const { return mMachine.get(); }
    NTracerCycle* GetCycle() const { return mCycle.get(); }
    NJob::NTray* GetTray() const { return mTray.get(); }
    NSystemOperations* GetSystemOperations() const { return mSystemOperations.get(); }
    bool HasUI() const { return mHmi != nullptr; }
    // The start-up's publication (pages, heartbeat, inbound consumer) reached the broker.
    bool IsPublished() const { return mStartupPublished.load(); }
    // How often the pages have been published again after a reconnect.
    int CountRepublished() const { return mRepublished.load(); }

    int mExitCode = 0;

private:
    struct Hmi;
    void ReleaseUI();
    // What a normal start sends, in its order: the global strings, the command strings,
    // the pages, the heartbeat's registration; then the output broker's sender and the
    // inbound consumer. False, printed once, while the broker cannot be reached.
    bool PublishStartup();
    // After a rebuilt link: the pages, the heartbeat's registration and every value.
    void RepublishAfterReconnect();

    // Declared in the order they are built; the destructor tears down explicitly.
    std::unique_ptr<NMachine> mMachine;
    NTracerCycleStatus* mStatus = nullptr; // owned by the cycle
    std::unique_ptr<NSystemOperations> mSystemOperations;
    std::unique_ptr<NJob::NTray> mTray;
    std::unique_ptr<NCycleMachineServices> mMachineServices;
    std::unique_ptr<NTracerCycle> mCycle;
    std::unique_ptr<NLensToolSelection> mRightToolSelection;
    std::unique_ptr<NLensToolSelection> mLeftToolSelection;
    std::unique_ptr<Hmi> mHmi;
    // Raised by the connector's reconnect handler; the heartbeat loop republishes.
    std::atomic<bool> mRepublishWanted{false};
    std::atomic<int> mRepublished{0};
    std::atomic<bool> mStartupPublished{false};
    NTracerCycleStates::MACHINE_STARTUP::SetupRecovery mSetupRecovery;
    bool mWaitingForBroker = false; // the main thread alone
};
