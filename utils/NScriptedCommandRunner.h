#pragma once

#include "utils/NCommandRunner.h"

#include <map>
#include <mutex>

// A runner for tests: it starts nothing, records every command and answers from a
// script of canned results. A command without a scripted answer counts as a
// program that could not be started. As with real programs, a scripted answer's
// error output reaches this program's standard error unless the command was run
// with its errors collected, which hands it back in the result.
class NScriptedCommandRunner : public NCommandRunner {
public:
    NCommandResult Run(const std::vector<std::string>& argv) override;
    NCommandResult RunWith(const std::vector<std::string>& argv, const NCommandOptions& options) override;
    bool RunsAsRoot() const override;

    // Whether the scripted commands count as run by root (AsRoot then adds no sudo);
    // not at first, as on an installed instrument, where the program has its own user.
    void SetRunsAsRoot(bool root);

    // The answer to every later run of exactly this argument vector (with exactly
    // these variables set for it).
    void SetResult(const std::vector<std::string>& argv, const NCommandResult& result);
    void SetResult(const std::vector<std::string>& argv, const NCommandEnvironment& environment,
                   const NCommandResult& result);
    // Shorthand: the program starts, exits with 0 and prints the output.
    void SetOutput(const std::vector<std::string>& argv, const std::string& output);

    std::vector<std::vector<std::string>> GetCalls() const;
    // The variables each call of GetCalls had set, in the same order.
    std::vector<NCommandEnvironment> GetCallEnvironments() const;
    // The options each call of GetCalls was run with, in the same order.
    std::vector<NCommandOptions> GetCallOptions() const;
    int CountCalls(const std::vector<std::string>& argv) const;

private:

    mutable std::mutex mLock;
    std::map<std::pair<NCommandEnvironment, std::vector<std::string>>, NCommandResult> mScript;
    std::vector<std::vector<std::string>> mCalls;
    std::vector<NCommandOptions> mOptions;
    bool mRoot = false;
};
