#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ProgramTest {

// The program `Zandor` of this build running as a child of the test in a working
// folder of its own, its console (standard output and error) in console.log there.
// The destructor ends it, should a test leave it running.
class ProgramRun {
public:
    // Starts the program in folder with the arguments; the environment is the test's,
    // with each "NAME=value" of extra set on top.
    ProgramRun(const std::string& folder, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extra);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    pid_t Pid() const { return mPid; }
    bool Running();
    // Asks it to end (SIGTERM) and waits; kills it when it does not end in time.
    // Returns its wait status.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(20));
    // Waits for it to end by itself; false when it still runs after the time.
    bool WaitForExit(std::chrono::milliseconds timeout, int& status);

    std::string Console() const;
    bool WaitForConsole(const std::string& text, std::chrono::milliseconds timeout) const;

    // The program's file and what starts it (the emulator first under one).
    static std::vector<std::string> Command();

private:
    bool Reap(bool block, int& status);

    std::string mFolder;
    pid_t mPid = -1;
    bool mEnded = false;
    int mStatus = 0;
};

} // namespace ProgramTest
