#include "app/ZandorMain.h"

#include "app/SystemZDR.h"
#include "app/ZandorMain_Language.h"
#include "libhmi/connector/KervantaServiceException.h"
#include "machine/NUserManagement.h"
#include "params/NAtomicFile.h"
#include "params/NSecretFiles.h"
#include "tracer/ConsoleMain.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "tracer/TracerText.h"
#include "utils/NFileReader.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"
#include "utils/NWTranslator.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

void ZandorMain_Language::DefineText()
{
    SetText("ERR_WORKING_FOLDER_NOT_WRITABLE", "The program cannot write in its working folder %STRING_A%: %STRING_B%");
    SetText("ERR_FOLDER_NOT_WRITABLE", "The program cannot write in the folder %STRING_A% of its working folder: "
                                       "%STRING_B%");
    SetText("ERR_FOLDER_IN_USE", "The working folder %STRING_A% is in use by the program with process id %STRING_B%: "
                                 "this start ends and leaves it alone");
    SetText("ERR_FOLDER_NOT_LOCKED", "The program cannot lock its working folder with %STRING_A%: %STRING_B%");
}

namespace {

const char* const LOG_SOURCE = "Startup";

[[noreturn]] void Refuse(const char* key, const std::string& a, const std::string& b)
{
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", a);
    variables.Set("STRING_B", b);
    throw NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<ZandorMain_Language>(), key), variables);
}

// Only what is async-signal-safe: the process is in an unknown state here.
extern "C" void OnSegmentationFault(int /*signal*/, siginfo_t* /*info*/, void* /*context*/)
{
    // A link planted in its place must not lead the stack over some other file, nor a
    // FIFO there hold the process that should end.
    NFileDescriptor log = NFileReader::OpenWithoutLink(ZandorMain::SEGFAULT_LOG, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fd = log.Get();
    if (fd >= 0) {
        void* frames[ZandorMain::BACKTRACE_FRAMES];
        const int count = ::backtrace(frames, ZandorMain::BACKTRACE_FRAMES);
        static const char header[] = "--- Stack Trace---\n";
        (void)!::write(STDERR_FILENO, header, sizeof header - 1);
        ::backtrace_symbols_fd(frames, count, fd);
        log.Close();
    } else {
        static const char text[] = "error openning segfault log, caught segfault\n";
        (void)!::write(STDERR_FILENO, text, sizeof text - 1);
    }
    ::_exit(1);
}

// Lock-free, so the signal handler may store into it.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is raised from a signal handler");

// Written by the signal handler, so that a wait on standard input ends with the
// stop whichever thread the signal was delivered to.
int gStopPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int /*signal*/)
{
    gStopRequested.store(true);
    if (gStopPipe[1] >= 0) {
        const char byte = 1;
        (void)!::write(gStopPipe[1], &byte, 1);
    }
}

// "--cmd": one integer from standard input, or a stop request, whichever comes first.
void ReadTestCommand()
{
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {gStopPipe[0], POLLIN, 0}};
    for (;;) {
        if (gStopRequested.load()) {
            return;
        }
        const int ready = ::poll(waits, gStopPipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            int number = 0;
            std::cin >> number;
            return;
        }
        if (ready < 0) {
            return;
        }
    }
}

