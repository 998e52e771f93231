#pragma once

#include "tests/support/ScratchDir.h"
#include "tracer/CommonTrace.h"
#include "tracer/NSimulatedBoard.h"

#include <cstdio>
#include <memory>
#include <string>

namespace TracerTest {

// What the core printed, kept in memory.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string Text();
    bool Contains(const std::string& text) { return Text().find(text) != std::string::npos; }
    FILE* Stream() { return mStream; }

private:
    char* mBuffer = nullptr;
    size_t mSize = 0;
    FILE* mStream = nullptr;
};

// A fresh working folder, a fresh core and the simulated board installed as its link.
class CoreOnSimulatedBoard {
public:
    CoreOnSimulatedBoard();
    ~CoreOnSimulatedBoard();

    NSimulatedBoard& Board() { return *mBoard; }
    CapturedOutput& Output() { return mOutput; }

    // Start-up of the core against the board (creates the record files).
    int Initialize();
    // Runs one step-machine run to its end; the number of calls it took, or -1 when
    // it did not end within `maxCalls`. `stopAfter` >= 0 requests a stop at that call.
    int Run(uint8_t mode, uint8_t* verify = nullptr, int maxCalls = 200000, int stopAfter = -1);
    // A frame, lens or pattern trace as the worker asks for it.
    int Trace(uint8_t object, uint8_t frameType, uint8_t eyes, uint8_t* verify = nullptr);

private:
    ZandorTest::ScratchDir mScratch;
    CapturedOutput mOutput;
    std::shared_ptr<NSimulatedBoard> mBoard;
};

// The largest difference, in mm, between the corrected radii and the model's outline.
double LargestRadiusError(const EyeResult& result, const NContourShape& shape);

} // namespace TracerTest
