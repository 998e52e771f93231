/*
 * Answers commands from a map keyed by the variables and the argument vector together, and logs
 * each call in two parallel lists. Both Run and RunWith end up in RunWith, so neither escapes the
 * log. One lock guards the script, the lists and the root flag, and the getters return copies that
 * later runs do not change.
 */
#include "utils/NScriptedCommandRunner.h"

#include <algorithm>
#include <iostream>

NCommandResult NScriptedCommandRunner::Run(const std::vector<std::string>& argv)
{
    return RunWith(argv, NCommandOptions());
}

NCommandResult NScriptedCommandRunner::RunWith(const std::vector<std::string>& argv, const NCommandOptions& options)
{
    NCommandResult result;
    {
        // Both lists grow under the same hold, so entry i of one always belongs to entry i of the
        // other.
        const std::lock_guard<std::mutex> hold(mLock);
        mCalls.push_back(argv);
        mOptions.push_back(options);
        // The time limit changes nothing of the answer: a scripted command takes no time.
        const auto entry = mScript.find({options.mEnvironment, argv});
        // Without a match the result keeps its default values. The same arguments with other
        // variables are a different key and do not match.
        if (entry != mScript.end()) {
            result = entry->second;
        }
    }
    // The lock is already released here, so a slow standard error does not hold up other threads.
    // The text is cleared after printing, so the caller does not get it a second time.
    if (!options.mCollectErrors && !result.mErrorOutput.empty()) {
        std::cerr << result.mErrorOutput << std::flush;
        result.mErrorOutput.clear();
    }
    return result;
}

bool NScriptedCommandRunner::RunsAsRoot() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mRoot;
}

void NScriptedCommandRunner::SetRunsAsRoot(bool root)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mRoot = root;
}

void NScriptedCommandRunner::SetResult(const std::vector<std::string>& argv, const NCommandResult& result)
{
    SetResult(argv, {}, result);
}

void NScriptedCommandRunner::SetResult(const std::vector<std::string>& argv, const NCommandEnvironment& environment,
                                       const NCommandResult& result)
{
    const std::lock_guard<std::mutex> hold(mLock);
    // A second answer for the same key replaces the first; calls already answered keep what they
    // got.
    mScript[{environment, argv}] = result;
}

std::vector<NCommandEnvironment> NScriptedCommandRunner::GetCallEnvironments() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    std::vector<NCommandEnvironment> environments;
    for (const NCommandOptions& options : mOptions) {
        environments.push_back(options.mEnvironment);
    }
    return environments;
}

std::vector<NCommandOptions> NScriptedCommandRunner::GetCallOptions() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mOptions;
}

void NScriptedCommandRunner::SetOutput(const std::vector<std::string>& argv, const std::string& output)
{
    SetResult(argv, NCommandResult{true, 0, output});
}

std::vector<std::vector<std::string>> NScriptedCommandRunner::GetCalls() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
}

int NScriptedCommandRunner::CountCalls(const std::vector<std::string>& argv) const
{
    const std::lock_guard<std::mutex> hold(mLock);
    // Compares arguments only: two runs of one command with different variables count as 2.
    return static_cast<int>(std::count(mCalls.begin(), mCalls.end(), argv));
}
