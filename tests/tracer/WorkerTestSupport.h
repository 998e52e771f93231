#pragma once

#include "tests/tracer/TracerTestSupport.h"
#include "tracer/TraceInterface.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace TracerTest {

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// The tracer worker started on a fresh core: in simulation, or on the simulated
// board. The worker is stopped before the core's board and stream go.
class WorkerOnSimulatedBoard {
public:
    explicit WorkerOnSimulatedBoard(bool simulation);
    ~WorkerOnSimulatedBoard();
    WorkerOnSimulatedBoard(const WorkerOnSimulatedBoard&) = delete;
    WorkerOnSimulatedBoard& operator=(const WorkerOnSimulatedBoard&) = delete;

    // Sets the flags as the machine does, resumes the worker and waits for its core.
    TraceInterface& Start();
    TraceInterface& Worker() { return *TraceInterface::GetInstance(); }
    NSimulatedBoard& Board() { return mCore.Board(); }
    CapturedOutput& Output() { return mCore.Output(); }
    bool Simulation() const { return mSimulation; }

    // Queues without waiting and follows the queue until it has run empty.
    bool RunToEnd(const std::shared_ptr<TRACER_COMMAND>& command, int timeoutMs = 30000);
    // Both eyes of a 50 mm circle as the board's frame.
    void ModelCircleFrame();

private:
    CoreOnSimulatedBoard mCore;
    bool mSimulation;
};

// The bytes of "setup/Setup.dat"; empty when there is no such file.
std::vector<uint8_t> StoredSetup();

inline std::shared_ptr<TRACER_COMMAND> Command(int32_t id, uint16_t controlWord = 0, uint8_t subMode = 0)
{
    return std::make_shared<TRACER_COMMAND>(id, controlWord, subMode);
}

inline int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace TracerTest
