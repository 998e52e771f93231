#pragma once

#include "utils/NCommandRunner.h"

// Starts the program as a child process without a shell and reads its standard
// output through a pipe, and its standard error through another when asked to. A
// child that runs past the time limit is killed, so a hanging tool cannot stall the
// thread that asked.
class NProcessCommandRunner : public NCommandRunner {
public:
    explicit NProcessCommandRunner(int timeoutMs = 60000) : mTimeoutMs(timeoutMs) {}

    NCommandResult Run(const std::vector<std::string>& argv) override;
    bool RunsRealPrograms() const override { return true; }
    NCommandResult RunInEnvironment(const std::vector<std::string>& argv,
                                    const NCommandEnvironment& environment) override;
    NCommandResult RunCollectingErrors(const std::vector<std::string>& argv) override;

private:
    NCommandResult Start(const std::vector<std::string>& argv, const NCommandEnvironment& environment,
                         bool collectErrors) const;

    int mTimeoutMs;
};
