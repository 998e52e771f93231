#pragma once

#include "tracer/NSimulatorCommand.h"
#include "utils/NSemaphore.h"
#include "utils/NThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The simulated hardware's sense of time: the thread "Simulator" applies each
// queued change once its delay has passed, so that simulated axes move a while
// after they were told to.
class NSimulator : public NThread {
public:
    NSimulator(const char* threadName = "Simulator", const char* lockName = "SimulatorListLock");
    ~NSimulator() override;

    // Appends the command; its delay counts from now.
    void AddCommand(std::unique_ptr<NSimulatorCommand> command);
    // Marks every queued command of that name cancelled.
    void CancelCommands(const std::string& name);
    size_t GetCommandCount() const;

    void Execute() override;

private:
    // The first command that is due or cancelled, taken out of the list.
    std::unique_ptr<NSimulatorCommand> TakeNext(bool& due);
    void RunCommand(NSimulatorCommand& command);

    std::vector<std::unique_ptr<NSimulatorCommand>> mCommands;
    NSemaphore mListLock;
    std::atomic<bool> mTerminate{false};
    std::mutex mSleepLock;
    std::condition_variable mWake;
};
