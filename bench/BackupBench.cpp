#include "machine/NBackup.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NScriptedCommandRunner.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// What a backup costs in memory against the size of the folder it archives: saved
// jobs of 50, 150 and 300 MB, as the first start's backup finds them. The files are
// read as the archive is written, so the peak resident size must grow by libzip's
// and zlib's buffers, not with the folder. Each size resets the kernel's peak mark
// first, so the three are measured alike in one process.

namespace fs = std::filesystem;

namespace {

constexpr size_t JOB_BYTES = 32 * 1024;

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            std::istringstream value(line.substr(key.size() + 1));
            long kb = 0;
            value >> kb;
            return kb;
        }
    }
    return -1;
}

// The peak resident size starts again from the present one (Linux 4.0 and later).
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Text like a job's records, different in every file, so that deflate has work to do.
void WriteJobs(size_t megabytes)
{
    fs::create_directories("savedJobs");
    uint32_t seed = 12345;
    std::string job;
    for (size_t n = 0; n * JOB_BYTES < (megabytes << 20); ++n) {
        job.clear();
        while (job.size() < JOB_BYTES) {
            seed = seed * 1664525u + 1013904223u;
            job += "R=" + std::to_string(seed % 10000) + ";" + std::to_string((seed >> 8) % 100000) + "\r\n";
        }
        job.resize(JOB_BYTES);
        std::ofstream(("savedJobs/" + std::to_string(100000 + n) + ".job").c_str(), std::ios::binary) << job;
    }
}

void BM_BackupPeakMemory(benchmark::State& state)
{
    const auto megabytes = static_cast<size_t>(state.range(0));
    NLog::mMinLogLevel = -1;
    NCommandRunner::Install(std::make_shared<NScriptedCommandRunner>());
    const fs::path previous = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("zandor-backup-bench-" + std::to_string(megabytes));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    WriteJobs(megabytes);

    const long residentBefore = StatusKb("VmRSS");
    const bool reset = ResetPeak();
    double archiveMb = 0;
    for (auto _ : state) {
        NBackup backup(nullptr);
        backup.mPauseAfterClose = std::chrono::milliseconds(0);
        backup.Execute(0, "./backups/", "", nullptr);
        archiveMb = static_cast<double>(fs::file_size(backup.GetArchiveName())) / (1 << 20);
    }
    const long peak = StatusKb("VmHWM");

    state.counters["folder_MB"] = static_cast<double>(megabytes);
    state.counters["archive_MB"] = archiveMb;
    state.counters["resident_before_MB"] = static_cast<double>(residentBefore) / 1024.0;
    state.counters["peak_growth_MB"] = static_cast<double>(peak - residentBefore) / 1024.0;
    // What an earlier size left resident (the allocator keeps what it was given back)
    // counts in the growth's base; the peak itself tells the sizes apart all the same.
    state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
    // 0: the kernel kept the earlier peak, and the growth is an upper bound.
    state.counters["peak_reset"] = reset ? 1 : 0;
    fs::current_path(previous);
    fs::remove_all(folder);
    NCommandRunner::Install(nullptr);
}

BENCHMARK(BM_BackupPeakMemory)->Arg(50)->Arg(150)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
