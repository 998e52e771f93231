#pragma once

#include "cycle/NCycleState.h"

#include <memory>
#include <optional>
#include <string>

class NCycleMachine;
class NTracerCycleStatus;
namespace NUtils {
class NWLanguage;
}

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
    // For the states that show an unsaved job: a screen command is refused, since the
    // operator saves or aborts the job first. True when the command was one; it is then
    // taken, the operator told why (the "FINALIZE" text of the state's own table) and
    // the job page shown again.
    bool RefuseScreenWithUnsavedJob(NCycleCommand* command, const NUtils::NWLanguage& texts);

    NTracerCycleStatus* mTracerStatus;
    NCycleMachine* mMachine;

private:
    // Whether the command is a screen command, leaving its state unused. Choosing the
    // home or job screen still lowers a required reset; that only defers it, because it
    // also marks the reset undone and READY, which every road out of an unsaved job
    // passes, runs the reset on entry.
    bool DropScreenDeferringResetToReady(NCycleCommand* command);
};