// "3" -> 3; text without leading digits counts as 0.
int ParseCount(const std::string& text)
{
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

// The number of a setup an earlier recovery set aside: "setup_Error" is 1,
// "setup_Error_<n>" is n; 0 for any other name.
int RecoveryNumber(const std::string& name)
{
    const std::string base = ZandorMain::ERROR_SETUP_FOLDER;
    if (name == base) {
        return 1;
    }
    if (name.size() <= base.size() + 1 || name.compare(0, base.size() + 1, base + "_") != 0) {
        return 0;
    }
    const std::string digits = name.substr(base.size() + 1);
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stoi(digits) > 1 ? std::stoi(digits) : 0;
}

// The setups set aside so far, oldest first.
std::vector<std::pair<int, std::string>> RecoveredSetups()
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (fs::directory_iterator at(".", error), end; !error && at != end; at.increment(error)) {
        const std::string name = at->path().filename().string();
        const int number = RecoveryNumber(name);
        if (number > 0) {
            found.emplace_back(number, name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The name after every earlier recovery's: "setup_Error", then "setup_Error_2", ...
// Numbers only grow, so that the oldest copies are the ones to remove.
std::string FreeRecoveryName()
{
    const auto found = RecoveredSetups();
    const int next = found.empty() ? 1 : found.back().first + 1;
    return next == 1 ? ZandorMain::ERROR_SETUP_FOLDER : std::string(ZandorMain::ERROR_SETUP_FOLDER) + "_" +
                                                            std::to_string(next);
}

// Each recovery keeps a whole setup: without a limit a machine in a crash loop
// fills its disk with them. The oldest copy is the one that holds the operator's
// settings (a start after a recovery sets aside little more than the defaults), so it
// is never removed; of the later ones the newest few stay.
void RemoveOldRecoveredSetups()
{
    auto found = RecoveredSetups();
    if (found.empty()) {
        return;
    }
    found.erase(found.begin());
    while (found.size() > static_cast<size_t>(ZandorMain::KEPT_LATER_ERROR_SETUPS)) {
        const std::string name = found.front().second;
        found.erase(found.begin());
        std::error_code error;
        fs::remove_all(name, error);
        if (error) {
            std::printf("Crash loop: the older setup copy %s could not be removed: %s\n", name.c_str(),
                        error.message().c_str());
            NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: older setup copy %s not removed: %s",
                      name.c_str(), error.message().c_str());
            continue;
        }
        std::printf("Crash loop: the older setup copy %s was removed; the first one and the newest %d are kept\n",
                    name.c_str(), ZandorMain::KEPT_LATER_ERROR_SETUPS);
        NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: older setup copy %s removed", name.c_str());
    }
}

// Whether a new file can be made in the folder: a read-only mount, a closed folder,
// an access list or a full inode table all show as the reason the make fails with.
bool TakesFiles(const std::string& folder, std::string& reason)
{
    const std::string probe = NFolder::AddSlash(folder) + ZandorMain::WRITE_PROBE;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
        // Left by a start that ended between the make and the removal.
        ::unlink(probe.c_str());
    }
    reason = std::strerror(errno);
    return false;
}

void PrintStartupEnded()
{
    std::printf("\nStart-up ended: a stage failed, the stages after it were left out\n");
}

// The last line of every end but the console's. It and every line before it are
// written here, while the program still holds its working folder: a start that comes
// once the lock is gone never finds this program's log still being written.
int End(int status)
{
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Program ends with exit status %d", status);
    for (int category = 0; NLog::Exists() && category < NLog::CATEGORY_COUNT; ++category) {
        NLog::GetInstance()->WriteLog(static_cast<NLog::LOG_CATEGORY>(category));
    }
    std::fflush(stdout);
    return status;
}

void SayStop()
{
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Stop requested: the system shuts down");
    std::printf("Stop requested: the system shuts down\n");
}

// Copies a record into place and reads it back; the old file is removed only after.
bool MoveRecord(const std::string& from, const std::string& to)
{
    // A record in place that is not older than the old one was copied there at an
    // earlier start whose removal failed, and the tracer may have written it since:
    // copying the old one again would take back its calibrations.
    std::error_code timeError;
    const fs::file_time_type placed = fs::last_write_time(to, timeError);
    const bool inPlace = !timeError;
    const fs::file_time_type old = fs::last_write_time(from, timeError);
    if (inPlace && !timeError && placed >= old) {
        if (std::remove(from.c_str()) != 0) {
            std::printf("%s is already in place as %s but still could not be removed: %s\n", from.c_str(),
                        to.c_str(), std::strerror(errno));
        }
        return true;
    }
    std::string content;
    if (!NFileReader::ReadWhole(from, content)) {
        std::printf("Cannot read %s: left where it is\n", from.c_str());
        return false;
    }
    std::string error;
    if (!NAtomicFile::Replace(to, content, error)) {
        std::printf("Cannot write %s (%s): %s left where it is\n", to.c_str(), error.c_str(), from.c_str());
        return false;
    }
    std::string check;
    if (!NFileReader::ReadWhole(to, check) || check != content) {
        std::printf("%s does not read back as %s: the old file is kept\n", to.c_str(), from.c_str());
        return false;
    }
    if (std::remove(from.c_str()) != 0) {
        std::printf("%s moved to %s but could not be removed: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
    }
    return true;
}

// The libraries start from the install folder's defaults; without them the machine still
// starts (the defaults are only read, never required), but with an empty tool catalog
// and libraries, which the operator and the log must hear about rather than guess.
void SayWhatDefaultsAreMissing()
{
    static const char* const DEFAULTS[] = {"./defaults/toolCatalog/", "./defaults/process/", "./defaults/materials.xml"};
    std::string missing;
    std::error_code error;
    for (const char* path : DEFAULTS) {
        if (!fs::exists(path, error)) {
            missing += missing.empty() ? path : std::string(", ") + path;
        }
    }
    if (missing.empty()) {
        return;
    }
    std::printf("Defaults missing: %s; the tool catalog and libraries start without them\n", missing.c_str());
    std::fflush(stdout);
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1,
              "Defaults missing: %s; the tool catalog and libraries start without them", missing.c_str());
}

void PrintFailure(const char* name, const char* what)
{
    std::printf("%s construction %s", name, what);
}

} // namespace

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

void ZandorMain::EnterInstallFolder(const std::string& installFolder, const std::string& workingFolder)
{
    // The folder's name without its outer slashes, as it shows inside a longer path.
    std::string name = installFolder;
    while (!name.empty() && name.front() == '/') {
        name.erase(name.begin());
    }
    while (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    if (name.empty() || NFolder::GetCurrentWorkingDirectory().find(name) == std::string::npos) {
        return;
    }
    // The install folder is root's and holds the program's files only: a system that
    // still starts the program there, as the first release's did, means the program's
    // own working folder, where the upgrade moved its state.
    std::error_code error;
    if (!workingFolder.empty() && fs::is_directory(workingFolder, error)) {
        if (::chdir(workingFolder.c_str()) == 0) {
            std::printf("Started in the install folder %s: the program works in %s\n", installFolder.c_str(),
                        workingFolder.c_str());
            std::fflush(stdout);
            return;
        }
        std::printf("Cannot change to %s: %s\n", workingFolder.c_str(), std::strerror(errno));
    }
    if (::chdir(installFolder.c_str()) != 0) {
        std::printf("Cannot change to %s: %s\n", installFolder.c_str(), std::strerror(errno));
    }
}

std::unique_ptr<NFileDescriptor> ZandorMain::LockWorkingFolder()
{
    const std::string lockFile = NFolder::AddSlash(NFolder::GetCurrentWorkingDirectory()) + LOCK_FILE;
    // Opened without truncating: while another start holds it, its process id stays.
    auto lock = std::make_unique<NFileDescriptor>(
        NFileReader::OpenWithoutLink(LOCK_FILE, O_RDWR | O_CREAT, 0644).Release());
    if (lock->Get() < 0) {
        Refuse("ERR_FOLDER_NOT_LOCKED", lockFile, std::strerror(errno));
    }
    // flock, not fcntl: a record lock would go with the first descriptor of the file
    // that any part of the program closed; this one goes only with the program.
    if (::flock(lock->Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            Refuse("ERR_FOLDER_NOT_LOCKED", lockFile, std::strerror(errno));
        }
        char text[32] = {};
        const ssize_t got = ::pread(lock->Get(), text, sizeof text - 1, 0);
        const std::string holder(text, got > 0 ? static_cast<size_t>(got) : 0);
        const size_t digits = holder.find_first_not_of("0123456789");
        const std::string id = holder.substr(0, digits);
        // The holder writes its id just after it took the lock.
        Refuse("ERR_FOLDER_IN_USE", NFolder::GetCurrentWorkingDirectory(), id.empty() ? "(not written yet)" : id);
    }
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lock->Get(), 0) != 0 ||
        ::pwrite(lock->Get(), id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        // A full disk: the folder is locked all the same, only a second start cannot name us.
        std::printf("Cannot write the process id into %s: %s\n", lockFile.c_str(), std::strerror(errno));
    }
    return lock;
}

void ZandorMain::SecureSetupFolder()
{
    std::string error;
    if (!NSecretFiles::Secure(SETUP_FOLDER, error)) {
        std::printf("Settings folder: %s\n", error.c_str());
    }
}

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
        moved = MoveRecord(folder + "Constants.dat", ConstantsFileName) && moved;
    }
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Older tracer records in %s %s", folder.c_str(),
              moved ? "moved to setup/" : "could not all be moved; what was not moved is kept there");
    return moved ? MoveResult::MOVED : MoveResult::FAILED;
}

