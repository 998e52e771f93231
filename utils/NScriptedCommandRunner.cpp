#include "utils/NScriptedCommandRunner.h"

#include <algorithm>

NCommandResult NScriptedCommandRunner::Run(const std::vector<std::string>& argv)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mCalls.push_back(argv);
    const auto entry = mScript.find(argv);
    return entry == mScript.end() ? NCommandResult{} : entry->second;
}

void NScriptedCommandRunner::SetResult(const std::vector<std::string>& argv, const NCommandResult& result)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mScript[argv] = result;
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
