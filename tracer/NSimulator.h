#pragma once

#include "tracer/NSimulatorCommand.h"
#include "utils/NSemaphore.h"
#include "utils/NThread.h"
#include "utils/NTickCondition.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The simulated hardware's sense of time: the thread "Simulator" applies each
// queued change once its delay has passed, so that simulated axes move a while
// after they were told to.
class NSimulator final : public NThread {
public:
    NSimulator(const char* threadName = "Simulator", const char* lockName = "SimulatorListLock");

    // Appends the command; its delay counts from now.
    void AddCommand(std::unique_ptr<NSimulatorCommand> command);
    // Marks every queued command of that name cancelled.
    void CancelCommands(const std::string& name);
    size_t GetCommandCount() const;

    void Execute() override;

private:
    // The first command that is due or cancelled, taken out of the list; without one,
    // nextDueMs is the tick at which the first queued one falls due (NO_DEADLINE
    // when none is queued).
    std::unique_ptr<NSimulatorCommand> TakeNext(bool& due, int64_t& nextDueMs);
    // Sleeps until that tick, a new or cancelled command, or the end.
    void SleepUntilDue(int64_t nextDueMs);
    void RunCommand(NSimulatorCommand& command);
    // Tells the sleeping thread that the list changed.
    void Look();
    void StopExecute() override;

    std::vector<std::unique_ptr<NSimulatorCommand>> mCommands;
    NSemaphore mListLock;
    std::atomic<bool> mTerminate{false};
    std::mutex mSleepLock;
    bool mLook = false; // under mSleepLock: the list changed since the last look
    NTickCondition mWake{mSleepLock};
    NWorker mWorker{*this};
};
