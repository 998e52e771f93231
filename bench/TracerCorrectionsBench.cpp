/*
 * Times DataCorrections on the raw points of both eyes. Record runs one whole trace of the tracer
 * core against a simulated board and copies the points out of the core's global buffers. The
 * benchmark then puts those copies back before each pass and corrects them into the global
 * jobdata. The recording must come first, because the timed loop works on the global state it
 * leaves behind.
 */
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/NContourModel.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/SPILink.h"
#include "tracer/TracerCore.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The raw readings of one both-eye frame trace, recorded once from the simulated
// board, corrected again and again.
struct RecordedTrace {
    RawPoint right[TRACE_POINTS];
    RawPoint left[TRACE_POINTS];
    TraceJob job;
};

RecordedTrace Record()
{
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zandor-bench-tracer";
    std::filesystem::create_directories(folder);
    // Relative paths used during the recording resolve inside this folder. The former directory is
    // restored before the folder is removed.
    std::filesystem::current_path(folder);

    TracerCore_Reset();
    FILE* quiet = std::fopen("/dev/null", "w");
    SetCoreOutput(quiet);
    auto board = std::make_shared<NSimulatedBoard>();
    const NContourShape frame = NContourShape::RoundedRectangle(52.0, 34.0, 4.0).WithBaseCurve(4.0);
    board->SetRightModel(NContourModel(frame, OBJECT_FRAME));
    board->SetLeftModel(NContourModel(frame, OBJECT_FRAME));
    SPI_InstallBoardLink(board);
    APP_Initialize();
    tempjobdata.TraceObject = OBJECT_FRAME;
    tempjobdata.FrameType = 1;
    tempjobdata.Eyes = EYES_BOTH;
    // Keep the raw points as they were before the corrections changed them.
    RecordedTrace recorded{};
    // The first call of CommonTrace gets 2 and the later ones 0. The loop ends at the first
    // nonzero result, or after 100000 calls if none comes.
    uint16_t control = 2;
    uint8_t verify = 0;
    for (int call = 0; call < 100000; ++call) {
        if (CommonTrace(&control, 0, &verify) != 0) {
            break;
        }
        control = 0;
        if (gCurrentEye == 0 && gCrntPntCnt >= TRACE_POINTS) {
            std::memcpy(recorded.right, re_data, sizeof(re_data));
        }
        if (gCurrentEye == 1 && gCrntPntCnt >= TRACE_POINTS) {
            std::memcpy(recorded.left, le_data, sizeof(le_data));
        }
    }
    recorded.job = jobdata;
    // The core is taken off the stream before the stream is closed, so it keeps no pointer to a
    // closed file.
    SetCoreOutput(nullptr);
    std::fclose(quiet);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return recorded;
}

void BM_CorrectionsOfBothEyes(benchmark::State& state)
{
    // The library may call this function several times with different iteration counts; the static
    // keeps the recording to a single run.
    static const RecordedTrace recorded = Record();
    FILE* quiet = std::fopen("/dev/null", "w");
    SetCoreOutput(quiet);
    for (auto _ : state) {
        // The corrections change the points in place, so each pass needs fresh copies. Both copies
        // are inside the timed loop and count in the result.
        std::memcpy(re_data, recorded.right, sizeof(re_data));
        std::memcpy(le_data, recorded.left, sizeof(le_data));
        DataCorrections(re_data, jobdata.RightEye);
        DataCorrections(le_data, jobdata.LeftEye);
        benchmark::DoNotOptimize(jobdata.RightEye.Radii[0]);
        benchmark::DoNotOptimize(jobdata.LeftEye.Radii[0]);
    }
    SetCoreOutput(nullptr);
    std::fclose(quiet);
}
BENCHMARK(BM_CorrectionsOfBothEyes);

} // namespace
