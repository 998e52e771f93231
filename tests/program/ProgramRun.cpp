/*
 * Runs a program as a child process in a given folder and lets a caller watch, await and end it.
 * The constructor builds the argument and environment lists and spawns the child with its output
 * going to console.log, which the console methods read back from disk. Running, WaitForExit, Stop
 * and the destructor learn of the child's end through Reap, which keeps the wait status for later
 * calls.
 */
#include "tests/program/ProgramRun.h"

#include "tests/support/TimeScale.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ProgramTest {

namespace {

// An entry without '=' comes back whole, since substr takes npos as "to the end".
std::string NameOf(const std::string& assignment)
{
    return assignment.substr(0, assignment.find('='));
}

} // namespace

std::vector<std::string> ProgramRun::Command()
{
    std::vector<std::string> command;
#ifdef ZANDOR_TEST_EMULATOR
    command.emplace_back(ZANDOR_TEST_EMULATOR);
#endif
    command.emplace_back(ZANDOR_PROGRAM);
    return command;
}

ProgramRun::ProgramRun(const std::string& folder, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& extra)
    : mFolder(folder)
{
    std::vector<std::string> argv = Command();
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        // With extra {"A=2"}, an inherited "A=1" is dropped here and "A=2" appended below, so the
        // child gets one value for A.
        for (const std::string& mine : extra) {
            replaced = replaced || NameOf(mine) == NameOf(*entry);
        }
        if (!replaced) {
            env.emplace_back(*entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());

    // The pointers refer into the strings of argv and env, so neither vector may change from here
    // until the spawn.
    std::vector<char*> argPointers;
    for (std::string& arg : argv) {
        argPointers.push_back(arg.data());
    }
    argPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (std::string& entry : env) {
        envPointers.push_back(entry.data());
    }
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: the folder change comes first so that the
    // relative console.log lands in that folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "console.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int error = posix_spawn(&mPid, argPointers[0], &actions, nullptr, argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        mPid = -1;
        throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(error));
    }
}

ProgramRun::~ProgramRun()
{
    if (mPid > 0 && !mEnded) {
        ::kill(mPid, SIGKILL);
        int status = 0;
        Reap(true, status);
    }
}

// The kernel hands out a child's status once and may then reuse its pid, so mEnded keeps later
// calls from waiting on or signalling that pid.
bool ProgramRun::Reap(bool block, int& status)
{
    if (mEnded) {
        status = mStatus;
        return true;
    }
    const pid_t got = ::waitpid(mPid, &mStatus, block ? 0 : WNOHANG);
    if (got == mPid) {
        mEnded = true;
        status = mStatus;
        return true;
    }
    return false;
}

bool ProgramRun::Running()
{
    int status = 0;
    return !Reap(false, status);
}

bool ProgramRun::WaitForExit(std::chrono::milliseconds timeout, int& status)
{
    const auto end = std::chrono::steady_clock::now() + ZandorTest::Scaled(timeout);
    while (!Reap(false, status)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The result is the raw wait status, not the exit code: exit(3) gives 768 on Linux, death by
// SIGKILL gives 9.
int ProgramRun::Stop(std::chrono::milliseconds grace)
{
    int status = 0;
    if (Reap(false, status)) {
        return status;
    }
    ::kill(mPid, SIGTERM);
    if (!WaitForExit(grace, status)) {
        ::kill(mPid, SIGKILL);
        Reap(true, status);
    }
    return status;
}

std::string ProgramRun::Console() const
{
    std::ifstream file(mFolder + "/console.log", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Searches the whole file each time, so text printed before the call counts too, as does an
// earlier run's output in the same folder.
bool ProgramRun::WaitForConsole(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + ZandorTest::Scaled(timeout);
    while (Console().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace ProgramTest
