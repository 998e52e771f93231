#include "tests/app/ZandorChild.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"

#include "utils/NLog.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The built program, started as the instrument starts it, in a scratch folder laid
// out for simulation. No broker listens on the port these runs are given.

namespace fs = std::filesystem;
using AppTest::ZandorChild;
using ZandorTest::ReadFile;

namespace {

constexpr int NO_BROKER_PORT = 1;

// Every path under the working folder with its size, the programs' output files aside.
std::map<std::string, std::uintmax_t> Listing()
{
    std::map<std::string, std::uintmax_t> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        if (entry.path().parent_path() != "." || entry.path().extension() != ".out") {
            entries[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
        }
    }
    return entries;
}

// The listing without the program's own logs, which say why a start ended where it could write them.
std::map<std::string, std::uintmax_t> ListingBesideTheLogs()
{
    std::map<std::string, std::uintmax_t> entries = Listing();
    for (auto at = entries.begin(); at != entries.end();) {
        const fs::path path = at->first;
        const bool log = path.parent_path() == "./logs" && path.extension() == ".log" &&
                         path.filename() != "StartupLog.log";
        at = log ? entries.erase(at) : std::next(at);
    }
    return entries;
}

class ZandorProgram : public testing::Test {
protected:
    void SetUp() override
    {
        AppTest::PrepareSimulationFolder();
    }

    int Run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        ZandorChild child(arguments, AppTest::SimulationEnvironment(NO_BROKER_PORT), input);
        const int status = child.Wait(ZandorTest::Scaled(std::chrono::seconds(120)));
        mOutput = child.Output();
        return status;
    }
    bool Printed(const std::string& text) const { return mOutput.find(text) != std::string::npos; }

    ZandorTest::ScratchDir mScratch;
    std::string mOutput;
};

} // namespace

