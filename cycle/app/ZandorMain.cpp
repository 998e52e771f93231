/*
 * Carries the program from process start to its exit status. Run reads the arguments, enters the
 * install folder, brings older tracer records into the setup folder and then either runs the
 * tracer console or builds the machine, tray, cycle and user interface in that order. Each guarded
 * stage goes through RunStage, which turns an exception into false so that the later stages are
 * left out. A start counter kept on disk lets repeated failed starts set the setup aside. Signals
 * reach the user interface through one atomic flag, since a handler may do little else.
 */
#include "cycle/app/ZandorMain.h"

#include "cycle/app/SystemZDR.h"
#include "libhmi/connector/KervantaServiceException.h"
#include "machine/NUserManagement.h"
#include "params/NAtomicFile.h"
#include "params/NSecretFiles.h"
#include "tracer/CommonTrace.h"
#include "tracer/ConsoleMain.h"
#include "tracer/TracerRecords.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWTranslator.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const LOG_SOURCE = "Startup";

// Reads a file in binary, byte for byte, so that MoveRecord can compare copies exactly. On false,
// content keeps what it held before.
bool ReadWhole(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    content = text.str();
    return true;
}

// Only what is async-signal-safe: the process is in an unknown state here.
extern "C" void OnSegmentationFault(int /*signal*/, siginfo_t* /*info*/, void* /*context*/)
{
    // O_TRUNC leaves just the latest crash in the log. If the file cannot be opened, a fixed text
    // goes to standard error instead.
    const int fd = ::open(ZandorMain::SEGFAULT_LOG, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        // The frames lie on the stack because the heap may be damaged; backtrace_symbols_fd
        // likewise writes straight to the descriptor without calling malloc.
        void* frames[ZandorMain::BACKTRACE_FRAMES];
        const int count = ::backtrace(frames, ZandorMain::BACKTRACE_FRAMES);
        static const char header[] = "--- Stack Trace---\n";
        (void)!::write(STDERR_FILENO, header, sizeof header - 1);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    } else {
        static const char text[] = "error openning segfault log, caught segfault\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    }
    ::_exit(1);
}

// Lock-free, so the signal handler may store into it.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is raised from a signal handler");

extern "C" void OnStopSignal(int /*signal*/)
{
    // The handler just raises the flag; the shutdown work belongs to whoever polls it, outside
    // signal context.
    gStopRequested.store(true);
}

// "3" -> 3; text without leading digits counts as 0.
int ParseCount(const std::string& text)
{
    // Digits are taken until the first other character, so "12x" gives 12 and "-3" gives 0. The
    // cut-off above 1000000 keeps a long run of digits from overflowing: the largest result is
    // 10000009, which fits an int.
    long count = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            break;
        }
        count = count * 10 + (c - '0');
        if (count > 1000000) {
            break;
        }
    }
    return static_cast<int>(count);
}

// A name under which no earlier recovery kept a setup: "setup_Error", then
// "setup_Error_2", "setup_Error_3", ...
std::string FreeRecoveryName()
{
    std::error_code error;
    if (!fs::exists(ZandorMain::ERROR_SETUP_FOLDER, error)) {
        return ZandorMain::ERROR_SETUP_FOLDER;
    }
    // Numbering starts at 2 because the name without a number counts as the first. Earlier
    // recoveries are thus kept side by side and not overwritten.
    for (int n = 2;; ++n) {
        const std::string name = std::string(ZandorMain::ERROR_SETUP_FOLDER) + "_" + std::to_string(n);
        if (!fs::exists(name, error)) {
            return name;
        }
    }
}

