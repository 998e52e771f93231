#pragma once

#include "cycle/NTracerCycleState.h"
#include "utils/NWLanguage.h"

#include <cstdint>
#include <string>
#include <utility>

class NDcsOptions;
class NTracerCycleHostInstance;

namespace NTracerCycleStates {

// The first state of the cycle, run once per power-up: it reports a start that
// followed a crash loop, lets the parts' updates begin, links the DCS ports that are
// set to connect, marks the verifications that are due, rotates large CSV logs,
// takes the daily backup and clears the start-up counter. Then the first-use setup,
// the automatic verifications or READY.
class MACHINE_STARTUP : public NTracerCycleState, public NUtils::NWLanguage {
public:
    // Program start-up counts the start-ups in a row that did not get through this state;
    // one that a stop signal ended in order it takes back.
    static constexpr const char* STARTUP_COUNTER_FILE = "logs//StartupLog.log";
    // The count at which program start-up has restored the factory setup.
    static constexpr int CRASH_LOOP_COUNT = 3;
    static constexpr const char* LOG_FOLDER = "logs";
    // A CSV log is rotated once its size in whole kilobytes of 1000 bytes is above this.
    static constexpr uintmax_t CSV_LIMIT_KB = 512;
    static constexpr const char* BACKUP_FOLDER = "backups";
    static constexpr int64_t SECONDS_PER_DAY = 86400;

    // What program start-up did about a crash loop: the operator is told that the
    // factory defaults were restored only when the setup really was set aside.
    struct SetupRecovery {
        enum Outcome { NONE, RESTORED, FAILED };
        Outcome mOutcome = NONE;
        // The folder the setup went to, or why it could not be set aside.
        std::string mDetail;
    };

    // hostInstance: whom to ask for device links; null for the program's one.
    MACHINE_STARTUP(NTracerCycleStatus* status, NCycleMachine* machine,
                    NTracerCycleHostInstance* hostInstance = nullptr);

    void SetSetupRecovery(SetupRecovery recovery) { mRecovery = std::move(recovery); }

    void ExecuteState() override;
    std::unique_ptr<NCycleState> GetNextState(NCycleCommand* command) override;

    // Each kept CSV log of the folder from 513,000 bytes on becomes its ".old.csv".
    static void RotateCsvLogs(const std::string& folder = LOG_FOLDER);
    // No archive in the folder, or the newest one older than a day.
    static bool IsBackupDue(const std::string& folder = BACKUP_FOLDER);

private:
    void ReportCrashLoop();
    void ConnectPort(NDcsOptions& options, int hostRequest);
    void MarkVerificationsDue();
    void TakeDailyBackupIfNeeded();
    NTracerCycleHostInstance* HostInstance();

    NTracerCycleHostInstance* mHostInstance;
    SetupRecovery mRecovery;
};

} // namespace NTracerCycleStates
