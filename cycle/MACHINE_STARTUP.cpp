/*
 * Carries out the start-up work in a fixed order and picks the state that follows it. ExecuteState
 * reports repeated failed starts, starts the parts' updates, links the ports, marks verifications,
 * rotates logs and takes the backup; the counter file is removed last, so an exception on the way
 * leaves it for the next start to read. Failures to reach a host are only printed, while a failed
 * backup ends the state unless the operator stopped it. GetNextState then discards early commands
 * and chooses between setup, verification and READY.
 */
#include "cycle/MACHINE_STARTUP.h"

#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/CycleText.h"
#include "cycle/MACHINE_SETUP.h"
#include "cycle/MACHINE_STARTUP_Language.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycleHostInstance.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "dcs/NDcsOptions.h"
#include "machine/NBackup.h"
#include "machine/NCommPreferences.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

void MACHINE_STARTUP_Language::DefineText()
{
    SetText("PROCESS_FILES_ADDED", "Some process data files have been restored.\nThis is expected after a software "
                                   "install or update. If settings are incorrect, please restore a backup file.");
    SetText("NEW_SOFTWARE_AVAILABLE", "A new software version is available.\n%STRING_A%\nDo you want to install it?");
    SetText("DOWNLOADING", "Downloading...");
    SetText("CORRUPTED_FILE", "The downloaded file is corrupted. Update process cancelled. Press ok to continue.");
    SetText("WAIT", "Getting ready...");
    SetText("TECHNOSOFT_UPDATED", "The motion system hardware has been updated to a new software revision. The "
                                  "machine needs to reboot. Press OK to shutdown.");
    SetText("DOWNLOADING_ANTIVIRUS", "Updating Windows Defender Antivirus Definitions...");
    SetText("MOTION_BOARD_ERR", "Unable to initialize one or several motion boards.\nPlease replace faulty "
                                "hardware.\nDiagnostic screen is disabled!");
    SetText("ERR_SW_START", "Error Starting Software, factory defaults restored");
    SetText("ERR_SW_START_NOT_RESTORED", "Error Starting Software repeatedly. The factory defaults could not be "
                                         "restored, the settings were kept:\n%STRING_A%");
}

namespace NTracerCycleStates {

namespace fs = std::filesystem;

namespace {

constexpr const char* FACTORY_SERIAL_NUMBER = "0000";

// The counter as a base-10 number; text that is none counts as 0.
long ReadCounter(const std::string& path)
{
    // A file that cannot be read leaves the text empty, and the counter is then 0.
    std::string content;
    NFileReader::ReadWhole(path, content);
    // An overflow shows only in errno, which strtol does not clear on success, so it is reset
    // first. The text "4" gives 4, "x" leaves end at the start and gives 0, and a number too large
    // for long gives 0.
    errno = 0;
    char* end = nullptr;
    const long count = std::strtol(content.c_str(), &end, 10);
    return end == content.c_str() || errno == ERANGE ? 0 : count;
}

} // namespace

MACHINE_STARTUP::MACHINE_STARTUP(NTracerCycleStatus* status, NCycleMachine* machine,
                                 NTracerCycleHostInstance* hostInstance)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<MACHINE_STARTUP_Language>()),
      mHostInstance(hostInstance)
{
}

NTracerCycleHostInstance* MACHINE_STARTUP::HostInstance()
{
    // The instance passed to the constructor wins; the program's own one is looked up only when it
    // is needed.
    return mHostInstance != nullptr ? mHostInstance : NTracerCycleHostInstance::GetInstance();
}

