#pragma once

#include "cycle/NCycleState.h"

#include <memory>
#include <optional>
#include <string>

class NCycleMachine;
class NTracerCycleStatus;

// The base of every state of the tracer cycle: its status and machine, the stop,
// error and exit hooks with their follow-up states, screen commands, and the stop
// sent to the tracer worker and the machine parts.
class NTracerCycleState : public NCycleState {
public:
    // Screen numbers of the show-screen messages and the screen commands.
    enum SCREEN {
        SCREEN_JOB = 1,
        SCREEN_CYCLE_READY = 2,
        SCREEN_CALIBRATION = 4,
        SCREEN_VERIFICATION = 5,
        SCREEN_DIAGNOSTIC = 6,
        SCREEN_MAINTENANCE = 7,
        SCREEN_HOME = 8,
        SCREEN_CYCLE_MESSAGE = 9,
        SCREEN_CYCLE_PREFERENCES = 10,
    };

    NTracerCycleState(NTracerCycleStatus* status, NCycleMachine* machine);
    ~NTracerCycleState() override = default;

    void HandleExit() override;
    std::unique_ptr<NCycleState> HandleStop(bool forceReset) override;
    std::unique_ptr<NCycleState> HandleError(std::string text) override;
    NCycleMachine* GetMachinePointer() override { return mMachine; }
    void DisableMenu() override;
    void EnableMenu() override;
    void SendStopToMachine() override;
    // Keeps "CycleRunning" in step with the state being entered.
    void SendCycleState(std::string groupPath) override;

    // Whether a state runs a trace, a calibration, a verification or a diagnostics
    // run (true), is READY or a menu (false), or leaves the flag as it is (empty).
    static std::optional<bool> RunsACycle(const std::string& stateId);

    // Asks the page side to show a screen and waits until it has.
    void ShowScreen(unsigned int screen);
    // The state a screen command leads to, or null (not a screen command, or a
    // screen without a state).
    std::unique_ptr<NCycleState> GetNextScreen(NCycleCommand* command);

    NTracerCycleStatus* GetTracerStatus() const { return mTracerStatus; }

protected:
    // Tells the operator why the page does not change, then returns to the job page.
    void RefusePageChange(const std::string& text);

    NTracerCycleStatus* mTracerStatus;
    NCycleMachine* mMachine;
};
