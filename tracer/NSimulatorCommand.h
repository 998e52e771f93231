#pragma once

#include <cstdint>
#include <string>

// A change the simulator applies once its delay has passed, standing in for what
// the hardware would do after a while.
class NSimulatorCommand {
public:
    NSimulatorCommand(std::string name, int64_t delayMs) : mDelay(delayMs), mName(std::move(name)) {}
    NSimulatorCommand(const NSimulatorCommand&) = delete;
    NSimulatorCommand& operator=(const NSimulatorCommand&) = delete;
    virtual ~NSimulatorCommand() = default;

    virtual void Execute() = 0;

    // Tick milliseconds when the command entered the simulator.
    int64_t mStartTick = 0;
    int64_t mDelay;
    // A move of an axis is named "MOVE_TO <axis>".
    std::string mName;
    // Read and written under the simulator's list lock only.
    bool mCancelled = false;
};
