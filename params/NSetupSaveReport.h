#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// Whether the settings reach the disk. Every write of a setup file, plain or
// dynamic, reports here how it went, by the file's path. A failure is told once per
// reason, in the log and on the console, and again when a reason that no failing file
// had comes up; while files keep failing for a reason already told, nothing more is
// said. Once every failing file has been written, a line says that the settings are
// saved again. What shows this to the operator waits here for news and reads the
// state; the savers never wait for it.
class NSetupSaveReport {
public:
    struct State {
        // The newest reason still failing ("No space left on device"); empty while
        // every file is saved.
        std::string mReason;
        // Moves whenever the operator should hear of it: a new reason told, or the
        // end of the failure.
        uint64_t mTold = 0;
        // Moves with every failed write, a reason already told included.
        uint64_t mFailedWrites = 0;
    };

    // The one report of the process; it is never destroyed.
    static NSetupSaveReport& Get();
    // Back to "all saved" without a line: a fresh start, as the tests make many.
    void Reset();

    void Saved(const std::string& path);
    // error: the writer's text, as "write ./setup/x.xml.tmp: No space left on device";
    // the reason told is what follows its last ": ".
    void Failed(const std::string& path, const std::string& error);
    // The file is not saved here any more: a failure of it no longer counts.
    void Forget(const std::string& path);
    // The program ends, after the savers' last writes: each file that could not be
    // saved is named with its reason, in the log and on the console, for its change
    // is lost. From then on a file that leaves as its owner goes is no news (it was
    // not saved). The files named.
    std::map<std::string, std::string> TellUnsavedAtEnd();

    State GetState() const;
    // Sleeps until a counter of the state has moved past seen, or stop() holds, and
    // gives the state then. stop is asked under the report's lock: whoever changes
    // what it reads calls Wake afterwards.
    State WaitForNews(const State& seen, const std::function<bool()>& stop);
    void Wake();

    static std::string ReasonOf(const std::string& error);

private:
    NSetupSaveReport() = default;

    // After a file left the failing ones: the end of the failure when none is left.
    void LeftLocked();

    mutable std::mutex mLock;
    std::condition_variable mNews;
    // The failing files, each with its reason.
    std::map<std::string, std::string> mFailing;
    State mState;
    bool mEnded = false;
};
