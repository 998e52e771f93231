#include "utils/NProcessCommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Both ends of a pipe, closed on every path out.
class Pipe {
public:
    Pipe()
    {
        if (pipe2(mFds, O_CLOEXEC) != 0) {
            mFds[0] = mFds[1] = -1;
        }
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool IsOpen() const { return mFds[0] >= 0; }
    int Read() const { return mFds[0]; }
    int Write() const { return mFds[1]; }
    void CloseRead() { Close(mFds[0]); }
    void CloseWrite() { Close(mFds[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    int mFds[2];
};

// Whether execvp would find an executable file for the program. POSIX lets
// posix_spawnp report a program that cannot be executed as a started child that
// exits with 127 (as it does under user-mode emulation), so a missing program is
// found here first and reported as not started, the same on every system.
bool IsExecutable(const std::string& program)
{
    const auto executable = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        return executable(program);
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry is the working folder, as for execvp.
        if (executable((dir.empty() ? std::string(".") : dir) + "/" + program)) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

// The program's variables, those named in the given ones replaced by them.
std::vector<std::string> MergedEnvironment(const NCommandEnvironment& environment)
{
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> merged;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string entry(*variable);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& given) {
            return nameOf(given) == nameOf(entry);
        });
        if (!replaced) {
            merged.push_back(entry);
        }
    }
    merged.insert(merged.end(), environment.begin(), environment.end());
    return merged;
}

// The child's standard error goes to the errors pipe when one is given, else it is
// this program's own.
pid_t Spawn(const std::vector<std::string>& argv, const NCommandEnvironment& environment, const Pipe& output,
            const Pipe* errors)
{
    if (!IsExecutable(argv[0])) {
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.Write(), STDOUT_FILENO);
    if (errors != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, errors->Write(), STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    std::vector<std::string> variables = MergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool NProcessCommandRunner::RunsAsRoot() const
{
    // The children inherit the effective user: whatever this process may, they may.
    return ::geteuid() == 0;
}

NCommandResult NProcessCommandRunner::Run(const std::vector<std::string>& argv)
{
    return RunWith(argv, NCommandOptions());
}

NCommandResult NProcessCommandRunner::RunWith(const std::vector<std::string>& argv, const NCommandOptions& options)
{
    const bool collectErrors = options.mCollectErrors;
    NCommandResult result;
    if (argv.empty()) {
        return result;
    }
    Pipe output;
    Pipe errors;
    if (!output.IsOpen() || (collectErrors && !errors.IsOpen())) {
        return result;
    }
    const pid_t pid = Spawn(argv, options.mEnvironment, output, collectErrors ? &errors : nullptr);
    output.CloseWrite();
    errors.CloseWrite();
    if (pid < 0) {
        return result;
    }
    result.mStarted = true;

    // Both pipes are read as they fill, so a child that writes much to one never
    // blocks while this side waits on the other; each is done at its end of file.
    pollfd pipes[2] = {{output.Read(), POLLIN, 0}, {collectErrors ? errors.Read() : -1, POLLIN, 0}};
    std::string* into[2] = {&result.mOutput, &result.mErrorOutput};
    const auto deadline = std::chrono::steady_clock::now() + options.mTimeLimit.value_or(mTimeout);
    char chunk[4096];
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const int ready = poll(pipes, 2, static_cast<int>(left.count()));
        if (ready <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0) {
                continue;
            }
            const ssize_t n = read(pipes[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                pipes[i].fd = -1;
                continue;
            }
            into[i]->append(chunk, static_cast<size_t>(n));
        }
    }
    result.mExitCode = WaitForExit(pid);
    return result;
}