// Copies a record into place and reads it back; the old file is removed only after.
bool MoveRecord(const std::string& from, const std::string& to)
{
    // A record in place that is not older than the old one was copied there at an
    // earlier start whose removal failed, and the tracer may have written it since:
    // copying the old one again would take back its calibrations.
    std::error_code timeError;
    const fs::file_time_type placed = fs::last_write_time(to, timeError);
    // Saved at once, because the next call reuses timeError and would wipe out what it says about
    // the target.
    const bool inPlace = !timeError;
    const fs::file_time_type old = fs::last_write_time(from, timeError);
    // Equal times count as in place. After a normal copy the target carries the time of the copy,
    // which is later than the old file's, so a leftover old file is recognised at the next start.
    if (inPlace && !timeError && placed >= old) {
        if (std::remove(from.c_str()) != 0) {
            std::printf("%s is already in place as %s but still could not be removed: %s\n", from.c_str(),
                        to.c_str(), std::strerror(errno));
        }
        return true;
    }
    std::string content;
    if (!ReadWhole(from, content)) {
        std::printf("Cannot read %s: left where it is\n", from.c_str());
        return false;
    }
    std::string error;
    if (!NAtomicFile::Replace(to, content, error)) {
        std::printf("Cannot write %s (%s): %s left where it is\n", to.c_str(), error.c_str(), from.c_str());
        return false;
    }
    std::string check;
    // The comparison comes before the removal: until the new file is proven equal, the old one is
    // the sole good copy.
    if (!ReadWhole(to, check) || check != content) {
        std::printf("%s does not read back as %s: the old file is kept\n", to.c_str(), from.c_str());
        return false;
    }
    if (std::remove(from.c_str()) != 0) {
        std::printf("%s moved to %s but could not be removed: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
    }
    // A failed removal still counts as moved, since the record is in place; the time check above
    // deals with the leftover.
    return true;
}

void PrintFailure(const char* name, const char* what)
{
    std::printf("%s construction %s", name, what);
}

} // namespace

// The console switch is accepted at any position, while the command and export switches count only
// as the first argument. Without arguments both keep their initial values.
ZandorMain::CommandLine ZandorMain::ReadCommandLine(int argc, char** argv)
{
    CommandLine line;
    std::printf("Hello World!\n\n");
    for (int i = 0; i < argc; ++i) {
        std::printf("Arg : %d %s\n", i, argv[i]);
        if (std::strcmp(argv[i], CONSOLE) == 0) {
            line.mConsole = true;
        }
    }
    if (argc > 1) {
        line.mCommand = std::strcmp(argv[1], COMMAND) == 0;
        line.mExport = std::strcmp(argv[1], EXPORT) == 0;
    }
    std::fflush(stdout);
    return line;
}

void ZandorMain::EnterInstallFolder(const std::string& installFolder)
{
    // The folder's name without its outer slashes, as it shows inside a longer path.
    std::string name = installFolder;
    // "/opt/app/" becomes "opt/app", which is then found in a working directory such as
    // "/opt/app/bin". A folder given as "/" or as empty text ends up empty and changes nothing.
    while (!name.empty() && name.front() == '/') {
        name.erase(name.begin());
    }
    while (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    // Started from elsewhere, the program stays where it is, and its relative folders such as logs
    // and lang are then made there.
    if (name.empty() || NFolder::GetCurrentWorkingDirectory().find(name) == std::string::npos) {
        return;
    }
    if (::chdir(installFolder.c_str()) != 0) {
        std::printf("Cannot change to %s: %s\n", installFolder.c_str(), std::strerror(errno));
    }
}

void ZandorMain::SecureSetupFolder()
{
    std::string error;
    if (!NSecretFiles::Secure(SETUP_FOLDER, error)) {
        std::printf("Settings folder: %s\n", error.c_str());
    }
}

// Setup.dat decides whether there is anything to do: without it Constants.dat is not looked at. A
// missing Constants.dat is no failure.
ZandorMain::MoveResult ZandorMain::MoveOldSetupRecords(const std::string& oldFolder)
{
    const std::string folder = NFolder::AddSlash(oldFolder);
    std::error_code error;
    if (!fs::exists(folder + "Setup.dat", error)) {
        return MoveResult::NOTHING_TO_MOVE;
    }
    fs::create_directories(SETUP_FOLDER, error);
    SecureSetupFolder();
    bool moved = MoveRecord(folder + "Setup.dat", SetupFileName);
    if (fs::exists(folder + "Constants.dat", error)) {
        // MoveRecord stands before "&& moved" so that the constants are still tried after
        // Setup.dat has failed; the other order would skip them.
        moved = MoveRecord(folder + "Constants.dat", ConstantsFileName) && moved;
    }
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Older tracer records in %s %s", folder.c_str(),
              moved ? "moved to setup/" : "could not all be moved; what was not moved is kept there");
    return moved ? MoveResult::MOVED : MoveResult::FAILED;
}

