/*
 * Keeps the one runner through which the process starts programs, and turns the shorthand calls
 * into a full one. Get and Install share a pointer and a lock that are built on first use, so code
 * running during static initialisation can call them. RunInEnvironment and RunCollectingErrors
 * fill an options struct and go through the virtual RunWith, so a runner that overrides it serves
 * both.
 */
#include "utils/NCommandRunner.h"

#include "utils/NProcessCommandRunner.h"
#include "utils/NProcessState.h"

#include <mutex>

namespace {

std::mutex& RunnerLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<NCommandRunner>& CurrentRunner()
{
    static std::shared_ptr<NCommandRunner> runner = std::make_shared<NProcessCommandRunner>();
    return runner;
}

const NProcessState::Registrar gRunnerState(NProcessState::UTILS, 10, "command runner",
                                            [] { NCommandRunner::Install(nullptr); });

} // namespace

std::shared_ptr<NCommandRunner> NCommandRunner::Get()
{
    const std::lock_guard<std::mutex> hold(RunnerLock());
    // Returned as a copy, so a caller's runner stays alive when Install replaces it meanwhile.
    return CurrentRunner();
}

void NCommandRunner::Install(std::shared_ptr<NCommandRunner> runner)
{
    if (!runner) {
        runner = std::make_shared<NProcessCommandRunner>();
    }
    const std::lock_guard<std::mutex> hold(RunnerLock());
    CurrentRunner() = std::move(runner);
}

std::vector<std::string> NCommandRunner::AsRoot(std::vector<std::string> argv)
{
    if (argv.empty() || Get()->RunsAsRoot()) {
        return argv;
    }
    argv.insert(argv.begin(), "sudo");
    return argv;
}

NCommandResult NCommandRunner::RunWith(const std::vector<std::string>& argv, const NCommandOptions& options)
{
    // A command is refused rather than run without its variables; the other options are ignored
    // here.
    return options.mEnvironment.empty() ? Run(argv) : NCommandResult{};
}

NCommandResult NCommandRunner::RunInEnvironment(const std::vector<std::string>& argv,
                                                const NCommandEnvironment& environment)
{
    NCommandOptions options;
    options.mEnvironment = environment;
    return RunWith(argv, options);
}

NCommandResult NCommandRunner::RunCollectingErrors(const std::vector<std::string>& argv)
{
    NCommandOptions options;
    options.mCollectErrors = true;
    return RunWith(argv, options);
}
