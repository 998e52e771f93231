/*
 * Runs the tracer core in memory against a simulated board. Constructing a CoreOnSimulatedBoard
 * points process-wide settings at that object: the core's output stream, its board link and its
 * trace folder. Trace then fills the shared job data, and Run steps the core until it reports
 * done.
 */
#include "tests/tracer/TracerTestSupport.h"

#include "tracer/DataCorrections.h"
#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TracerTest {

// The stream is declared last, so both initialisers have run before open_memstream takes these
// addresses.
CapturedOutput::CapturedOutput() : mStream(open_memstream(&mBuffer, &mSize))
{
}

CapturedOutput::~CapturedOutput()
{
    if (mStream != nullptr) {
        std::fclose(mStream);
    }
    // The buffer is ours to free, but only after fclose, which still flushes into it.
    std::free(mBuffer);
}

std::string CapturedOutput::Text()
{
    // Buffer address and size are current only after a flush.
    std::fflush(mStream);
    return std::string(mBuffer, mSize);
}

CoreOnSimulatedBoard::CoreOnSimulatedBoard() : mBoard(std::make_shared<NSimulatedBoard>())
{
    SetCoreOutput(mOutput.Stream());
    SPI_InstallBoardLink(mBoard);
    gTraceFolderRoot = mScratch.Path() + "/";
}

CoreOnSimulatedBoard::~CoreOnSimulatedBoard()
{
    // The core prints into this object's stream: the tracer floor comes back to its
    // first state, the core's output among it, before the stream goes.
    NProcessState::ResetFloor(NProcessState::TRACER);
}

int CoreOnSimulatedBoard::Initialize()
{
    return APP_Initialize();
}

int CoreOnSimulatedBoard::Run(uint8_t mode, uint8_t* verify, int maxCalls, int stopAfter)
{
    // With stopAfter 3, this passes 2 on call 0, 0 on calls 1 and 2, then 1, unless the core
    // rewrites it.
    uint16_t control = 2;
    uint8_t unused = 0;
    for (int call = 0; call < maxCalls; ++call) {
        if (call == stopAfter) {
            control = 1;
        }
        const uint8_t done = CommonTrace(&control, mode, verify != nullptr ? verify : &unused);
        if (control == 2) {
            control = 0;
        }
        if (done != 0) {
            return call + 1;
        }
    }
    return -1;
}

int CoreOnSimulatedBoard::Trace(uint8_t object, uint8_t frameType, uint8_t eyes, uint8_t* verify)
{
    tempjobdata.TraceObject = object;
    tempjobdata.FrameType = frameType;
    tempjobdata.Eyes = eyes;
    return Run(0, verify);
}

double LargestRadiusError(const EyeResult& result, const NContourShape& shape)
{
    double largest = 0.0;
    for (int i = 0; i < TRACE_POINTS; ++i) {
        const double expected = shape.RadiusAt(i * TRACE_ANGLE_STEP);
        // Radii count 200 to the millimetre: 10000 is 50.0 mm.
        largest = std::max(largest, std::abs(result.Radii[i] / 200.0 - expected));
    }
    return largest;
}

} // namespace TracerTest
