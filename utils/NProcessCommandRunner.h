#pragma once

#include "utils/NCommandRunner.h"

// Starts the program as a child process without a shell and reads its standard
// output through a pipe, and its standard error through another when asked to. A
// child that runs past the time limit (the runner's own, or a command's own when its
// options give one) is killed, so a hanging tool cannot stall the thread that asked.
class NProcessCommandRunner : public NCommandRunner {
public:
    explicit NProcessCommandRunner(int timeoutMs = 60000) : mTimeout(timeoutMs) {}

    NCommandResult Run(const std::vector<std::string>& argv) override;
    bool RunsRealPrograms() const override { return true; }
    bool RunsAsRoot() const override;
    NCommandResult RunWith(const std::vector<std::string>& argv, const NCommandOptions& options) override;

private:
    std::chrono::milliseconds mTimeout;
};