// Counts this start before any stage can fail. A missing counter file gives 0 and a stored "2"
// gives 3; once the count exceeds CRASH_LOOP_COUNT, the setup is set aside. A counter that cannot
// be written is reported, and the start goes on.
int ZandorMain::GuardCrashLoop()
{
    int count = 0;
    std::string text;
    if (ReadWhole(STARTUP_COUNTER_FILE, text)) {
        count = ParseCount(text) + 1;
    }
    NFolder::CreateFolder("logs");
    std::string error;
    if (!NAtomicFile::Replace(STARTUP_COUNTER_FILE, std::to_string(count), error)) {
        std::printf("Cannot write %s: %s\n", STARTUP_COUNTER_FILE, error.c_str());
    }
    std::printf("Startup Count with Error = %d\n", count);
    std::fflush(stdout);
    if (count > CRASH_LOOP_COUNT) {
        RecoverSetup();
    }
    return count;
}

// Renames the whole setup folder, so nothing in it is lost, then starts a fresh one with
// machine.xml copied back. Returns the name it was kept under, or empty text when the rename
// failed and the setup stays in use.
std::string ZandorMain::RecoverSetup()
{
    const std::string name = FreeRecoveryName();
    std::error_code error;
    fs::rename(SETUP_FOLDER, name, error);
    if (error) {
        std::printf("Crash loop: the setup could not be moved to %s (%s); it is left as it is\n", name.c_str(),
                    error.message().c_str());
        NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: setup not moved to %s: %s",
                  name.c_str(), error.message().c_str());
        std::fflush(stdout);
        return "";
    }
    // The rename took the folder away, so it has to exist again before machine.xml can be written
    // into it.
    fs::create_directories(SETUP_FOLDER, error);
    SecureSetupFolder();
    const std::string kept = name + "/machine.xml";
    std::string content;
    bool restored = false;
    if (ReadWhole(kept, content)) {
        std::string writeError;
        restored = NAtomicFile::Replace(std::string(SETUP_FOLDER) + "/machine.xml", content, writeError);
    }
    std::printf("Crash loop: the setup was moved to %s; %s, every other setup file starts from its defaults\n",
                name.c_str(), restored ? "its machine.xml was brought back" : "it held no machine.xml to bring back");
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: setup moved to %s, machine.xml %s",
              name.c_str(), restored ? "restored" : "not restored");
    std::fflush(stdout);
    return name;
}

void ZandorMain::InstallSegfaultHandler()
{
    NFolder::CreateFolder("logs");
    // The first backtrace loads the unwinder, which the handler must not have to do.
    void* frames[1];
    (void)::backtrace(frames, 1);
    struct sigaction action {};
    action.sa_sigaction = &OnSegmentationFault;
    // SA_SIGINFO selects the three-argument handler form, which is the one OnSegmentationFault
    // has.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
}

