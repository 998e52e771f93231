#include "fuzz/RestoreFuzzEntry.h"

#include "fuzz/FuzzSupport.h"
#include "machine/NBackup.h"
#include "machine/NRestore.h"
#include "params/NStringParam.h"
#include "utils/NCommandRunner.h"
#include "utils/NScriptedCommandRunner.h"
#include "utils/NWException.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The scratch root: the archive, a folder the restore must leave alone, and the
// working folder l1/l2/work with links (two to the folder, one to a file in it) that
// lead out of it.
struct Layout {
    Layout() : root(fs::current_path()), work(root / "l1" / "l2" / "work"), archive(root / "archive.zip")
    {
        NCommandRunner::Install(runner);
        runner->SetOutput({"/usr/bin/sync"}, "");
        fs::create_directories(work);
        ZandorFuzz::WriteFile((root / "outside" / "victim.dat").string(), "must stay");
        ZandorFuzz::WriteFile((root / "outside" / "setup" / "machine.xml").string(), "must stay too");
        fs::create_directory_symlink(root / "outside", work / "Frames");
        fs::create_directory_symlink("../../../outside", work / "logs");
        fs::create_symlink(root / "outside" / "victim.dat", work / "Setup.dat");
    }

    // Every file and link outside the working folder, with its content or its target.
    std::map<std::string, std::string> Outside() const
    {
        std::map<std::string, std::string> found;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& path = it->path();
            if (path == work) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string name = path.lexically_relative(root).generic_string();
            if (it->is_symlink()) {
                found[name] = "-> " + fs::read_symlink(path).string();
            } else if (it->is_regular_file()) {
                found[name] = path == archive ? "(the archive)" : ReadAll(path);
            } else {
                found[name] = "(folder)";
            }
        }
        return found;
    }

    // The working folder as a restore finds it: empty but for the links.
    void ClearWork() const
    {
        for (const auto& entry : fs::directory_iterator(work)) {
            if (!entry.is_symlink()) {
                fs::remove_all(entry.path());
            }
        }
    }

    std::shared_ptr<NScriptedCommandRunner> runner = std::make_shared<NScriptedCommandRunner>();
    // One restore for the run, as the machine keeps one: it starts each restore afresh.
    NRestore restore;
    const fs::path root;
    const fs::path work;
    const fs::path archive;
};

// Back to the folder it was in, whatever the restore did.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : mPrevious(fs::current_path()) { fs::current_path(folder); }
    ~InFolder()
    {
        std::error_code ignored;
        fs::current_path(mPrevious, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path mPrevious;
};

} // namespace

void ZandorFuzz::RestoreArchiveFuzzOne(const uint8_t* data, size_t size)
{
    // Built once per working folder: a test program replays the corpus in a scratch
    // folder of its own each time, and runs other tests in between.
    static std::unique_ptr<Layout> made;
    static std::map<std::string, std::string> before;
    // Only a restore that opened its archive can have written anything.
    static bool opened = false;
    if (!made || made->root != fs::current_path()) {
        made = std::make_unique<Layout>();
        WriteFile(made->archive.string(), "");
        before = made->Outside();
        opened = false;
    }
    Layout& layout = *made;
    // The runner the layout installed, also after another test installed its own.
    NCommandRunner::Install(layout.runner);
    WriteFile(layout.archive.string(), std::string(reinterpret_cast<const char*>(data), size));
    if (opened) {
        layout.ClearWork();
    }
    opened = true;
    {
        const InFolder inWork(layout.work);
        try {
            layout.restore.RestoreBackup(0, layout.archive.string(), "", false, false);
        } catch (const NUtils::NWException&) {
        } catch (const std::runtime_error& error) {
            // An archive that does not open: the restore stops before it writes. Any
            // other error may come after a write and leaves the check below to run.
            opened = std::string(error.what()).rfind("Failed to open output file", 0) != 0;
        }
    }
    if (opened && layout.Outside() != before) {
        Fail("a restore wrote outside its working folder");
    }
}

void ZandorFuzz::RestoreArchiveSeeds(const std::string& folder)
{
    const auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput({"/usr/bin/sync"}, "");
    NCommandRunner::Install(runner);
    const fs::path here = fs::current_path() / "backup-seeds";
    fs::create_directories(here);
    const InFolder inHere(here);
    // A small machine: settings, a counter file and the tool store (which a restore
    // leaves out), a log, the core record, jobs and a frame.
    for (const char* path : {"setup/machine.xml", "setup/machine.counters.xml", "setup/toolstore/90825 1.xml",
                             "setup/process/Edger.xml", "logs/cycle.log", "logs/throughput.csv", "savedJobs/12.job",
                             "jobs/7.job", "Frames/ACME/m.frame"}) {
        WriteFile(path, std::string("content of ") + path + "\n");
    }
    WriteFile("setup/Setup.dat", std::string("\x0c\x05\x05\xf3\xf3\x09\x00\x03", 8));
    NStringParam serial;
    serial.Init("0042", "SerialNumber");
    NBackup backup(&serial);
    backup.mPauseAfterClose = std::chrono::milliseconds(0);
    backup.Execute(0, "./backups/", here.string() + "/", nullptr);
    fs::copy_file(backup.GetArchiveName(), fs::path(folder) / "machine-backup.zip");

    NBackup jobsOnly(&serial);
    jobsOnly.mPauseAfterClose = std::chrono::milliseconds(0);
    fs::remove_all("setup");
    fs::remove_all("logs");
    fs::remove_all("backups");
    jobsOnly.Execute(0, "./backups/", here.string() + "/", nullptr);
    fs::copy_file(jobsOnly.GetArchiveName(), fs::path(folder) / "jobs-backup.zip");
    NCommandRunner::Install(nullptr);
}