void MACHINE_STARTUP::ReportCrashLoop()
{
    if (!NFileReader::FileExists(STARTUP_COUNTER_FILE)) {
        return;
    }
    // The count must be above CRASH_LOOP_COUNT: with the limit of 3, a count of 3 returns silently
    // and 4 is reported.
    if (ReadCounter(STARTUP_COUNTER_FILE) <= CRASH_LOOP_COUNT) {
        return;
    }
    // Removed before the message waits for its answer, so the same series of failures is not
    // reported again if the start is cut short here.
    std::remove(STARTUP_COUNTER_FILE);
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_ERROR);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    // The outcome comes from SetSetupRecovery, which must be called before the state runs; without
    // it the outcome is NONE and the second text is shown.
    if (mRecovery.mOutcome == SetupRecovery::RESTORED) {
        message.text.SetValue(GetTranslatedText("ERR_SW_START").ToString());
    } else {
        // Nobody set the setup aside: saying the defaults were restored would be false.
        const std::string why = mRecovery.mOutcome == SetupRecovery::FAILED ? mRecovery.mDetail
                                                                            : "the start-up did not set it aside";
        NUtils::NWStringVar variables;
        variables.Set("STRING_A", why);
        // The exception is never thrown: it is built only to have %STRING_A% replaced by the
        // reason in the translated text.
        message.text.SetValue(
            NUtils::NWException(NUtils::NWStringID(&GetClassID(), "ERR_SW_START_NOT_RESTORED"), variables)
                .GetStringTranslatedForUI());
        std::printf("Repeated start-up errors: the factory defaults were not restored: %s\n", why.c_str());
        NLog::Log("MACHINE_STARTUP", NLog::LOG_INIT, NLog::LOG_LEVEL_1,
                  "Repeated start-up errors: the factory defaults were not restored: %s", why.c_str());
    }
    SendCycleMessage(message);
}

void MACHINE_STARTUP::ConnectPort(NDcsOptions& options, int hostRequest)
{
    if (!options.mPortEnabled.GetValue()) {
        return;
    }
    switch (options.mDcsRoleType.GetId()) {
    case NDcsOptions::ROLE_HOST:
        // The request arrives as an int because the header only forward-declares the host class
        // and so cannot name its nested enum.
        HostInstance()->Request(static_cast<NTracerCycleHostInstance::REQUEST>(hostRequest));
        break;
    case NDcsOptions::ROLE_DEVICE:
        // A host that is not there must not keep the machine from starting.
        try {
            // The connecting state is used as a plain helper on this thread, not as a successor.
            // It therefore needs the message and log source that the cycle would otherwise have
            // given it.
            CONNECT_TO_HOST connect(mTracerStatus, mMachine, nullptr, &options);
            connect.SetMessage(mMessage);
            connect.SetLogSource(mLogSource);
            connect.ConnectToHost();
        } catch (const NUtils::NWException& error) {
            std::printf("Start-up connect to host failed: %s\n", error.ToString().c_str());
        } catch (const std::exception& error) {
            std::printf("Start-up connect to host failed: %s\n", error.what());
        }
        break;
    default:
        break;
    }
}

void MACHINE_STARTUP::MarkVerificationsDue()
{
    if (!mMachine->IsVerifyOnStartup()) {
        return;
    }
    mTracerStatus->GetVerificationChecks()->MarkByVerificationType(mMachine->GetVerificationType(), false);
}

void MACHINE_STARTUP::RotateCsvLogs(const std::string& folder)
{
    NFolder logs(folder);
    logs.ScanForFiles();
    for (const std::string& path : logs.GetFiles()) {
        // Rotated logs also contain ".csv", so they are excluded by name; otherwise an old log
        // would be rotated again.
        if (path.find(".csv") == std::string::npos || path.find(".old.csv") != std::string::npos) {
            continue;
        }
        std::error_code error;
        const uintmax_t size = fs::file_size(path, error);
        // The division drops the remainder: 512,999 bytes count as 512 and stay, 513,000 count as
        // 513 and are rotated. A size that cannot be read skips the file.
        if (error || size / 1000 <= CSV_LIMIT_KB) {
            continue;
        }
        // The name is cut at the first ".csv", so "logs/trace.csv" gives "logs/trace" and ends as
        // "logs/trace.old.csv".
        const std::string base = path.substr(0, path.find(".csv"));
        // A rename or remove that fails leaves the log as it is.
        fs::remove(base + ".old.csv", error);
        // One earlier generation is kept; the previous ".old.csv" was removed just above.
        fs::rename(base + ".csv", base + ".old.csv", error);
    }
}