ZandorMain::CrashLoopGuard ZandorMain::GuardCrashLoop()
{
    CrashLoopGuard guard;
    std::string text;
    if (NFileReader::ReadWhole(STARTUP_COUNTER_FILE, text)) {
        guard.mCount = ParseCount(text) + 1;
    }
    NFolder::CreateFolder("logs");
    std::string error;
    if (!NAtomicFile::Replace(STARTUP_COUNTER_FILE, std::to_string(guard.mCount), error)) {
        std::printf("Cannot write %s: %s\n", STARTUP_COUNTER_FILE, error.c_str());
    }
    std::printf("Startup Count with Error = %d\n", guard.mCount);
    std::fflush(stdout);
    if (guard.mCount > CRASH_LOOP_COUNT) {
        guard.mRecovery = RecoverSetup();
    }
    return guard;
}

void ZandorMain::TakeBackCount(const CrashLoopGuard& guard)
{
    std::string text;
    if (!NFileReader::ReadWhole(STARTUP_COUNTER_FILE, text) || text != std::to_string(guard.mCount)) {
        return;
    }
    // A count of 0 was written where there was none.
    std::string error;
    const bool done = guard.mCount == 0
                          ? std::remove(STARTUP_COUNTER_FILE) == 0
                          : NAtomicFile::Replace(STARTUP_COUNTER_FILE, std::to_string(guard.mCount - 1), error);
    if (!done) {
        std::printf("Cannot take back the start's count in %s: %s\n", STARTUP_COUNTER_FILE,
                    error.empty() ? std::strerror(errno) : error.c_str());
        return;
    }
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1,
              "Orderly stop: this start does not count as a failed one (count back to %d)", guard.mCount - 1);
}

