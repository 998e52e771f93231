#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Variables set for one command over those of the program, each "NAME=value".
using NCommandEnvironment = std::vector<std::string>;

// What one command gave back.
struct NCommandResult {
    // A constructor rather than an aggregate, so that an answer given by its first
    // fields alone (as the tests' scripts give them) leaves the others at these.
    NCommandResult(bool started = false, int exitCode = -1, std::string output = {}, std::string errorOutput = {})
        : mStarted(started), mExitCode(exitCode), mOutput(std::move(output)), mErrorOutput(std::move(errorOutput))
    {
    }

    // False when the program could not be started at all.
    bool mStarted;
    // The exit status; -1 when the program did not end normally (or did not start).
    int mExitCode;
    // Everything the program wrote to its standard output.
    std::string mOutput;
    // Everything it wrote to its standard error, for a command run with
    // RunCollectingErrors; any other command's goes to this program's own.
    std::string mErrorOutput;
};

// How one command is run beyond its arguments; what is not set is as Run has it.
struct NCommandOptions {
    // Variables set for this command alone, so that a setting such as the locale never
    // becomes part of the command line (where sudo would have to allow a command that
    // runs any other).
    NCommandEnvironment mEnvironment;
    // The command's standard error collected into the result's mErrorOutput rather
    // than left on this program's own: for a command whose complaints are expected
    // and belong in a log, such as a probe that runs every second.
    bool mCollectErrors = false;
    // How long the command may run before it is killed, for one whose work takes longer
    // than the runner's own limit allows (an install); unset: the runner's own limit.
    std::optional<std::chrono::milliseconds> mTimeLimit;
};

// The one way the program runs other programs. A command is an argument vector,
// never a line for a shell, so no text from outside can become shell syntax. The
// process's runner starts real programs; tests install a scripted one.
class NCommandRunner {
public:
    NCommandRunner() = default;
    NCommandRunner(const NCommandRunner&) = delete;
    NCommandRunner& operator=(const NCommandRunner&) = delete;
    virtual ~NCommandRunner() = default;

    // Runs argv[0] (searched on PATH when it has no "/") with the given arguments and
    // collects its standard output. An empty vector starts nothing.
    virtual NCommandResult Run(const std::vector<std::string>& argv) = 0;
    // True when the commands are the machine's real programs, so that what they
    // report follows the kernel's own notices (of mounts, for example); a scripted
    // runner's answers change whenever its script does.
    virtual bool RunsRealPrograms() const { return false; }
    // True when the commands run with root's rights: the process's own, for the
    // real runner; a scripted runner runs as a user without them unless told otherwise.
    virtual bool RunsAsRoot() const { return false; }
    // The same with the options given. A runner that cannot set the variables starts
    // nothing; one that cannot collect the errors runs the command as Run does; one
    // that starts no real program has no time limit to apply.
    virtual NCommandResult RunWith(const std::vector<std::string>& argv, const NCommandOptions& options);
    // RunWith with the variables alone.
    NCommandResult RunInEnvironment(const std::vector<std::string>& argv, const NCommandEnvironment& environment);
    // RunWith collecting the errors alone.
    NCommandResult RunCollectingErrors(const std::vector<std::string>& argv);

    // The command line that runs argv with root's rights on the process's runner: as
    // it is where the commands already run as root, through sudo otherwise. The
    // package's sudo rule grants the program's user exactly the command lines it runs
    // so, each by its absolute path, so argv is always one of those lines whole.
    static std::vector<std::string> AsRoot(std::vector<std::string> argv);

    // The runner of the process: a real one until another one is installed.
    static std::shared_ptr<NCommandRunner> Get();
    // Installs the given runner; an empty pointer brings back the real one.
    static void Install(std::shared_ptr<NCommandRunner> runner);
};
