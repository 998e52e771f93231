/*
 * Tracks the files whose last reported write failed, as a map from path to reason, and turns it
 * into few messages. Failures add to the map, successes and forgotten files leave it, and two
 * counters tell waiters what moved. One mutex guards the map, the state and the end mark; waiters
 * are notified after it is released.
 */
#include "params/NSetupSaveReport.h"

#include "utils/NLog.h"
#include "utils/NProcessState.h"

#include <cstdio>

namespace {

const NLogSource gLog("NSetupSaveReport");

// After both setup systems: their savers report here until they have ended.
const NProcessState::Registrar gReportState(NProcessState::PARAMS, 0, "setup save report",
                                            [] { NSetupSaveReport::Get().Reset(); });

} // namespace

NSetupSaveReport& NSetupSaveReport::Get()
{
    // Never destroyed: a saver thread may still report while the process ends.
    static NSetupSaveReport* const report = new NSetupSaveReport();
    return *report;
}

void NSetupSaveReport::Reset()
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mFailing.clear();
        mState = State();
        mEnded = false;
    }
    mNews.notify_all();
}

std::string NSetupSaveReport::ReasonOf(const std::string& error)
{
    // Dropping the path lets two files on a full disk give equal reasons, so the second is not
    // told again.
    const size_t colon = error.rfind(": ");
    return colon == std::string::npos ? error : error.substr(colon + 2);
}

void NSetupSaveReport::Failed(const std::string& path, const std::string& error)
{
    const std::string reason = ReasonOf(error);
    {
        const std::lock_guard<std::mutex> hold(mLock);
        bool told = false;
        // Looked up before this file's entry is replaced, so its own earlier reason counts as
        // told. If a.xml and then b.xml newly fail for a full disk, mTold ends one higher and
        // mFailedWrites two.
        for (const auto& failing : mFailing) {
            told = told || failing.second == reason;
        }
        mFailing[path] = reason;
        ++mState.mFailedWrites;
        if (!told) {
            mState.mReason = reason;
            ++mState.mTold;
            NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
                      "Settings cannot be saved: %s. They are kept and saving goes on trying.", reason.c_str());
            std::printf("Settings cannot be saved: %s\n", reason.c_str());
            std::fflush(stdout);
        }
    }
    mNews.notify_all();
}

void NSetupSaveReport::Saved(const std::string& path)
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // A file that was not failing is the normal case: no line and no wake-up.
        if (mFailing.erase(path) == 0) {
            return;
        }
        LeftLocked();
    }
    mNews.notify_all();
}

void NSetupSaveReport::Forget(const std::string& path)
{
    {
        const std::lock_guard<std::mutex> hold(mLock);
        if (mEnded) {
            // Its owner goes with the program: the file was not saved, as told.
            mFailing.erase(path);
            return;
        }
    }
    // Saved takes mLock itself and the mutex is not recursive, so the guard above must have ended
    // by now.
    Saved(path);
}

std::map<std::string, std::string> NSetupSaveReport::TellUnsavedAtEnd()
{
    const std::lock_guard<std::mutex> hold(mLock);
    mEnded = true;
    for (const auto& [path, reason] : mFailing) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Settings not saved, their change is lost: %s (%s)",
                  path.c_str(), reason.c_str());
        std::printf("Settings not saved, their change is lost: %s (%s)\n", path.c_str(), reason.c_str());
    }
    std::fflush(stdout);
    return mFailing;
}

void NSetupSaveReport::LeftLocked()
{
    if (!mFailing.empty()) {
        // The reason shown stays one that still fails; nothing new to tell.
        bool still = false;
        for (const auto& failing : mFailing) {
            still = still || failing.second == mState.mReason;
        }
        // If a.xml fails for space and later b.xml for permission, saving b.xml brings the space
        // reason back. mTold stays, so WaitForNews sleeps on.
        if (!still) {
            mState.mReason = mFailing.begin()->second;
        }
        return;
    }
    mState.mReason.clear();
    ++mState.mTold;
    NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Settings are saved again.");
    std::printf("Settings are saved again.\n");
    std::fflush(stdout);
}

NSetupSaveReport::State NSetupSaveReport::GetState() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mState;
}

NSetupSaveReport::State NSetupSaveReport::WaitForNews(const State& seen, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> hold(mLock);
    // The condition is checked before the first sleep too, so news that came after seen was taken
    // returns at once. stop must not call back into the report, which would lock mLock again.
    mNews.wait(hold, [&] {
        return stop() || mState.mTold != seen.mTold || mState.mFailedWrites != seen.mFailedWrites;
    });
    return mState;
}

void NSetupSaveReport::Wake()
{
    {
        // Taken so that a waiter between its look at stop() and its sleep hears this.
        const std::lock_guard<std::mutex> hold(mLock);
    }
    mNews.notify_all();
}