void ZandorMain::InstallStopHandler()
{
    // Zeroed flags leave SA_RESTART off, so a blocking system call can return with EINTR when a
    // stop signal arrives.
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& ZandorMain::StopRequested()
{
    return gStopRequested;
}

// ExportTranslations walks this list for each language, which makes six WriteXliff calls per
// language. A text class under a namespace not listed here is left out of the export; the cycle
// states' texts belong to ZDR.
const std::vector<std::string>& ZandorMain::TranslationNamespaces()
{
    static const std::vector<std::string> names = {"NUtils", "ZDR", "NJob", "NDcs", "NTool", "Q7"};
    return names;
}

void ZandorMain::ExportTranslations()
{
    std::printf("Updating XLiff files.\n");
    std::fflush(stdout);
    NFolder::CreateFolder("lang");
    NUtils::NWTranslator* translator = NUtils::NWTranslator::GetTranslator();
    for (int language = 0; language < NUtils::NWTranslator::LANGUAGE_COUNT; ++language) {
        for (const std::string& name : TranslationNamespaces()) {
            translator->WriteXliff(name, static_cast<NUtils::NWTranslator::LANG>(language));
        }
    }
    std::printf("Done.\n");
    std::fflush(stdout);
}

// Runs the stage at once on the calling thread. The first matching handler wins, so the specific
// exception types stand before std::exception, where their own text would be passed over. Whatever
// was thrown, the caller just sees false and the log names the stage.
bool ZandorMain::RunStage(const char* name, const std::function<void()>& stage)
{
    try {
        stage();
        return true;
    } catch (const NUtils::NWException& error) {
        PrintFailure(name, "not working because:\n");
        error.DebugPrint();
    } catch (const Kervanta::Services::Connector::KervantaServiceException& error) {
        // The connector's failures carry their text beside what().
        PrintFailure(name, "caught std exception: ");
        std::printf("%s", error.GetMessage().c_str());
    } catch (const std::exception& error) {
        PrintFailure(name, "caught std exception: ");
        std::printf("%s", error.what());
    } catch (...) {
        PrintFailure(name, "caught unknown exception:\n");
    }
    std::fflush(stdout);
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Start-up stage %s failed", name);
    return false;
}

// The flag built links the steps: once a stage returns false, the ones after it are skipped and
// EXIT_STAGE_FAILED is returned. Console mode leaves earlier, with EXIT_CONSOLE, and touches
// neither the start counter nor the machine.
int ZandorMain::Run(int argc, char** argv, const ZandorSettings& settings)
{
    const CommandLine line = ReadCommandLine(argc, argv);
    std::printf("CWD = %s\n", NFolder::GetCurrentWorkingDirectory().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.mStartDelayMs));
    // Comes before the records are moved and the log folder is made, because relative paths depend
    // on the working directory.
    EnterInstallFolder(settings.mInstallFolder);
    MoveOldSetupRecords(settings.mOldSetupFolder);
    InstallSegfaultHandler();

    if (line.mConsole) {
        std::printf("Starting Console App for testing Tracer\n");
        std::fflush(stdout);
        APP_Initialize();
        gWriteTempDebugFiles = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MainLoop();
        return EXIT_CONSOLE;
    }

    NUserManagement::Configure(NUserManagement::Settings());
    SystemZDR system;
    // Has to precede the machine stage: a crash in there is then already counted, and a recovery
    // happens before the machine is built.
    GuardCrashLoop();

    bool built = RunStage("NMachine", [&] { system.CreateMachine(); });
    // The export waits for the machine stage to succeed. The tray and cycle are still built
    // afterwards, but the user interface is not.
    if (built && line.mExport) {
        ExportTranslations();
    }
    if (built) {
        system.CreateTray();
        built = RunStage("NEdgerCycle", [&] { system.CreateCycle(); });
    }
    if (built && line.mCommand) {
        std::printf("Test command line\n");
        std::fflush(stdout);
        int number = 0;
        // Holds the program with machine and cycle built until a number is entered or input ends;
        // the value itself is not used.
        std::cin >> number;
    } else if (built && !line.mExport) {
        // Installed just before the user interface, which receives the flag. Up to here SIGINT and
        // SIGTERM keep their previous action, so a start-up or the wait for a number can still be
        // interrupted.
        InstallStopHandler();
        built = RunStage("W6UI", [&] { system.CreateUI(settings.mBroker, settings.mHeartbeatPassMs, &gStopRequested); });
    }
    if (!built) {
        std::printf("\nStart-up ended: a stage failed, the stages after it were left out\n");
    }
    // With all stages done the system object supplies the status, in export and command mode as
    // well.
    const int status = built ? system.mExitCode : EXIT_STAGE_FAILED;
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Program ends with exit status %d", status);
    std::fflush(stdout);
    return status;
}
