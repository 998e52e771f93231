/*
 * Runs the tracer worker's own thread on top of the simulated core. Start sets the worker's flags
 * and waits for its core; ModelCircleFrame prepares board and job data, and RunToEnd queues a
 * command and polls. The worker is a single shared instance, so its state outlives a fixture
 * unless the tracer floor is reset.
 */
#include "tests/tracer/WorkerTestSupport.h"
#include "tests/support/WaitUntil.h"

#include "tracer/CommonTrace.h"
#include "tracer/NContourModel.h"
#include "tracer/NContourShape.h"
#include "utils/NProcessState.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace TracerTest {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return ZandorTest::WaitUntil(condition, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(2));
}

std::vector<uint8_t> StoredSetup()
{
    std::ifstream file("setup/Setup.dat", std::ios::binary);
    // A file that failed to open yields the end iterator at once, hence the empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

WorkerOnSimulatedBoard::WorkerOnSimulatedBoard(bool simulation) : mSimulation(simulation)
{
}

WorkerOnSimulatedBoard::~WorkerOnSimulatedBoard()
{
    // The worker's thread runs the core on this object's board and stream: the tracer
    // floor comes back to its first state, the worker stopped first, before they go.
    NProcessState::ResetFloor(NProcessState::TRACER);
}

TraceInterface& WorkerOnSimulatedBoard::Start()
{
    TraceInterface& worker = Worker();
    worker.mSimulation = mSimulation;
    // Flags go in before Resume, so the thread finds them set when it wakes.
    worker.mStartFlag.store(true);
    worker.mStopFlag.store(false);
    worker.Resume();
    WaitUntil([&worker] { return worker.mInitialisedFlag.load(); });
    return worker;
}

bool WorkerOnSimulatedBoard::RunToEnd(const std::shared_ptr<TRACER_COMMAND>& command, int timeoutMs)
{
    Worker().ExecuteCommand(command, false);
    // False means the time ran out with commands still queued.
    return WaitUntil([this] { return Worker().GetQueueLength() == 0; }, timeoutMs);
}

void WorkerOnSimulatedBoard::ModelCircleFrame()
{
    const NContourShape circle = NContourShape::Circle(50.0);
    Board().SetRightModel(NContourModel(circle, OBJECT_FRAME));
    Board().SetLeftModel(NContourModel(circle, OBJECT_FRAME));
    // The job data is global and read by the core, so call this before queueing the trace command.
    tempjobdata.TraceObject = OBJECT_FRAME;
    tempjobdata.FrameType = 1;
    tempjobdata.Eyes = EYES_BOTH;
}

} // namespace TracerTest
