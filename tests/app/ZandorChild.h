#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace AppTest {

// The built program Zandor, started as a child in the working folder with the
// environment's variables replaced by the given ones; standard output and error go
// to one file, standard input is the given text (then closed).
class ZandorChild {
public:
    ZandorChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const std::string& input = "");
    // Standard input stays open (and empty) until the child ends, as a terminal's does.
    struct OpenInput {
        explicit OpenInput() = default;
    };
    ZandorChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                OpenInput);
    // The program runs as this user (its groups dropped), set in the child before the
    // program starts: a test that runs as root sees what an unprivileged user sees.
    struct User {
        uid_t mUid;
        gid_t mGid;
        // Another copy of the program to start, where this user cannot reach the built one.
        std::string mProgram = "";
    };
    ZandorChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const std::string& input, User user);
    // The umask the program is started with, standard input open as with OpenInput.
    struct StartUmask {
        mode_t mMask;
    };
    ZandorChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                OpenInput, StartUmask umask);
    // Started in another folder than the test's own, as the given user when there is
    // one; its output goes to the named file of the test's folder (two children that
    // run at once each have their own).
    struct Place {
        std::string mFolder;
        std::string mOutput = "zandor.out";
    };
    ZandorChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const std::string& input, const Place& place, const User* user = nullptr);
    // A child still running is killed.
    ~ZandorChild();
    ZandorChild(const ZandorChild&) = delete;
    ZandorChild& operator=(const ZandorChild&) = delete;

    // The exit status, 128 + signal when a signal ended it, or -1 when it still ran
    // after the time (it is killed then).
    int Wait(std::chrono::milliseconds timeout);
    // Waits until the output holds the text; false when the child ended or the time ran out first.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    std::string Output() const;
    // The child has not ended (yet).
    bool IsRunning();
    // Sends the signal to a child still running; false when it had ended.
    bool Signal(int signal);
    // SIGTERM, then the exit as Wait gives it.
    int Terminate(std::chrono::milliseconds timeout);
    // The child's process id, as the program itself sees it.
    pid_t Pid() const { return mPid; }

private:
    bool Reap(bool block);

    void Launch(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const std::string& input, bool keepInputOpen, const User* user = nullptr,
                const StartUmask* umask = nullptr, const std::string& folder = "");

    pid_t mPid = -1;
    int mInput = -1;
    int mStatus = -1;
    std::string mOutputPath;
};

// The environment of a child that runs in simulation in the working folder: no pause
// at the greeting, the older records looked for in "old/", the broker on port.
std::map<std::string, std::string> SimulationEnvironment(int brokerPort);
// Lays out the working folder as the install folder holds it for a simulated machine:
// the default libraries and a "setup/machine.xml" that switches simulation on.
void PrepareSimulationFolder();

} // namespace AppTest
