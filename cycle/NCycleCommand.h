#pragma once

#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The mailbox through which the operator side tells the running cycle what to do
// next: one command id, argument slots, and "newCommand", raised while a posted
// command waits to be taken.
//
// The poster writes the arguments and the id before it raises the flag; the flag's
// value is also kept in an atomic, through which the two threads see each other's
// writes in that order. Every change of "newCommand" still goes through its setter,
// so its observers see each one.
class NCycleCommand {
public:
    // Command ids as the HMI names them.
    enum ID {
        SHOW_SCREEN = 0,
        DOWNLOAD_JOB = 1,
        RECALL_JOB = 2,
        START_PROCESS = 3,
        EDIT_PROCESS = 4,
        FINISH_EDIT = 5,
        SAVE_PROCESS = 6,
        STOP_PROCESS = 7,
        RUN_DIAGNOSTICS = 8,
        START_CALIBRATION = 9,
        VERIFY_CALIBRATION = 10,
        MACHINE_SETUP = 11,
        EXECUTE_PART_COMMAND = 12,
        RESET_MACHINE = 13,
    };

    NCycleCommand();
    NCycleCommand(const NCycleCommand&) = delete;
    NCycleCommand& operator=(const NCycleCommand&) = delete;
    virtual ~NCycleCommand() = default;

    // Raises the flag after everything written before it (the poster's side).
    void Post(int id);
    // Lowers the flag: the command is taken, or dropped.
    void Take();
    bool IsWaiting() const { return mWaiting.load(std::memory_order_acquire); }

    // The cycle's doorbell. Post rings it once the command is in place; whoever else
    // changes what a waiting cycle looks at (a stop, the exit, work handed over)
    // rings it too, so a cycle that waits only for a command sleeps until one comes.
    void Ring();
    // Returns once rung since the last return (at once when it was), or after longest;
    // NO_LIMIT waits for a ring only.
    void WaitForRing(std::chrono::milliseconds longest);
    static constexpr std::chrono::milliseconds NO_LIMIT = std::chrono::milliseconds::max();

    NUtils::NParamGroup mGroup{"command"};
    NIntParam commandId;
    NIntParam intParameterA;
    NIntParam intParameterB;
    NIntParam intParameterC;
    NDoubleParam doubleParameterA;
    NDoubleParam doubleParameterB;
    NDoubleParam doubleParameterC;
    NStringParam stringParameterA;
    NBoolParam newCommand;

private:
    std::atomic<bool> mWaiting{false};
    std::mutex mBellLock;
    std::condition_variable mBell;
    bool mRung = false;
};
