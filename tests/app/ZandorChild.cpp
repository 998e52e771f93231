/*
 * Starts a program as a child process and lets a test feed its input, watch its output, signal it
 * and collect its exit status. Each constructor goes through Launch, which forks with standard
 * input on a pipe and both output streams in one file that Output reads back. Reap is the one
 * place that collects the child, and the stored status it leaves tells the other methods whether
 * the process id may still be signalled. The free functions at the end prepare the variables and
 * the folder for a simulated run.
 */
#include "tests/app/ZandorChild.h"

#include "tests/support/SelfProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace AppTest {

namespace {

// Inherited variables that are overridden are left out before the overrides are appended, so the
// child never gets two entries for one overridden name.
std::vector<std::string> Environment(const std::map<std::string, std::string>& overrides)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (overrides.count(name) == 0) {
            entries.push_back(text);
        }
    }
    for (const auto& pair : overrides) {
        entries.push_back(pair.first + "=" + pair.second);
    }
    return entries;
}

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until execve. The closing null ends the list, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ZandorChild::ZandorChild(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& input)
    : mOutputPath(fs::absolute("zandor.out").string())
{
    Launch(arguments, environment, input, false);
}

ZandorChild::ZandorChild(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, OpenInput)
    : mOutputPath(fs::absolute("zandor.out").string())
{
    Launch(arguments, environment, "", true);
}

ZandorChild::ZandorChild(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& input, User user)
    : mOutputPath(fs::absolute("zandor.out").string())
{
    Launch(arguments, environment, input, false, &user);
}

ZandorChild::ZandorChild(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, OpenInput, StartUmask umask)
    : mOutputPath(fs::absolute("zandor.out").string())
{
    Launch(arguments, environment, "", true, nullptr, &umask);
}

// The output path is resolved against the caller's current folder, not against the folder the
// child changes to.
ZandorChild::ZandorChild(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& input,
                         const Place& place, const User* user)
    : mOutputPath(fs::absolute(place.mOutput).string())
{
    Launch(arguments, environment, input, false, user, nullptr, place.mFolder);
}

void ZandorChild::Launch(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& input,
                         bool keepInputOpen, const User* user, const StartUmask* umask,
                         const std::string& folder)
{
    // Under an emulator the program is started through it, as this test program is.
    std::vector<std::string> command = ZandorTest::SelfProgram();
    // Only the last element is replaced, so an emulator in front of it stays as argv[0] and
    // receives the program as its argument.
    command.back() = user != nullptr && !user->mProgram.empty() ? user->mProgram : std::string(ZANDOR_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = Environment(environment);
    std::vector<char*> argv = Pointers(command);
    std::vector<char*> envp = Pointers(variables);

    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    // Opened and truncated before the fork, so Output cannot return text from an earlier run once
    // the constructor is done. The child inherits the descriptor and needs no right of its own to
    // open the file.
    const int output = ::open(mOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    mPid = ::fork();
    if (mPid == 0) {
        ::dup2(fds[0], STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(output);
        // Set after the output file was created, so the mask affects only what the program itself
        // creates.
        if (umask != nullptr) {
            ::umask(umask->mMask);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(125);
        }
        // The user id goes last, because after giving up root the process could no longer change
        // its groups. The codes 125, 126 and 127 tell a failed folder change, user change and exec
        // apart.
        if (user != nullptr &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user->mGid) != 0 || ::setuid(user->mUid) != 0)) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    ::close(output);
    if (!input.empty()) {
        (void)!::write(fds[1], input.data(), input.size());
    }
    // While this end stays open the child sees no end of input; the destructor closes it.
    if (keepInputOpen) {
        mInput = fds[1];
        return;
    }
    ::close(fds[1]);
}

ZandorChild::~ZandorChild()
{
    // Once reaped, the process id may belong to another process, so only an uncollected child is
    // killed.
    if (mPid > 0 && mStatus < 0) {
        ::kill(mPid, SIGKILL);
        Reap(true);
    }
    if (mInput >= 0) {
        ::close(mInput);
    }
}

bool ZandorChild::Reap(bool block)
{
    if (mStatus >= 0) {
        return true;
    }
    int status = 0;
    const pid_t done = ::waitpid(mPid, &status, block ? 0 : WNOHANG);
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (done != mPid) {
        return false;
    }
    // An exit code of 3 is stored as 3 and a death by SIGKILL (9) as 137. Both are non-negative,
    // which marks the child as collected.
    mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// On timeout the child is killed and collected, and the result is -1. A later call then returns
// the stored status, 137 if SIGKILL ended it.
int ZandorChild::Wait(std::chrono::milliseconds timeout)
{
    if (mPid <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(mPid, SIGKILL);
            Reap(true);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return mStatus;
}

bool ZandorChild::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Output().find(text) != std::string::npos) {
            return true;
        }
        // Reads once more after the exit or deadline, since the text may have been written after
        // the check above.
        if (Reap(false) || std::chrono::steady_clock::now() >= deadline) {
            return Output().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string ZandorChild::Output() const
{
    std::ifstream in(mOutputPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// IsRunning first collects a child that has ended, so no signal goes to a finished one.
bool ZandorChild::Signal(int signal)
{
    return IsRunning() && ::kill(mPid, signal) == 0;
}

bool ZandorChild::IsRunning()
{
    return mPid > 0 && !Reap(false);
}

// The child has the timeout to end on SIGTERM before Wait kills it and returns -1. If it was
// already collected, its stored status is returned.
int ZandorChild::Terminate(std::chrono::milliseconds timeout)
{
    if (mPid > 0 && mStatus < 0) {
        ::kill(mPid, SIGTERM);
    }
    return Wait(timeout);
}

std::map<std::string, std::string> SimulationEnvironment(int brokerPort)
{
    // The absolute path stays valid when the child starts in another folder.
    return {
        {"ZANDOR_START_DELAY_MS", "0"},
        {"ZANDOR_OLD_SETUP_DIR", fs::absolute("old").string()},
        {"ZANDOR_BROKER_HOST", "127.0.0.1"},
        {"ZANDOR_BROKER_PORT", std::to_string(brokerPort)},
    };
}

void PrepareSimulationFolder()
{
    fs::create_directories("setup");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child can be started.
    std::ofstream("setup/machine.xml")
        << "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
           "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n</hardware>\n</root>\n";
    // A copy: nothing the program does may reach the source tree.
    fs::copy(std::string(ZANDOR_SOURCE_DIR) + "/defaults", "defaults", fs::copy_options::recursive);
}

} // namespace AppTest
