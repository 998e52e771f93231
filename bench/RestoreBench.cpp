#include "machine/NRestore.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NScriptedCommandRunner.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// What a restore costs in memory: an archive of a few hundred kilobytes whose one
// entry unpacks to 300 MB. The entry is streamed to its file, so the program's peak
// resident size must grow by about one read buffer, not by the entry.

namespace fs = std::filesystem;

namespace {

constexpr size_t ENTRY_BYTES = size_t(300) << 20;

long PeakResidentKb()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The entry's bytes come from a callback, so that making the archive holds no copy either.
zip_int64_t Zeros(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    size_t& left = *static_cast<size_t*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        left = ENTRY_BYTES;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t n = std::min<size_t>(left, length);
        std::memset(data, 0, n);
        left -= n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = ENTRY_BYTES;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, -1);
    default:
        return -1;
    }
}

void BM_RestoreOfAnEntryOf300MB(benchmark::State& state)
{
    NLog::mMinLogLevel = NLog::LOG_LEVEL_0;
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    const fs::path previous = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / "zandor-restore-bench";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    {
        int error = 0;
        zip_t* archive = zip_open("big.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
        size_t left = 0;
        zip_file_add(archive, "logs/big.log", zip_source_function(archive, &Zeros, &left), 0);
        zip_close(archive);
    }
    const double archiveKb = static_cast<double>(fs::file_size("big.zip")) / 1024.0;
    const long before = PeakResidentKb();
    for (auto _ : state) {
        NRestore restore;
        restore.RestoreBackup(0, "big.zip", "./backups/", false, false);
    }
    state.counters["archive_kB"] = archiveKb;
    state.counters["peak_growth_MB"] = static_cast<double>(PeakResidentKb() - before) / 1024.0;
    fs::current_path(previous);
    fs::remove_all(folder);
    NCommandRunner::Install(nullptr);
}

BENCHMARK(BM_RestoreOfAnEntryOf300MB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
