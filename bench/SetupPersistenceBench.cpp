/*
 * Times four ways of persisting parameters: a settings file written and read through the XML
 * parser, a dynamic file saved and loaded, and one changed value saved through the process-wide
 * setup system. Fixture structs own the parameters and hand raw pointers to groups, files or
 * addresses, so the owners must outlive whatever uses those pointers. Files go to a temporary
 * folder that is removed when its fixture ends. The last benchmark also counts replaced files by
 * comparing inode numbers before and after each save.
 */
#include "params/NDynamicSetupFile.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "params/NSetupSystem.h"
#include "params/NXmlSetupParser.h"
#include "utils/NLog.h"
#include "utils/NScriptedCommandRunner.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The cost of keeping settings: a big settings file written and read whole, a big
// dynamic file with its checksum, and a single change among many files, which must
// rewrite one file, not all of them.

namespace {

constexpr int PARAM_COUNT = 1000;
constexpr int GROUP_COUNT = 10;

// A working folder of its own, removed afterwards.
class BenchFolder {
public:
    BenchFolder()
    {
        // The "Saved:" lines would go to logs/ of whatever folder the benchmark runs in.
        NLog::mMinLogLevel = NLog::LOG_LEVEL_0;
        std::string pattern = (std::filesystem::temp_directory_path() / "zandor-bench-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer of pattern, so the path is taken from it only
        // after the call succeeds.
        if (::mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~BenchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    // A copy would remove the same folder a second time, while the other object may still be using
    // it.
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    std::string File(const std::string& name) const { return mPath + "/" + name; }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Owns the parameters. Each one is a separate heap object, so the raw pointers given out stay
// valid even if the vector moves its elements.
struct Params {
    explicit Params(int count)
    {
        for (int i = 0; i < count; ++i) {
            values.push_back(std::make_unique<NIntParam>());
            values.back()->Init(i, 0, 1000000, "value" + std::to_string(i));
        }
    }
    std::vector<std::unique_ptr<NIntParam>> values;
};

// 1000 parameters in 10 folders of one settings file.
struct BigSetupFile {
    BigSetupFile() : params(PARAM_COUNT)
    {
        for (int g = 0; g < GROUP_COUNT; ++g) {
            NSetupGroup* group = file.CreateGroup(&file, "group" + std::to_string(g));
            // Stepping by GROUP_COUNT deals the values out in turn: group 3 gets values 3, 13, 23
            // up to 993, which makes 100 per group.
            for (int i = g; i < PARAM_COUNT; i += GROUP_COUNT) {
                group->AddParam(params.values[i].get());
            }
        }
    }
    // Declared before the file, so the parameters are built first and destroyed last.
    Params params;
    NSetupFile file{"big.xml"};
};

void BM_SaveSetupFile1000(benchmark::State& state)
{
    BenchFolder folder;
    BigSetupFile big;
    const std::string path = folder.File("big.xml");
    for (auto _ : state) {
        benchmark::DoNotOptimize(NXmlSetupParser().Write(path, &big.file));
    }
}
BENCHMARK(BM_SaveSetupFile1000)->Unit(benchmark::kMillisecond);

void BM_LoadSetupFile1000(benchmark::State& state)
{
    BenchFolder folder;
    BigSetupFile big;
    const std::string path = folder.File("big.xml");
    // Written once outside the timed loop, so that each pass reads the same content back into the
    // same groups.
    NXmlSetupParser().Write(path, &big.file);
    for (auto _ : state) {
        big.file.Read(path);
    }
}
BENCHMARK(BM_LoadSetupFile1000)->Unit(benchmark::kMillisecond);

// 1000 values in 10 groups of one dynamic file.
struct BigDynamicFile {
    explicit BigDynamicFile(const std::string& path) : params(PARAM_COUNT), file(path, "")
    {
        for (int g = 0; g < GROUP_COUNT; ++g) {
            groups.push_back(std::make_unique<NUtils::NParamGroup>("Group", &root));
            for (int i = g; i < PARAM_COUNT; i += GROUP_COUNT) {
                groups.back()->Add(params.values[i].get());
            }
        }
        file.Add(&root);
    }
    // The order matters: root must exist before the groups that take its address, and the file,
    // declared last, is destroyed before everything it was given.
    Params params;
    NUtils::NParamGroup root{"library"};
    std::vector<std::unique_ptr<NUtils::NParamGroup>> groups;
    NDynamicSetupFile file;
};

void BM_SaveDynamicFile1000(benchmark::State& state)
{
    BenchFolder folder;
    BigDynamicFile big(folder.File("big.dynamic.xml"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(big.file.Save(false));
    }
}
BENCHMARK(BM_SaveDynamicFile1000)->Unit(benchmark::kMillisecond);

void BM_LoadDynamicFile1000(benchmark::State& state)
{
    BenchFolder folder;
    BigDynamicFile big(folder.File("big.dynamic.xml"));
    big.file.Save(false);
    for (auto _ : state) {
        // A new object for each pass, so no load starts from groups an earlier one left; its
        // construction and destruction are timed too.
        NDynamicSetupFile file(folder.File("big.dynamic.xml"), "");
        file.LoadFile(file.GetPath(), false);
        benchmark::DoNotOptimize(file.GetNbrOfGroup("library"));
    }
}
BENCHMARK(BM_LoadDynamicFile1000)->Unit(benchmark::kMillisecond);

// Gives 0 when the file cannot be examined, so a file absent both before and after a save counts
// as unchanged. A new inode shows that a file was replaced; writing in place would keep the
// number.
ino_t Inode(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// 50 settings files of 20 parameters each, registered once: the setup system is one
// per process and keeps its registrations. The sync command is scripted away: it
// flushes every disk of the machine and would measure the disk, not the setup system.
struct FiftyFiles {
    static constexpr int FILE_COUNT = 50;
    static constexpr int PER_FILE = 20;

    FiftyFiles() : params(FILE_COUNT * PER_FILE)
    {
        runner->SetOutput({"/usr/bin/sync"}, "");
        // Must come before the first Save below, so that the scripted runner is already in place
        // for it.
        NCommandRunner::Install(runner);
        NSetupSystem::GetSetup()->mBaseFolder = folder.Path() + "/";
        for (int f = 0; f < FILE_COUNT; ++f) {
            addresses.push_back(std::make_unique<NSetupAddress>("file" + std::to_string(f) + ".xml:/values/"));
            for (int i = 0; i < PER_FILE; ++i) {
                // File f takes the consecutive block starting at f * PER_FILE; file 7 holds values
                // 140 to 159.
                NSetupSystem::Add(addresses.back().get(), params.values[f * PER_FILE + i].get());
            }
        }
        // Puts the files on disk before any measurement, giving the later inode comparison its
        // starting point.
        NSetupSystem::Save(false);
    }
    std::vector<ino_t> Inodes() const
    {
        std::vector<ino_t> inodes;
        for (int f = 0; f < FILE_COUNT; ++f) {
            inodes.push_back(Inode(folder.File("file" + std::to_string(f) + ".xml")));
        }
        return inodes;
    }

    BenchFolder folder;
    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    Params params;
    std::vector<std::unique_ptr<NSetupAddress>> addresses;
};

void BM_OneChangeIn50Files(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count, and the files may be registered only once.
    static FiftyFiles files;
    // Index 7 * 20 + 3 = 143, the fourth value of file7.xml.
    NIntParam& changed = *files.params.values[7 * FiftyFiles::PER_FILE + 3];
    int64_t filesWritten = 0;
    int value = 0;
    for (auto _ : state) {
        // Examining 50 files is kept out of the measured time, here and after the save.
        state.PauseTiming();
        const std::vector<ino_t> before = files.Inodes();
        state.ResumeTiming();

        // Successive passes set different values, even at the wrap from 999 to 0, so each save
        // after the first has a change to find.
        changed.SetValue(++value % 1000);
        NSetupSystem::Save(true);

        state.PauseTiming();
        const std::vector<ino_t> after = files.Inodes();
        for (size_t f = 0; f < after.size(); ++f) {
            filesWritten += after[f] != before[f] ? 1 : 0;
        }
        state.ResumeTiming();
    }
    // An average per pass: 1 when only the changed file is replaced, 50 when all are.
    state.counters["files_written_per_change"] =
        benchmark::Counter(static_cast<double>(filesWritten) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OneChangeIn50Files)->Unit(benchmark::kMicrosecond);

} // namespace
