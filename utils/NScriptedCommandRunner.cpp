#include "utils/NScriptedCommandRunner.h"

#include <algorithm>
#include <iostream>

NCommandResult NScriptedCommandRunner::Run(const std::vector<std::string>& argv)
{
    return RunInEnvironment(argv, {});
}

NCommandResult NScriptedCommandRunner::RunInEnvironment(const std::vector<std::string>& argv,
                                                        const NCommandEnvironment& environment)
{
    NCommandResult result = Answer(argv, environment);
    if (!result.mErrorOutput.empty()) {
        std::cerr << result.mErrorOutput << std::flush;
        result.mErrorOutput.clear();
    }
    return result;
}

NCommandResult NScriptedCommandRunner::RunCollectingErrors(const std::vector<std::string>& argv)
{
    return Answer(argv, {});
}

NCommandResult NScriptedCommandRunner::Answer(const std::vector<std::string>& argv,
                                              const NCommandEnvironment& environment)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mCalls.push_back(argv);
    mEnvironments.push_back(environment);
    const auto entry = mScript.find({environment, argv});
    return entry == mScript.end() ? NCommandResult{} : entry->second;
}

void NScriptedCommandRunner::SetResult(const std::vector<std::string>& argv, const NCommandResult& result)
{
    SetResult(argv, {}, result);
}

void NScriptedCommandRunner::SetResult(const std::vector<std::string>& argv, const NCommandEnvironment& environment,
                                       const NCommandResult& result)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mScript[{environment, argv}] = result;
}

std::vector<NCommandEnvironment> NScriptedCommandRunner::GetCallEnvironments() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mEnvironments;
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
    return static_cast<int>(std::count(mCalls.begin(), mCalls.end(), argv));
}