bool MACHINE_STARTUP::IsBackupDue(const std::string& folder)
{
    const NFolder backups(folder);
    const std::optional<NBackup::ArchiveAge> newest = NBackup::FindNewestArchive(backups.GetPath());
    if (!newest) {
        // No archive there: nothing says a backup was taken.
        return true;
    }
    const double days = static_cast<double>(newest->seconds) / SECONDS_PER_DAY;
    std::printf("Newest Backup = %s days since creation %f\n", newest->path.c_str(), days);
    // Exactly one day is not yet due: 86,400 seconds give 1.0 and false, 129,600 give 1.5 and
    // true.
    return days > 1.0;
}

void MACHINE_STARTUP::TakeDailyBackupIfNeeded()
{
    std::printf("MACHINE_STARTUP take daily backup if needed\n");
    if (IsBackupDue()) {
        try {
            // The callback lets the archive be abandoned midway when the state is interrupted,
            // which arrives here as an exception.
            mMachine->WriteBackup("./backups/", NFolder::GetCurrentWorkingDirectory() + "/",
                                  [this] { return IsInterrupted(); });
        } catch (const std::exception&) {
            // An archive the exit abandoned ends the state with the exit; one the Stop
            // button abandoned is no failed start, and the cycle takes the stop once the
            // state is through. The next start takes the backup again.
            EndIfExitRequested();
            // Other failures go on to the cycle's error handling, and the start-up counter stays
            // in place.
            if (!mStatus->IsStopRequested()) {
                throw;
            }
        }
    }
    // Runs on starts without a new backup too, and after one that the Stop button abandoned.
    mMachine->LimitBackups();
}

void MACHINE_STARTUP::ExecuteState()
{
    ReportCrashLoop();
    if (!mMachine->IsSimulation()) {
        mMachine->StartPartUpdates();
    }
    // A machine without communication preferences skips both ports.
    if (NCommPreferences* ports = mMachine->GetCommPreferences()) {
        ConnectPort(ports->mSerial, NTracerCycleHostInstance::BUILD_SERIAL_LINK);
        ConnectPort(ports->mEthernet, NTracerCycleHostInstance::START_DISCOVERY);
    }
    MarkVerificationsDue();
    RotateCsvLogs();
    TakeDailyBackupIfNeeded();
    // Must stay the last step: reaching it is what marks this start as successful.
    std::remove(STARTUP_COUNTER_FILE);
}

std::unique_ptr<NCycleState> MACHINE_STARTUP::GetNextState(NCycleCommand* command)
{
    if (command->newCommand.GetValue() || command->IsWaiting()) {
        // What the operator asked for while the machine was starting is not done.
        command->Take();
    }
    // A simulation skips the setup. On a real machine the factory number takes precedence over the
    // verifications and READY.
    if (!mMachine->IsSimulation() && mMachine->GetSerialNumber() == FACTORY_SERIAL_NUMBER) {
        return std::make_unique<MACHINE_SETUP>(mTracerStatus, mMachine);
    }
    NTracerStateCatalog& catalog = mTracerStatus->GetStateCatalog();
    // The verification state is made by name through the catalog; where the catalog lacks it, the
    // start goes on to READY.
    if (mMachine->IsVerifyOnStartup() && catalog.Has("CALIBRATION_VERIFY_READY")) {
        return catalog.Make("CALIBRATION_VERIFY_READY", mTracerStatus, mMachine, "", true);
    }
    return std::make_unique<READY>(mTracerStatus, mMachine, false);
}

} // namespace NTracerCycleStates
