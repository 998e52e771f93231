#include "fuzz/TracerRecordFuzzEntry.h"

#include "fuzz/FuzzSupport.h"
#include "tracer/CommonTrace.h"
#include "tracer/DataCorrections.h"
#include "tracer/NContourShape.h"
#include "tracer/NSimulatedBoard.h"
#include "tracer/SPILink.h"
#include "tracer/TracerCore.h"
#include "tracer/TracerOutput.h"
#include "tracer/TracerRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {

FILE* Sink()
{
    static FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

// The converted readings of a rounded rectangle with a little sag, computed once.
const std::array<RawPoint, TRACE_POINTS>& Outline()
{
    static const std::array<RawPoint, TRACE_POINTS> points = [] {
        std::array<RawPoint, TRACE_POINTS> raw{};
        const NContourShape outline = NContourShape::RoundedRectangle(50.0, 34.0, 6.0);
        for (int i = 0; i < TRACE_POINTS; ++i) {
            const double angle = i * 2.0 * M_PI / TRACE_POINTS;
            const double r = outline.RadiusAt(angle);
            raw[i].Radius = static_cast<uint16_t>(std::lround(r * 200.0));
            raw[i].X = static_cast<float>(r * std::cos(angle));
            raw[i].Y = static_cast<float>(r * std::sin(angle));
            raw[i].Z = static_cast<int16_t>(-40.0 * std::cos(2.0 * angle));
            raw[i].RawZ = raw[i].Z;
        }
        return raw;
    }();
    return points;
}

// As the step machine stores a measure: hundredths, saturated.
int16_t Hundredths(float value)
{
    const double hundredths = std::trunc(value * 100.0 + 0.5);
    return std::isfinite(hundredths) ? static_cast<int16_t>(std::clamp(hundredths, -32768.0, 32767.0)) : 0;
}

// The corrections and measures of an eye, for one object and frame type, with the
// loaded records.
void Correct(uint8_t object, uint8_t frameType)
{
    jobdata.TraceObject = object;
    jobdata.FrameType = frameType;
    std::memcpy(re_data, Outline().data(), sizeof(re_data));
    EyeResult& result = jobdata.RightEye;
    std::memset(&result, 0, sizeof(result));
    DataCorrections(re_data, result);
    result.Abox = Hundredths(Abox(result));
    result.Bbox = Hundredths(Bbox(result));
    result.Circ = Hundredths(Circ(result));
    ApplyABCircOffsets(result);
    if (object == OBJECT_FRAME) {
        CalcDiopters(result);
    }
    Verify(result.Radii, object, 0);
    CalcSlope(result, object);
    VerifyAxis(result, object, 0);
}

} // namespace

void ZandorFuzz::TracerRecordFuzzOne(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The two record files are all the start-up reads and writes in the folder: each
    // is written over, or removed when the input has no bytes for it.
    WriteFile(SetupFileName, bytes.substr(0, sizeof(SetupRecord)));
    if (bytes.size() > sizeof(SetupRecord)) {
        WriteFile(ConstantsFileName, bytes.substr(sizeof(SetupRecord)));
    } else {
        std::filesystem::remove(ConstantsFileName);
    }

    const auto board = std::make_shared<NSimulatedBoard>();
    TracerCore_Reset();
    SetCoreOutput(Sink());
    SPI_InstallBoardLink(board);
    gTraceFolderRoot = std::filesystem::current_path().string() + "/";
    APP_Initialize();

    // A stored record is the record: the next start-up reads the same bytes.
    SetupRecord stored;
    std::memcpy(&stored, &setup, sizeof(stored));
    if (StoreSetupFile() == 1) {
        SetupRecord loaded;
        FILE* file = std::fopen(SetupFileName, "rb");
        const bool whole = file != nullptr && std::fread(&loaded, 1, sizeof(loaded), file) == sizeof(loaded);
        if (file != nullptr) {
            std::fclose(file);
        }
        if (!whole || std::memcmp(&loaded, &stored, sizeof(stored)) != 0) {
            Fail("a stored setup record does not read back byte for byte");
        }
    }

    // One correction per input, picked by its bytes: a correction of a whole outline
    // costs far more than reading the records, and over a run every object and frame
    // type meets every record.
    const std::pair<uint8_t, uint8_t> corrections[] = {
        {OBJECT_FRAME, 0}, {OBJECT_FRAME, 1}, {OBJECT_FRAME, 2}, {OBJECT_FRAME, 5}, {OBJECT_FRAME, 6},
        {OBJECT_BEVELED_LENS, 0}, {OBJECT_PATTERN, 0}, {OBJECT_RIMLESS_LENS, 0},
    };
    const auto& [object, frameType] = corrections[Pick(bytes, std::size(corrections))];
    Correct(object, frameType);
    TracerCore_Reset();
}

void ZandorFuzz::TracerRecordSeeds(const std::string& folder)
{
    auto both = [] {
        std::ifstream setupFile(SetupFileName, std::ios::binary);
        std::ifstream constantsFile(ConstantsFileName, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(setupFile)), std::istreambuf_iterator<char>()) +
               std::string((std::istreambuf_iterator<char>(constantsFile)), std::istreambuf_iterator<char>());
    };
    std::filesystem::remove_all("setup");
    TracerCore_Reset();
    SetCoreOutput(Sink());
    SPI_InstallBoardLink(std::make_shared<NSimulatedBoard>());
    // The files a first start-up creates.
    APP_Initialize();
    const std::string created = both();
    WriteFile(folder + "/created", created);
    WriteFile(folder + "/setup-only", created.substr(0, sizeof(SetupRecord)));
    // After a calibration and operator offsets were stored.
    setup.FrameAOffset = 125;
    setup.FrameBOffset = -50;
    setup.FramePlaticCOffset = 200;
    setup.PatternCOffset = -75;
    setup.RightTemplateDiameter = 50.25F;
    setup.RadiusCompSlopeF = 0.1F;
    setup.TipCompensation = 1;
    StoreSetupFile();
    WriteFile(folder + "/calibrated", both());
    TracerCore_Reset();
}
