// Writes the seed corpus of every fuzz target with the program's own writers:
//   fuzz_seeds <folder>   makes <folder>/<target>/... for each target.

#include "fuzz/DcsFuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RestoreFuzzEntry.h"
#include "fuzz/SetupFuzzEntry.h"
#include "fuzz/TracerRecordFuzzEntry.h"
#include "fuzz/UxBodyFuzzEntry.h"
#include "fuzz/XliffFuzzEntry.h"
#include "dcs/NDcsElement.h"
#include "utils/NLog.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

int main(int argc, char** argv)
{
    // A wrong argument count ends with 2 before any folder is made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    NLog::mMinLogLevel = 0;
    NDcsElement::SetConsoleEcho(false);
    // Made absolute before EnterScratchFolder changes the working directory; a relative argument
    // would otherwise resolve inside the scratch folder. Started in /work with "corpus", the first
    // DCS frame lands in /work/corpus/dcs_frame/frame-0.
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    // RestoreArchiveSeeds builds its sample machine under the current folder, so the writers run
    // from the scratch folder.
    ZandorFuzz::EnterScratchFolder();
    const std::pair<const char*, std::function<void(const std::string&)>> targets[] = {
        {"dcs_frame", ZandorFuzz::DcsFrameSeeds},
        {"setup_file", ZandorFuzz::SetupFileSeeds},
        {"xliff", ZandorFuzz::XliffSeeds},
        {"ux_body", ZandorFuzz::UxBodySeeds},
        {"tracer_records", ZandorFuzz::TracerRecordSeeds},
        {"restore", ZandorFuzz::RestoreArchiveSeeds},
    };
    for (const auto& [name, write] : targets) {
        const std::filesystem::path folder = out / name;
        // The folder is made first because DcsFrameSeeds requires it to exist; one that is already
        // there is accepted.
        std::filesystem::create_directories(folder);
        write(folder.string());
        std::printf("%s: seeds in %s\n", name, folder.c_str());
    }
    return 0;
}
