#pragma once

#include "cycle/MACHINE_STARTUP.h"
#include "app/ZandorSettings.h"
#include "utils/NFileDescriptor.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The program's start-up, stage by stage: the command line, the working folder, the
// older tracer records, the crash handler, the crash-loop guard, then the system
// object's stages. A stage that fails is printed and every stage that needs what it
// should have built is left out; the program then ends with a non-zero status.
class ZandorMain {
public:
    // The exit status of a start-up that failed in one of its stages.
    static constexpr int EXIT_STAGE_FAILED = 2;
    static constexpr int EXIT_CONSOLE = 1;
    static constexpr const char* CONSOLE = "CONSOLE";
    static constexpr const char* COMMAND = "--cmd";
    static constexpr const char* EXPORT = "--xliff";
    static constexpr const char* STARTUP_COUNTER_FILE = "logs//StartupLog.log";
    static constexpr const char* SEGFAULT_LOG = "logs/segfault.log";
    static constexpr const char* SETUP_FOLDER = "setup";
    static constexpr const char* ERROR_SETUP_FOLDER = "setup_Error";
    static constexpr int CRASH_LOOP_COUNT = 3;
    // Of the setups set aside after the first one, which is always kept, the newest ones kept.
    static constexpr int KEPT_LATER_ERROR_SETUPS = 2;
    static constexpr int BACKTRACE_FRAMES = 32;
    // Set before anything is made: nothing the program makes is writable by other users,
    // whatever umask it was started with; everything stays readable as the modes it names say.
    static constexpr mode_t PROCESS_UMASK = 022;
    // Made and removed in each folder that must take files, to see that it does.
    static constexpr const char* WRITE_PROBE = ".zandor-write-check";
    // Held (flock) by the running program for its whole life, with its process id in it.
    static constexpr const char* LOCK_FILE = "program.lock";

    struct CommandLine {
        bool mConsole = false;
        bool mCommand = false;
        bool mExport = false;
    };

    // main: the whole program; returns its exit status (the full start does not return).
    static int Run(int argc, char** argv, const ZandorSettings& settings);

    // Prints the greeting and the arguments; any "CONSOLE" selects the console, only
    // the first argument after the program name is "--cmd" or "--xliff".
    static CommandLine ReadCommandLine(int argc, char** argv);
    // Started inside the install folder, the program works in the installed working
    // folder when that is a folder, and says so; without one it changes to the install
    // folder itself. Started elsewhere it keeps its working folder.
    static void EnterInstallFolder(const std::string& installFolder, const std::string& workingFolder);
    // Locks the working folder for the caller's life, the descriptor given back: a
    // second start there throws, naming the process that holds it (read from the
    // lock file), and changes nothing. Throws too when the lock file cannot be had.
    static std::unique_ptr<NFileDescriptor> LockWorkingFolder();

    enum class MoveResult { NOTHING_TO_MOVE, MOVED, FAILED };
    // Moves "Setup.dat" and "Constants.dat" of the older folder into "setup/". An old
    // file is removed only once its copy in "setup/" is complete and reads back the same.
    static MoveResult MoveOldSetupRecords(const std::string& oldFolder);

    using SetupRecovery = NTracerCycleStates::MACHINE_STARTUP::SetupRecovery;
    struct CrashLoopGuard {
        int mCount = 0;
        SetupRecovery mRecovery;
    };
    // Reads, raises and writes back the count of unconfirmed start-ups; above 3 the
    // setup is set aside and only "machine.xml" kept.
    static CrashLoopGuard GuardCrashLoop();
    // An orderly end is no failed start: the count the guard raised goes back to what
    // it was. A count no longer there as the guard wrote it (the start-up state
    // confirmed the start, or reported the crash loop) is left alone.
    static void TakeBackCount(const CrashLoopGuard& guard);
    // Moves "setup" aside under a name after every earlier recovery's and brings back
    // its "machine.xml"; RESTORED with the folder's new name, or FAILED with the reason
    // when the setup could not be moved (it is then left as it was). The oldest setup
    // set aside, the operator's own, always stays; of the later ones, which a start
    // after a recovery set aside, the newest KEPT_LATER_ERROR_SETUPS.
    static SetupRecovery RecoverSetup();
    // The settings folder and its secret files for the program's user alone.
    static void SecureSetupFolder();
    // Throws, naming the folder and the reason, unless the working folder, "logs/" and
    // "setup/" (when it is there) each take a new file.
    static void CheckFoldersTakeFiles();

    // SIGSEGV: the stack into "logs/segfault.log", then the process ends with status 1.
    static void InstallSegfaultHandler();
    // SIGINT and SIGTERM raise StopRequested(), which ends the mode under way (the
    // start pause, the start-up between its stages, the wait of "--cmd", the heartbeat
    // loop), so the system is taken down in its order and the log's last lines are written.
    static void InstallStopHandler();
    static const std::atomic<bool>& StopRequested();
    // Sleeps for the time, or less when a stop is requested; false after a stop.
    static bool PauseUnlessStopped(int milliseconds);

    // The text namespaces the program's tables are defined in.
    static const std::vector<std::string>& TranslationNamespaces();
    // Writes "lang/<namespace>.<language>.xliff" for every language but English.
    static void ExportTranslations();

    // Runs one guarded stage: false (and the failure printed) when it threw.
    static bool RunStage(const char* name, const std::function<void()>& stage);
};
