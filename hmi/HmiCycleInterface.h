#pragma once

#include "params/NStringParam.h"
#include "utils/NCommandRunner.h"
#include "utils/NObserver.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NCycleMessage;
class NPartCommand;
class NTracerCycle;
class NUIBoolParam;
class NUIButtonParam;

// The link between the HMI's two global values and the cycle: a page name on
// "amqp://system_CurrentPage_Value" becomes a show-screen command, a text on
// "amqp://system_Command_Value" a cycle command, a stop, a pause, a part command or
// a calibration or verification action.
class HmiCycleInterface : public NObserver {
public:
    static constexpr const char* PREFIX = "amqp://system";
    static constexpr int UNKNOWN_COMMAND = -10000;
    // Two stops closer together than this are one.
    static constexpr int64_t STOP_DEBOUNCE_MS = 100;

    // The cycle is not owned; its machine's parts are listed once, here.
    explicit HmiCycleInterface(NTracerCycle* cycle);
    HmiCycleInterface(const HmiCycleInterface&) = delete;
    HmiCycleInterface& operator=(const HmiCycleInterface&) = delete;
    ~HmiCycleInterface() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // How a message is shown to the operator through the cycle's current state and
    // waited for; the start-up sets it once the cycle offers its state. Without one
    // nothing is shown and the message's response is read as the caller left it.
    using MessagePoster = std::function<void(NCycleMessage&)>;
    void SetMessagePoster(MessagePoster poster);
    // Asks the operator (the caller filled type, buttons and text) and reboots on the
    // answer OK: the disks are synced first, and the reboot waits for that. A question
    // a stop cut short is no answer: nothing happens. A reboot that fails is told to
    // the operator through the same road.
    void SendRestartMessage(NCycleMessage& message);
    // Shows the text as an error with OK through the poster and waits for the OK, or
    // for a stop or the exit that cuts it short. False without a poster.
    bool TellOperator(const std::string& text);

    // The command line that restarts the instrument, in the form that runs it as root
    // (NCommandRunner::AsRoot): the package grants the program's user exactly this
    // line and the one that powers the instrument down.
    static std::vector<std::string> RebootCommand();
    // Syncs the disks, then restarts the instrument; the restart goes ahead after a
    // failed sync (the system's own shutdown syncs once more) and the failure is logged.
    // Empty when the restart was started, otherwise why not, in the operator's words.
    static std::string Reboot();
    // Why the command failed, in the operator's words (with what it wrote to its
    // standard error, when that was collected); empty when it ran and ended with 0.
    static std::string FailureOf(const std::vector<std::string>& argv, const NCommandResult& result);

    // The user level the action a command key starts needs: moving parts, the
    // machine set-up and calibrating need Tech, the operator's own work (the cycle,
    // screens, jobs, verifying) and texts that start nothing need none. The input
    // broker refuses a key from the UX server below its level.
    int CommandLevel(const std::string& key) const;

    // The cycle command id of the name, UNKNOWN_COMMAND when it has none.
    int GetCommandID(const std::string& name) const;
    // The text the HMI names a part command by.
    static std::string CommandKey(const NPartCommand& command, const std::string& partTitle);

    NTracerCycle* GetCycle() const { return mCycle; }
    const std::map<std::string, int>& GetScreenTable() const { return mScreens; }
    std::string GetCurrentPage() const;
    // The one way to write the current page, from any thread: one write at a time,
    // each with its notification. The UX server's writes come through here too.
    void SetCurrentPage(const std::string& page);
    static void StaticSetCurrentPage(HmiCycleInterface* self, std::string page);
    std::string GetLastCommand() const;

    NStringParam mCurrentPageParam;
    NStringParam mCommandParam;

private:
    void PageChanged();
    void CommandChanged();
    void ResetCommand();
    void GuardCommandKeys();

    NTracerCycle* mCycle;
    std::map<std::string, NPartCommand*> mPartCommands;
    std::map<std::string, int> mScreens;
    std::map<std::string, int> mCommands;
    std::map<std::string, NUIBoolParam*> mCalibrationActions;
    std::map<std::string, NUIBoolParam*> mVerificationActions;
    // The keys that need more than the Base level, each with the guard that the
    // input broker checks it against.
    std::map<std::string, int> mCommandLevels;
    std::vector<std::unique_ptr<NUIButtonParam>> mCommandGuards;

    mutable std::mutex mLock;
    std::recursive_mutex mPageWriteLock;
    MessagePoster mPoster;
    uint64_t mLastStopTick = 0;
    // A stop at tick 0 counts as one too.
    bool mStopped = false;
    std::string mCurrentPage = "cyclemessage";
    std::string mLastCommand;
};
