#pragma once

#include "utils/NLogSource.h"
#include "utils/NObservable.h"

#include <chrono>
#include <memory>
#include <string>

class NCycleCommand;
class NCycleMachine;
class NCycleMessage;
class NCycleStatus;

// One state of a cycle. The engine runs ExecuteState once, then asks GetNextState
// until it names a successor; the successor is made by the state itself (or by its
// stop and error handlers) and handed to the engine, which owns it from then on.
class NCycleState : public NObservable {
public:
    explicit NCycleState(NCycleStatus* status) : mStatus(status) {}
    NCycleState(const NCycleState&) = delete;
    NCycleState& operator=(const NCycleState&) = delete;
    ~NCycleState() override = default;

    virtual void ExecuteState() = 0;
    virtual void HandleExit() = 0;
    // Always a state: READY after a stop, a forced reset after a failed initialisation.
    virtual std::unique_ptr<NCycleState> HandleStop(bool forceReset) = 0;
    virtual std::unique_ptr<NCycleState> HandleError(std::string text) = 0;
    // Null: ask again later.
    virtual std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) = 0;
    // True where GetNextState finds no successor only while no command waits: the
    // cycle then sleeps until the command's doorbell rings instead of looking again
    // every pass. A state whose successor may come from elsewhere keeps the default.
    virtual bool WaitsOnlyForCommand() const { return false; }
    virtual NCycleMachine* GetMachinePointer() = 0;
    virtual void SendCycleState(std::string groupPath) { (void)groupPath; }
    virtual void DisableMenu() {}
    virtual void EnableMenu() {}
    virtual void SendStopToMachine() {}

    // Shows the message through the cycle's shared message and, when it expects an
    // answer, waits for it and copies the answer back into message. Returns only with
    // the operator's answer: a stop or an exit that comes first leaves both messages
    // aborted, without an answer, and throws the stop or the exit exception.
    void SendCycleMessage(NCycleMessage& message);
    // Sleeps in 25 ms steps, leaving early with the exit or the stop exception.
    void Wait(std::chrono::milliseconds duration);
    // Throws the exit exception once the cycle is asked to end: for a state that
    // follows long work without Wait, at the points where it could stop going on.
    void EndIfExitRequested() const;
    // A stop or an exit is asked: long work stops going on.
    bool IsInterrupted() const;
    // The class name without its namespace: "TRACE".
    std::string GetStateID() const;

    // Set by the engine before each execution.
    void SetMessage(NCycleMessage* message) { mMessage = message; }
    void SetLogSource(const NLogSource* source) { mLogSource = source; }
    NCycleMessage* GetMessage() const { return mMessage; }
    NCycleStatus* GetStatus() const { return mStatus; }
    const NLogSource* GetLogSource() const { return mLogSource; }

protected:
    NCycleMessage* mMessage = nullptr;
    const NLogSource* mLogSource = nullptr;
    NCycleStatus* mStatus;
};