ZandorMain::SetupRecovery ZandorMain::RecoverSetup()
{
    SetupRecovery recovery;
    const std::string name = FreeRecoveryName();
    std::error_code error;
    fs::rename(SETUP_FOLDER, name, error);
    if (error) {
        recovery.mOutcome = SetupRecovery::FAILED;
        recovery.mDetail = "the setup could not be moved to " + name + " (" + error.message() + ")";
        std::printf("Crash loop: the setup could not be moved to %s (%s); it is left as it is\n", name.c_str(),
                    error.message().c_str());
        NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: setup not moved to %s: %s",
                  name.c_str(), error.message().c_str());
        std::fflush(stdout);
        return recovery;
    }
    recovery.mOutcome = SetupRecovery::RESTORED;
    recovery.mDetail = name;
    fs::create_directories(SETUP_FOLDER, error);
    SecureSetupFolder();
    const std::string kept = name + "/machine.xml";
    std::string content;
    bool restored = false;
    if (NFileReader::ReadWhole(kept, content)) {
        std::string writeError;
        restored = NAtomicFile::Replace(std::string(SETUP_FOLDER) + "/machine.xml", content, writeError);
    }
    std::printf("Crash loop: the setup was moved to %s; %s, every other setup file starts from its defaults\n",
                name.c_str(), restored ? "its machine.xml was brought back" : "it held no machine.xml to bring back");
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Crash loop: setup moved to %s, machine.xml %s",
              name.c_str(), restored ? "restored" : "not restored");
    RemoveOldRecoveredSetups();
    std::fflush(stdout);
    return recovery;
}

