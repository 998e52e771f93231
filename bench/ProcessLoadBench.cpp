#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSystem.h"
#include "process/NProcessData.h"
#include "utils/NLog.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

// The start-up cost of the libraries: the whole load sequence on the shipped default
// files (a first start, which copies and writes the setup files, and an ordinary start,
// which finds them), and on a tool store of 50 assemblies.

namespace {

namespace fs = std::filesystem;

const fs::path SHIPPED = fs::path(__FILE__).parent_path().parent_path() / "defaults";

// A working folder of its own with the shipped defaults, removed afterwards.
class BenchFolder {
public:
    BenchFolder()
    {
        NLog::mMinLogLevel = NLog::LOG_LEVEL_0;
        mPrevious = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "zandor-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        mPath = pattern;
        fs::current_path(mPath);
        fs::create_directories("setup");
        fs::copy(SHIPPED, "defaults", fs::copy_options::recursive);
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        fs::current_path(mPrevious, ignored);
        fs::remove_all(mPath, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    fs::path mPrevious;
    std::string mPath;
};

// The sequence prints its progress; a benchmark shows only its figures.
class QuietOutput {
public:
    QuietOutput() : mPrevious(std::cout.rdbuf(mSink.rdbuf())) {}
    ~QuietOutput() { std::cout.rdbuf(mPrevious); }

private:
    std::ostringstream mSink;
    std::streambuf* mPrevious;
};

void LoadOnce()
{
    NProcessData data;
    data.Load();
    benchmark::DoNotOptimize(data.mLoaded);
}

void BM_LoadFirstStart(benchmark::State& state)
{
    const QuietOutput quiet;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const BenchFolder folder;
            state.ResumeTiming();
            LoadOnce();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_LoadOrdinaryStart(benchmark::State& state)
{
    const QuietOutput quiet;
    const BenchFolder folder;
    LoadOnce();
    for (auto _ : state) {
        LoadOnce();
    }
}

void BM_LoadStoreOf50Assemblies(benchmark::State& state)
{
    const QuietOutput quiet;
    const BenchFolder folder;
    fs::create_directories("setup/toolstore");
    for (int n = 0; n < 50; ++n) {
        const bool drill = n % 2 == 1;
        const std::string uid = "U" + std::to_string(n);
        std::ofstream file("setup/toolstore/" + std::string(drill ? "90826 " : "90825 ") + uid + ".xml");
        file << "<?xml version=\"1.0\"?>\n<root><id>" << (drill ? "90826" : "90825") << "</id><uid>" << uid
             << "</uid><CanDoFourAxes>" << (drill ? "true" : "false") << "</CanDoFourAxes></root>\n";
    }
    LoadOnce();
    for (auto _ : state) {
        LoadOnce();
    }
}

BENCHMARK(BM_LoadFirstStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOrdinaryStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStoreOf50Assemblies)->Unit(benchmark::kMillisecond);

} // namespace