TEST_F(ZandorProgram, CommandLineModesEndWithTheirStatus)
{
    struct Case {
        std::vector<std::string> mArguments;
        std::string mInput;
        int mStatus;
        std::vector<std::string> mPrinted;
        std::vector<std::string> mNotPrinted;
    };
    const std::vector<Case> cases = {
        {{"--cmd"}, "7\n", 0, {"Arg : 1 --cmd", "Create Machine ", "Create Cycle ", "Test command line"},
         {"Create UI ", "Create Connector "}},
        {{"any", "CONSOLE"}, "", 1, {"Arg : 2 CONSOLE", "Starting Console App for testing Tracer"},
         {"Create Machine ", "Startup Count with Error"}},
        {{"CONSOLE", "--cmd"}, "", 1, {"Starting Console App for testing Tracer"}, {"Test command line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mArguments.front() + (c.mArguments.size() > 1 ? " " + c.mArguments[1] : ""));
        EXPECT_EQ(Run(c.mArguments, c.mInput), c.mStatus) << mOutput;
        EXPECT_TRUE(Printed("Hello World!\n\n"));
        for (const std::string& text : c.mPrinted) {
            EXPECT_TRUE(Printed(text)) << text;
        }
        for (const std::string& text : c.mNotPrinted) {
            EXPECT_FALSE(Printed(text)) << text;
        }
    }
}

// SIGTERM and SIGINT end every mode in its order: status 0, the stop said, the log's
// last line written. Without a broker a full start runs on (the broker may come
// later): "--cmd" counts only as the first argument, so "any --cmd" is such a start.
TEST_F(ZandorProgram, AStopSignalEndsEveryModeInItsOrder)
{
    struct Case {
        std::vector<std::string> mArguments;
        std::string mSignalAfter; // printed by the program before the signal is sent
        int mSignal;
        std::vector<std::string> mNotPrinted;
    };
    const std::vector<Case> cases = {
        {{"--cmd"}, "Test command line", SIGTERM, {"Create UI "}},
        {{"--cmd"}, "Test command line", SIGINT, {"Create UI "}},
        // During the machine stage, before the HMI exists.
        {{}, "Create Machine ", SIGTERM, {}},
        {{"any", "--cmd"}, "No link to the broker yet", SIGTERM, {"Test command line", "a stage failed"}},
        {{}, "Start Cycle", SIGINT, {"a stage failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.mArguments.empty() ? std::string("(full start)") : c.mArguments.front()) + " " +
                     c.mSignalAfter);
        std::remove("logs/init.log");
        // Each case a first start: none of them may count towards a crash loop.
        std::remove("logs/StartupLog.log");
        ZandorChild child(c.mArguments, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput());
        ASSERT_TRUE(child.WaitForOutput(c.mSignalAfter, ZandorTest::Scaled(std::chrono::seconds(120))))
            << child.Output();
        ASSERT_TRUE(child.Signal(c.mSignal));
        EXPECT_EQ(child.Wait(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << child.Output();
        const std::string output = child.Output();
        EXPECT_NE(output.find("Stop requested: the system shuts down"), std::string::npos) << output;
        for (const std::string& text : c.mNotPrinted) {
            EXPECT_EQ(output.find(text), std::string::npos) << text;
        }
        EXPECT_NE(ReadFile("logs/init.log").find("Program ends with exit status 0"), std::string::npos);
        EXPECT_TRUE(fs::exists("setup/machine.xml"));
        EXPECT_FALSE(fs::exists("setup_Error"));
    }
}

// A stage that cannot be built ends the start with status 2; the log says which stage
// and why, and nothing of the setup is moved or removed.
TEST_F(ZandorProgram, AFailedStageEndsWithTwoLogsWhyAndLeavesTheSetupAlone)
{
    struct Case {
        std::string mBlocked; // a plain file where the machine needs a folder
        std::string mLogged;
    };
    const std::vector<Case> cases = {
        {"setup", "Start-up stage NMachine failed: filesystem error: cannot create folder: Not a directory [setup]"},
        // The working folder does not take the machine's folders.
        {"Frames", "Start-up stage NMachine failed: filesystem error: cannot create folder: Not a directory [Frames]"},
    };
    const std::string machine = ReadFile("setup/machine.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mBlocked);
        std::remove("logs/init.log");
        fs::remove_all(c.mBlocked);
        std::ofstream(c.mBlocked) << "kept as it is";
        EXPECT_EQ(Run({"--cmd"}, "1\n"), 2) << mOutput;
        EXPECT_TRUE(Printed("a stage failed"));
        EXPECT_FALSE(Printed("Test command line"));
        const std::string log = ReadFile("logs/init.log");
        EXPECT_NE(log.find(c.mLogged), std::string::npos) << log;
        EXPECT_NE(log.find("Program ends with exit status 2"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(c.mBlocked), "kept as it is");
        EXPECT_FALSE(fs::exists("setup_Error"));
        fs::remove(c.mBlocked);
        if (c.mBlocked == "setup") {
            fs::create_directories("setup");
            std::ofstream("setup/machine.xml", std::ios::binary) << machine;
        } else {
            EXPECT_EQ(ReadFile("setup/machine.xml").empty(), false) << "the setup is still there";
        }
    }
}

// Whether a user of no group of the file's could start it: every folder on its way
// and the file itself let others through.
static bool OthersMayRun(const fs::path& program)
{
    std::error_code error;
    if ((fs::status(program, error).permissions() & fs::perms::others_exec) == fs::perms::none) {
        return false;
    }
    for (fs::path folder = fs::absolute(program).parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if ((fs::status(folder, error).permissions() & fs::perms::others_exec) == fs::perms::none) {
            return false;
        }
        if (folder == folder.root_path()) {
            break;
        }
    }
    return true;
}

// The built program and its library copied into a fresh folder under the system's
// temporary folder that every user may enter, removed at the end.
class OpenCopy {
public:
    OpenCopy()
    {
        std::string pattern = "/tmp/zandor-open-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the program's copy");
        }
        mFolder = pattern;
        fs::permissions(mFolder, fs::perms(0755));
        fs::copy_file(ZANDOR_PROGRAM, Program());
        fs::copy_file(ZANDOR_HMI_LIBRARY, mFolder + "/" + fs::path(ZANDOR_HMI_LIBRARY).filename().string());
    }
    ~OpenCopy()
    {
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    OpenCopy(const OpenCopy&) = delete;
    OpenCopy& operator=(const OpenCopy&) = delete;

    const std::string& Folder() const { return mFolder; }
    std::string Program() const { return mFolder + "/Zandor"; }

    // The variables the copy needs: its library, and a sanitizer's suppressions file,
    // which it cannot read where the build folder is, copied beside it.
    void SetEnvironment(std::map<std::string, std::string>& environment) const
    {
        environment["LD_LIBRARY_PATH"] = mFolder;
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            if (value == nullptr) {
                continue;
            }
            std::string options = value;
            const std::string key = "suppressions=";
            const size_t at = options.find(key);
            if (at != std::string::npos) {
                const size_t from = at + key.size();
                const size_t end = options.find(':', from);
                const std::string file = options.substr(from, end == std::string::npos ? end : end - from);
                const std::string copy = mFolder + "/" + name + ".supp";
                fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
                options.replace(from, file.size(), copy);
            }
            environment[name] = options;
        }
    }

private:
    std::string mFolder;
};

// The program started as a user without privileges: the test's own when the test is
// not root; else "nobody", for whom a folder of root's is closed unless it is open to
// all. A build folder closed to other users (a clone under /root, a mktemp -d folder):
// nobody starts a copy of the program and its library in a folder open to all.
class UnprivilegedStart {
public:
    UnprivilegedStart() : mRoot(::geteuid() == 0), mNobody(mRoot ? ::getpwnam("nobody") : nullptr)
    {
        if (mRoot && mNobody != nullptr && !OthersMayRun(ZANDOR_PROGRAM)) {
            mCopy = std::make_unique<OpenCopy>();
        }
    }

    // False when the test is root and there is no one else to start the program as.
    bool Possible() const { return !mRoot || mNobody != nullptr; }
    bool AsNobody() const { return mRoot; }
    // Gives path to the user the program runs as, when that is not the test's.
    void Hand(const fs::path& path) const
    {
        if (mRoot) {
            fs::permissions(path, fs::perms(0755));
            ::chown(path.c_str(), mNobody->pw_uid, mNobody->pw_gid);
        }
    }

    std::unique_ptr<ZandorChild> Start(const std::vector<std::string>& arguments, const std::string& input,
                                       const std::string& folder = "") const
    {
        std::map<std::string, std::string> environment = AppTest::SimulationEnvironment(NO_BROKER_PORT);
        return Start(arguments, environment, input, folder);
    }
    std::unique_ptr<ZandorChild> Start(const std::vector<std::string>& arguments,
                                       std::map<std::string, std::string> environment, const std::string& input,
                                       const std::string& folder) const
    {
        if (mCopy) {
            mCopy->SetEnvironment(environment);
        }
        if (!mRoot) {
            return std::make_unique<ZandorChild>(arguments, environment, input, ZandorChild::Place{folder});
        }
        const ZandorChild::User nobody{mNobody->pw_uid, mNobody->pw_gid, mCopy ? mCopy->Program() : ""};
        return std::make_unique<ZandorChild>(arguments, environment, input, ZandorChild::Place{folder}, &nobody);
    }

private:
    bool mRoot;
    const struct passwd* mNobody;
    std::unique_ptr<OpenCopy> mCopy;
};

// A working folder the program may not write to: it ends with 2 and says why on the
// console (the log cannot be written there); nothing in the folder is moved or removed
// and the start is not counted towards a crash loop. The same for each folder it must
// write to, which an earlier start made and which is now closed. Root writes anywhere,
// so a test run as root starts the program as "nobody", for whom a folder of root's
// is closed unless it is open to all.
TEST_F(ZandorProgram, AWorkingFolderWithoutWriteAccessEndsWithTwoAndLeavesItAlone)
{
    const UnprivilegedStart start;
    if (!start.Possible()) {
        GTEST_SKIP() << "no unprivileged user to run the program as";
    }
    const bool root = start.AsNobody();
    struct Case {
        bool mLogsThere; // an earlier start made "logs/"
        std::vector<std::string> mClosed; // the others stay open to the program
        std::string mPrinted;
    };
    const std::vector<Case> cases = {
        // The first start in such a folder ends at the log's own stage.
        {false, {"."}, "logs construction caught std exception: filesystem error: cannot create folder: Permission "
                       "denied [logs]"},
        {true, {".", "logs"}, "The program cannot write in its working folder " + fs::current_path().string() +
                                  ": Permission denied"},
        {true, {"."}, "The program cannot write in its working folder " + fs::current_path().string() +
                          ": Permission denied"},
        {true, {"logs"}, "The program cannot write in the folder logs/ of its working folder: Permission denied"},
        {true, {"setup"}, "The program cannot write in the folder setup/ of its working folder: Permission denied"},
    };
    const fs::perms closed = root ? fs::perms(0755) : fs::perms(0555);
    const fs::perms open = root ? fs::perms(0777) : fs::perms(0755);
    // The test program's own log writes into the working folder of the moment, which
    // is this one, and makes "logs/" when it is not there: it stays quiet here, so the
    // folder holds only what the child made. It is not made for this either: its
    // thread makes "logs/" when it starts, whenever that is.
    NLog::mMinLogLevel = -1;
    if (NLog::Exists()) {
        for (int category = 0; category < NLog::CATEGORY_COUNT; ++category) {
            NLog::GetInstance()->WriteLog(static_cast<NLog::LOG_CATEGORY>(category));
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((c.mLogsThere ? "logs/ there, closed: " : "no logs/, closed: ") + c.mClosed.front());
        fs::remove_all("logs");
        if (c.mLogsThere) {
            fs::create_directories("logs");
            std::ofstream("logs/StartupLog.log") << "1";
        }
        const auto before = ListingBesideTheLogs();
        std::vector<std::string> folders = {"."};
        if (c.mLogsThere) {
            folders.push_back("logs");
        }
        folders.push_back("setup");
        for (const std::string& folder : folders) {
            const bool isClosed = std::find(c.mClosed.begin(), c.mClosed.end(), folder) != c.mClosed.end();
            fs::permissions(folder, isClosed ? closed : open);
        }
        const std::unique_ptr<ZandorChild> child = start.Start({"--cmd"}, "1\n");
        const int status = child->Wait(ZandorTest::Scaled(std::chrono::seconds(120)));
        mOutput = child->Output();
        for (const std::string& folder : folders) {
            fs::permissions(folder, fs::perms(0755));
        }
        EXPECT_EQ(status, 2) << mOutput;
        EXPECT_TRUE(Printed(c.mPrinted)) << mOutput;
        EXPECT_TRUE(Printed("Start-up ended: a stage failed")) << mOutput;
        EXPECT_FALSE(Printed("Test command line")) << mOutput;
        EXPECT_EQ(ListingBesideTheLogs(), before);
        EXPECT_EQ(ReadFile("setup/machine.xml").empty(), false);
        if (c.mLogsThere) {
            EXPECT_EQ(ReadFile("logs/StartupLog.log"), "1") << "the start counted towards a crash loop";
        }
    }
}

// The installed instrument: the install folder root's, holding the program's files
// only, and the working folder the user's, with a link to the install's defaults. A
// system that starts the program inside the install folder, as the first release's
// did, has it work in the working folder, which it says; nothing is made in the
// install folder.
TEST_F(ZandorProgram, AStartInTheInstallFolderWorksInTheInstalledWorkingFolder)
{
    const UnprivilegedStart start;
    if (!start.Possible()) {
        GTEST_SKIP() << "no unprivileged user to run the program as";
    }
    const fs::path root = fs::current_path() / "root";
    const fs::path install = root / "opt/kervanta/zandor";
    const fs::path working = root / "var/lib/zandor";
    fs::create_directories(install / "bin");
    fs::create_directories(working);
    fs::rename("defaults", install / "defaults");
    fs::rename("setup", working / "setup");
    fs::create_directory_symlink(install / "defaults", working / "defaults");
    for (fs::path folder = install; folder != fs::current_path().parent_path(); folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms(0755));
    }
    for (fs::path folder = working; folder != root; folder = folder.parent_path()) {
        fs::permissions(folder, fs::perms(0755));
    }
    for (const fs::path& path : {working, working / "setup", working / "setup/machine.xml"}) {
        start.Hand(path);
    }
    // Closed to the program's user, as root's install folder is.
    const fs::perms installMode = start.AsNobody() ? fs::perms(0755) : fs::perms(0555);
    fs::permissions(install, installMode);
    fs::permissions(install / "bin", installMode);
    std::set<std::string> installed;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(install)) {
        installed.insert(entry.path().string());
    }

    std::map<std::string, std::string> environment = AppTest::SimulationEnvironment(NO_BROKER_PORT);
    environment["ZANDOR_INSTALL_DIR"] = install.string();
    environment["ZANDOR_WORKING_DIR"] = working.string();
    const std::unique_ptr<ZandorChild> child = start.Start({"--cmd"}, environment, "1\n", (install / "bin").string());
    const int status = child->Wait(ZandorTest::Scaled(std::chrono::seconds(120)));
    mOutput = child->Output();
    fs::permissions(install, fs::perms(0755));
    fs::permissions(install / "bin", fs::perms(0755));

    EXPECT_EQ(status, 0) << mOutput;
    EXPECT_TRUE(Printed("Started in the install folder " + install.string() + "/: the program works in " +
                        working.string() + "/"))
        << mOutput;
    EXPECT_TRUE(Printed("Test command line")) << mOutput;
    EXPECT_NE(ReadFile((working / "logs/init.log").string()).find("Program ends with exit status 0"),
              std::string::npos);
    EXPECT_EQ(ReadFile((working / "logs/StartupLog.log").string()), "0");
    EXPECT_TRUE(fs::exists(working / "setup/preferences.xml"));
    const std::string machine = ReadFile((working / "setup/machine.xml").string());
    EXPECT_NE(machine.find("<SimulationMode valid=\"yes\" empty=\"no\">true"), std::string::npos);
    std::set<std::string> after;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(install)) {
        after.insert(entry.path().string());
    }
    EXPECT_EQ(after, installed);
}

// One program per working folder: a second start beside a running one ends at once
// with 2 and names the running one's process; it neither counts a start nor writes
// the log or the lock of the running one. Once that one has ended, a start goes on.
TEST_F(ZandorProgram, ASecondStartInAUsedWorkingFolderEndsWithTwoAndTouchesNothing)
{
    ZandorChild first({"--cmd"}, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput());
    ASSERT_TRUE(first.WaitForOutput("Test command line", ZandorTest::Scaled(std::chrono::seconds(120))))
        << first.Output();
    const std::string count = ReadFile("logs/StartupLog.log");
    const std::string lock = ReadFile("program.lock");
    EXPECT_EQ(lock, std::to_string(first.Pid()) + "\n");
    const auto before = ListingBesideTheLogs();

    ZandorChild second({"--cmd"}, AppTest::SimulationEnvironment(NO_BROKER_PORT), "1\n",
                       ZandorChild::Place{"", "second.out"});
    EXPECT_EQ(second.Wait(ZandorTest::Scaled(std::chrono::seconds(120))), 2) << second.Output();
    const std::string said = second.Output();
    EXPECT_NE(said.find("The working folder " + fs::current_path().string() +
                        " is in use by the program with process id " + std::to_string(first.Pid()) +
                        ": this start ends and leaves it alone"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Startup Count with Error"), std::string::npos) << said;
    EXPECT_EQ(said.find("Create Machine "), std::string::npos) << said;
    EXPECT_TRUE(first.IsRunning());
    EXPECT_EQ(ReadFile("logs/StartupLog.log"), count);
    EXPECT_EQ(ReadFile("program.lock"), lock);
    EXPECT_EQ(ListingBesideTheLogs(), before);

    EXPECT_EQ(first.Terminate(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << first.Output();
    EXPECT_EQ(ReadFile("logs/init.log").find("exit status 2"), std::string::npos);
    EXPECT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
}

// A FIFO where the program reads one of its own files would hold a reader for good,
// and a stop with it: each is taken for a file that cannot be read, the start goes
// on and a stop ends it in its order.
TEST_F(ZandorProgram, AFifoAtANameTheProgramReadsNeitherHoldsItsStartNorItsStop)
{
    fs::create_directories("logs");
    for (const char* name : {"logs/StartupLog.log", "setup/operatorPrompts.xml", "setup/materials.counters.xml",
                             "setup/verificationmap.xml", "setup/password.xml"}) {
        SCOPED_TRACE(name);
        std::remove("logs/StartupLog.log");
        fs::remove(name);
        ASSERT_EQ(::mkfifo(name, 0600), 0);
        ZandorChild child({"--cmd"}, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput());
        ASSERT_TRUE(child.WaitForOutput("Test command line", ZandorTest::Scaled(std::chrono::seconds(120))))
            << child.Output();
        EXPECT_EQ(child.Terminate(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << child.Output();
        fs::remove(name);
    }
}

// The stop handler is there before the start pause: a stop in it ends the program in
// its order, before anything is built or counted.
TEST_F(ZandorProgram, AStopInTheStartPauseEndsInItsOrder)
{
    fs::create_directories("logs");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        std::remove("logs/init.log");
        std::ofstream("logs/StartupLog.log") << "2";
        std::map<std::string, std::string> environment = AppTest::SimulationEnvironment(NO_BROKER_PORT);
        environment["ZANDOR_START_DELAY_MS"] = "60000";
        ZandorChild child({}, environment, ZandorChild::OpenInput());
        ASSERT_TRUE(child.WaitForOutput("CWD = ", ZandorTest::Scaled(std::chrono::seconds(60)))) << child.Output();
        ASSERT_TRUE(child.Signal(signal));
        EXPECT_EQ(child.Wait(ZandorTest::Scaled(std::chrono::seconds(50))), 0) << child.Output();
        const std::string output = child.Output();
        EXPECT_NE(output.find("Stop requested: the system shuts down"), std::string::npos) << output;
        EXPECT_EQ(output.find("Startup Count with Error"), std::string::npos) << output;
        EXPECT_EQ(output.find("Create Machine "), std::string::npos) << output;
        EXPECT_EQ(ReadFile("logs/StartupLog.log"), "2");
        EXPECT_NE(ReadFile("logs/init.log").find("Program ends with exit status 0"), std::string::npos);
    }
}

// An orderly stop is no failed start, whichever stage it comes in: stop after stop
// leaves the count where the last failed start put it, and the settings in place.
TEST_F(ZandorProgram, AStopInAnyStageLeavesTheCountAsItWas)
{
    struct Case {
        std::vector<std::string> mArguments;
        std::string mSignalAfter;
        int mSignal;
        int mStartDelayMs;
        // The cycle runs: the start-up state may confirm the start before the stop ends it.
        bool mMayConfirm;
    };
    const std::vector<Case> cases = {
        {{}, "CWD = ", SIGTERM, 60000, false},
        {{}, "Create Machine ", SIGTERM, 0, false},
        {{"--cmd"}, "Test command line", SIGINT, 0, false},
        {{"--cmd"}, "Test command line", SIGTERM, 0, false},
        {{"--xliff"}, "Create Machine ", SIGTERM, 0, false},
        {{}, "No link to the broker yet", SIGTERM, 0, true},
    };
    fs::create_directories("logs");
    std::ofstream("logs/StartupLog.log") << "2";
    for (const Case& c : cases) {
        SCOPED_TRACE((c.mArguments.empty() ? std::string("(full start)") : c.mArguments.front()) + " " +
                     c.mSignalAfter);
        std::map<std::string, std::string> environment = AppTest::SimulationEnvironment(NO_BROKER_PORT);
        environment["ZANDOR_START_DELAY_MS"] = std::to_string(c.mStartDelayMs);
        ZandorChild child(c.mArguments, environment, ZandorChild::OpenInput());
        ASSERT_TRUE(child.WaitForOutput(c.mSignalAfter, ZandorTest::Scaled(std::chrono::seconds(120))))
            << child.Output();
        ASSERT_TRUE(child.Signal(c.mSignal));
        EXPECT_EQ(child.Wait(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << child.Output();
        const bool confirmed = c.mMayConfirm && !fs::exists("logs/StartupLog.log");
        EXPECT_EQ(confirmed ? std::string("2") : ReadFile("logs/StartupLog.log"), "2") << child.Output();
        EXPECT_TRUE(fs::exists("setup/machine.xml"));
        EXPECT_FALSE(fs::exists("setup_Error")) << child.Output();
    }
}

// Started under umask 000, the program still makes nothing another user could change.
TEST_F(ZandorProgram, AStartUnderUmaskZeroLeavesNothingWritableByOthers)
{
    constexpr fs::perms WRITABLE_BY_OTHERS = fs::perms::group_write | fs::perms::others_write;
    // What the test laid out is the test's, whatever umask it runs under.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        fs::permissions(entry.path(), WRITABLE_BY_OTHERS, fs::perm_options::remove | fs::perm_options::nofollow);
    }
    ZandorChild child({}, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput(),
                      ZandorChild::StartUmask{0});
    ASSERT_TRUE(child.WaitForOutput("Start Cycle", ZandorTest::Scaled(std::chrono::seconds(120)))) << child.Output();
    // The start-up state made its folders and took its backup once it confirmed the start.
    ASSERT_TRUE(ZandorTest::WaitUntil([] { return !fs::exists("logs/StartupLog.log"); }, std::chrono::seconds(120),
                                      std::chrono::milliseconds(50)))
        << child.Output();
    ASSERT_EQ(child.Terminate(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << child.Output();

    std::vector<std::string> writable;
    std::set<std::string> made;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        if (entry.path() == "./zandor.out") {
            continue;
        }
        made.insert(entry.path().string());
        if ((entry.symlink_status().permissions() & WRITABLE_BY_OTHERS) != fs::perms::none) {
            writable.push_back(entry.path().string());
        }
    }
    EXPECT_TRUE(writable.empty()) << "writable by others: " << ::testing::PrintToString(writable);
    // It looked where the program writes.
    for (const char* path : {"./logs", "./logs/init.log", "./backups", "./savedJobs", "./setup/preferences.xml"}) {
        EXPECT_EQ(made.count(path), 1u) << path;
    }
}

// Without its defaults the machine still starts (they are only read), but it says which
// are missing, on the console and in the log; the setup and the rest stay as they were.
TEST_F(ZandorProgram, MissingDefaultsAreSaidAndTheStartGoesOn)
{
    fs::remove_all("defaults");
    const auto before = Listing();
    EXPECT_EQ(Run({"--cmd"}, "7\n"), 0) << mOutput;
    const std::string said = "Defaults missing: ./defaults/toolCatalog/, ./defaults/process/, ./defaults/materials.xml; "
                             "the tool catalog and libraries start without them";
    EXPECT_TRUE(Printed(said)) << mOutput;
    EXPECT_TRUE(Printed("Test command line")) << mOutput;
    EXPECT_NE(ReadFile("logs/init.log").find(said), std::string::npos);
    const auto after = Listing();
    for (const auto& entry : before) {
        EXPECT_EQ(after.count(entry.first), 1u) << entry.first << " was removed";
    }
    EXPECT_NE(ReadFile("setup/machine.xml").find("<SimulationMode valid=\"yes\" empty=\"no\">true"), std::string::npos);
    EXPECT_FALSE(fs::exists("setup_Error"));
}

TEST_F(ZandorProgram, TranslationExportWritesEveryOtherLanguageOfEveryNamespace)
{
    ASSERT_EQ(Run({"--xliff"}), 0) << mOutput;
    EXPECT_TRUE(Printed("Updating XLiff files.\n"));
    EXPECT_TRUE(Printed("Done.\n"));
    EXPECT_TRUE(Printed("Create Cycle "));
    EXPECT_FALSE(Printed("Create UI "));

    const std::vector<std::string> namespaces = {"NUtils", "ZDR", "NJob", "NDcs", "NTool", "Q7"};
    const std::vector<std::string> languages = {"fr", "de", "it", "es", "pt", "zh", "ko", "el", "jp"};
    for (const std::string& name : namespaces) {
        EXPECT_FALSE(fs::exists("lang/" + name + ".en.xliff")) << name;
        for (const std::string& language : languages) {
            EXPECT_TRUE(fs::exists("lang/" + name + "." + language + ".xliff")) << name << " " << language;
        }
    }
    // The program's own tables are in "ZDR": the machine's texts are known by now.
    const std::string zdr = ReadFile("lang/ZDR.de.xliff");
    EXPECT_NE(zdr.find("<group id=\"NCommPreferences\""), std::string::npos);
    EXPECT_NE(zdr.find("target-language=\"de\""), std::string::npos);
    EXPECT_NE(zdr.find("Needs translation count = "), std::string::npos);
}

TEST_F(ZandorProgram, ANormalExitWritesTheLogsQueuedLastLine)
{
    // The line is queued just before main returns, well inside the log thread's second.
    ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
    EXPECT_NE(ReadFile("logs/init.log").find("Program ends with exit status 0"), std::string::npos);
}

TEST_F(ZandorProgram, EveryStartCountsUntilTheStartUpStateConfirmsIt)
{
    // "--cmd" never runs the cycle, so no start is confirmed.
    for (const char* expected : {"0", "1", "2"}) {
        ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
        EXPECT_EQ(ReadFile("logs//StartupLog.log"), expected);
    }
}

TEST_F(ZandorProgram, OlderTracerRecordsMoveIntoTheSetupFolder)
{
    fs::create_directories("old");
    std::ofstream("old/Setup.dat", std::ios::binary) << std::string(192, '\x11');
    std::ofstream("old/Constants.dat", std::ios::binary) << std::string(64, '\x22');
    ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
    EXPECT_FALSE(fs::exists("old/Setup.dat"));
    EXPECT_FALSE(fs::exists("old/Constants.dat"));
    EXPECT_TRUE(fs::exists("setup/Setup.dat"));
    EXPECT_TRUE(fs::exists("setup/Constants.dat"));
}

namespace {

// Under tools/run and systemd the program's standard output is a pipe, as a file is
// here: each line must go out as it is written, not in blocks once some kilobytes
// have gathered (an idle program would hold its last lines back for good).
TEST_F(ZandorProgram, EachConsoleLineGoesOutAsItIsWritten)
{
    ZandorChild child({}, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput());
    ASSERT_TRUE(ZandorTest::WaitUntil(
        [] {
            const std::string cycle = ReadFile("logs/cycle.log");
            const size_t reset = cycle.find("Start execution of state: RESET");
            return reset != std::string::npos && cycle.find("Waiting for next state", cycle.find("state: READY", reset)) !=
                                                     std::string::npos;
        },
        ZandorTest::Scaled(std::chrono::seconds(120))))
        << child.Output();
    // The page's line comes with the cycle's entry into READY; the log's writer puts
    // that entry into its file up to a second later.
    EXPECT_TRUE(child.WaitForOutput("PageProduction::CycleState = READY", ZandorTest::Scaled(std::chrono::seconds(3))))
        << child.Output();
    EXPECT_EQ(child.Terminate(ZandorTest::Scaled(std::chrono::seconds(60))), 0);
}

} // namespace

namespace {

// Settings that cannot be saved when the program is stopped have lost their change:
// the stop names each such file and its reason, on the console and in the log.
TEST_F(ZandorProgram, AStopWithUnsavedSettingsNamesTheFilesThatLostTheirChange)
{
    // Every write of the file goes through its temporary, where a folder stands.
    fs::create_directories("setup/preferences.xml.tmp");
    ZandorChild child({}, AppTest::SimulationEnvironment(NO_BROKER_PORT), ZandorChild::OpenInput());
    ASSERT_TRUE(child.WaitForOutput("Settings cannot be saved: Is a directory", ZandorTest::Scaled(std::chrono::seconds(120))))
        << child.Output();
    ASSERT_TRUE(child.WaitForOutput("Start Cycle", ZandorTest::Scaled(std::chrono::seconds(120)))) << child.Output();
    EXPECT_EQ(child.Terminate(ZandorTest::Scaled(std::chrono::seconds(60))), 0) << child.Output();

    const std::string line = "Settings not saved, their change is lost: ./setup/preferences.xml (Is a directory)";
    const std::string output = child.Output();
    EXPECT_NE(output.find(line), std::string::npos) << output;
    EXPECT_EQ(output.find("Settings are saved again."), std::string::npos) << output;
    EXPECT_NE(ReadFile("logs/sys.log").find(line), std::string::npos);
    EXPECT_NE(ReadFile("logs/init.log").find("Program ends with exit status 0"), std::string::npos);
}

} // namespace