void ZandorMain::CheckFoldersTakeFiles()
{
    std::string reason;
    if (!TakesFiles(".", reason)) {
        Refuse("ERR_WORKING_FOLDER_NOT_WRITABLE", NFolder::GetCurrentWorkingDirectory(), reason);
    }
    if (!TakesFiles("logs", reason)) {
        Refuse("ERR_FOLDER_NOT_WRITABLE", "logs/", reason);
    }
    // Made by the machine on a first start; a plain file in its place is the machine's to report.
    std::error_code error;
    if (fs::is_directory(SETUP_FOLDER, error) && !TakesFiles(SETUP_FOLDER, reason)) {
        Refuse("ERR_FOLDER_NOT_WRITABLE", std::string(SETUP_FOLDER) + "/", reason);
    }
}

void ZandorMain::InstallSegfaultHandler()
{
    NFolder::CreateFolder("logs");
    // The first backtrace loads the unwinder, which the handler must not have to do.
    void* frames[1];
    (void)::backtrace(frames, 1);
    struct sigaction action {};
    action.sa_sigaction = &OnSegmentationFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
}

void ZandorMain::InstallStopHandler()
{
    if (gStopPipe[0] < 0 && ::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gStopPipe[0] = gStopPipe[1] = -1;
    }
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

bool ZandorMain::PauseUnlessStopped(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd wait = {gStopPipe[0], POLLIN, 0};
    while (!gStopRequested.load()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return true;
        }
        // Without the pipe only the signal's interruption ends the wait early.
        if (::poll(&wait, gStopPipe[0] >= 0 ? 1 : 0, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            return !gStopRequested.load();
        }
    }
    return false;
}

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

bool ZandorMain::RunStage(const char* name, const std::function<void()>& stage)
{
    // The log keeps why, not only that: the console is gone once the program is.
    std::string reason;
    try {
        stage();
        return true;
    } catch (const NUtils::NWException& error) {
        PrintFailure(name, "not working because:\n");
        error.DebugPrint();
        reason = error.ToString();
    } catch (const Kervanta::Services::Connector::KervantaServiceException& error) {
        // The connector's failures carry their text beside what().
        PrintFailure(name, "caught std exception: ");
        std::printf("%s", error.GetMessage().c_str());
        reason = error.GetMessage();
    } catch (const std::exception& error) {
        PrintFailure(name, "caught std exception: ");
        std::printf("%s", error.what());
        reason = error.what();
    } catch (...) {
        PrintFailure(name, "caught unknown exception:\n");
        reason = "unknown exception";
    }
    std::fflush(stdout);
    NLog::Log(LOG_SOURCE, NLog::LOG_INIT, NLog::LOG_LEVEL_1, "Start-up stage %s failed: %s", name, reason.c_str());
    return false;
}

int ZandorMain::Run(int argc, char** argv, const ZandorSettings& settings)
{
    // Standard output is a pipe under tools/run and systemd, where it would otherwise
    // go out in blocks: each line reaches the terminal and logs/console.log as it is
    // written, and in its order with what the other logs say.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::umask(PROCESS_UMASK);
    // First of all, so that a stop in the start pause ends the program in its order too.
    InstallStopHandler();
    const CommandLine line = ReadCommandLine(argc, argv);
    std::printf("CWD = %s\n", NFolder::GetCurrentWorkingDirectory().c_str());
    std::fflush(stdout);
    const bool paused = PauseUnlessStopped(settings.mStartDelayMs);
    EnterInstallFolder(settings.mInstallFolder, settings.mWorkingFolder);
    if (!paused) {
        SayStop();
        return End(0);
    }
    // A working folder the program may not write to holds no log, no start-up count and
    // no setup of its own: say which folder and why and end as a failed stage before
    // anything is moved or counted as a start.
    if (!RunStage("logs", [] { NFolder::CreateFolder("logs"); }) || !RunStage("folders", CheckFoldersTakeFiles)) {
        PrintStartupEnded();
        return End(EXIT_STAGE_FAILED);
    }
    // One program per working folder, from before anything in it is moved, counted,
    // written or removed until the log's last line: two would write the same settings
    // and remove each other's unfinished archives. A start that finds it in use says so
    // on its console alone: the log there is the running program's.
    std::unique_ptr<NFileDescriptor> folderLock;
    try {
        folderLock = LockWorkingFolder();
    } catch (const NUtils::NWException& error) {
        std::printf("%s\n", error.ToString().c_str());
        PrintStartupEnded();
        std::fflush(stdout);
        return EXIT_STAGE_FAILED;
    }
    MoveOldSetupRecords(settings.mOldSetupFolder);
    InstallSegfaultHandler();

    if (line.mConsole) {
        // The console program knows no stop request: Ctrl-C ends it as it always did.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        if (gStopRequested.load()) {
            SayStop();
            return End(0);
        }
        std::printf("Starting Console App for testing Tracer\n");
        std::fflush(stdout);
        APP_Initialize();
        gWriteTempDebugFiles = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MainLoop();
        return EXIT_CONSOLE;
    }

    // From here on a stop request (SIGINT, SIGTERM) ends every mode the same way: the
    // stage under way finishes, the later ones are left out, and the system is taken
    // down in its order with the log's last lines written.
    NUserManagement::Configure(NUserManagement::Settings());
    auto system = std::make_unique<SystemZDR>();
    const CrashLoopGuard guard = GuardCrashLoop();
    system->SetSetupRecovery(guard.mRecovery);

    SayWhatDefaultsAreMissing();
    bool built = true;
    const auto goOn = [&] { return built && !gStopRequested.load(); };
    if (goOn()) {
        built = RunStage("NMachine", [&] { system->CreateMachine(); });
    }
    if (goOn() && line.mExport) {
        ExportTranslations();
    }
    if (goOn()) {
        system->CreateTray();
        built = RunStage("NEdgerCycle", [&] { system->CreateCycle(); });
    }
    bool stopSeen = false;
    if (goOn() && line.mCommand) {
        std::printf("Test command line\n");
        std::fflush(stdout);
        ReadTestCommand();
    } else if (goOn() && !line.mExport) {
        built = RunStage("W6UI", [&] { system->CreateUI(settings.mBroker, settings.mHeartbeatPassMs, &gStopRequested); });
        // The heartbeat loop says so itself when it ends for a stop.
        stopSeen = built;
    }
    if (!built) {
        PrintStartupEnded();
    } else if (gStopRequested.load() && !stopSeen) {
        SayStop();
    }
    const int status = built ? system->mExitCode : EXIT_STAGE_FAILED;
    std::fflush(stdout);
    // The cycle is over once the system is: whatever it would still have confirmed or
    // reported about this start, it has.
    system.reset();
    if (status == 0 && gStopRequested.load()) {
        TakeBackCount(guard);
    }
    return End(status);
}
