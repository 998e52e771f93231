/*
 * Fills the list of assemblies from the files of one folder. Load scans the folder, RejectionOf
 * sorts out names that are no assembly files, and ReadOrReplace reads each remaining one. A file
 * that fails with an NWException is logged and handled on its own, so the loop goes on to the
 * next.
 */
#include "process/NToolStoreListOfAssembly.h"

#include "params/NAtomicFile.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

NToolStoreListOfAssembly::NToolStoreListOfAssembly(NLogSource* log, std::string folder,
                                                   NProcessDataLibrary* processData, NMaterialLibrary* materials,
                                                   std::string defaultsFolder)
    : mFolder(std::move(folder)), mDefaultsFolder(std::move(defaultsFolder)), mLog(log), mProcessData(processData),
      mMaterials(materials)
{
}

std::string NToolStoreListOfAssembly::RejectionOf(const std::string& path)
{
    // This search covers the whole path, folder names included, whereas the tests below look at
    // the file name alone.
    const bool copy = path.find("- Copy") != std::string::npos;
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first ".xml" must end the name: "mill.xml" has it at 4, and 4 + 4 is its length 8. The
    // npos test is needed because npos + 4 wraps to 3, which would accept a name of three letters.
    const size_t xmlAt = name.find(".xml");
    const bool xml = xmlAt != std::string::npos && xmlAt + 4 == name.size();
    // "mill.counters.xml" has its first ".xml" at 13 and length 17, so it passes the ending test
    // and needs this one.
    const bool counters = name.find(".counters.xml") != std::string::npos;
    if (counters) {
        return copy ? "not valid and or copy" : "not valid";
    }
    if (copy) {
        return xml ? "copy" : "not valid and or copy";
    }
    return xml ? "" : "not valid";
}

// Appends without emptying the list first, so a second call would add the folder's files again.
void NToolStoreListOfAssembly::Load()
{
    NFolder folder(mFolder);
    std::cout << "Loading tools from " << mFolder << std::endl;
    folder.ScanForFiles();
    const std::vector<std::string> files = folder.GetFiles();
    std::cout << "NToolStoreListOfAssembly found " << files.size() << " files" << std::endl;
    for (const std::string& path : files) {
        const std::string rejection = RejectionOf(path);
        if (!rejection.empty()) {
            NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_2, "Ignoring file <%s> because %s", path.c_str(),
                      rejection.c_str());
            continue;
        }
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "Loading file <%s>", path.c_str());
        ReadOrReplace(path);
    }
}

// One unreadable assembly must not cost the store every other one, nor the machine its
// libraries: it is set aside and, where its catalog file allows, made again from that.
void NToolStoreListOfAssembly::ReadOrReplace(const std::string& path)
{
    // The assembly joins the list before it is read; the failure paths below take it out again.
    mAssemblies.push_back(std::make_unique<NToolAssembly>(path, mProcessData, mMaterials, mDefaultsFolder));
    try {
        mAssemblies.back()->ReadFile();
        return;
    } catch (const NUtils::NWException& error) {
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "Unable to load file <%s>: %s", path.c_str(),
                  error.ToString().c_str());
    }
    // Copied out now, because pop_back destroys the assembly that holds the path.
    const std::string defaultPath = mAssemblies.back()->mFile.GetDefaultPath();
    mAssemblies.pop_back();
    std::string failure;
    // "mill.xml.bad" does not end with its first ".xml", so a later Load refuses the kept copy.
    const std::string copy = path + ".bad";
    // Without a kept copy the method returns before the removal below, so the only data of the
    // assembly is not deleted.
    if (!NAtomicFile::KeepCopy(path, copy, failure)) {
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "No copy of <%s> kept: %s", path.c_str(),
                  failure.c_str());
        return;
    }
    if (defaultPath.empty() || !std::filesystem::exists(defaultPath)) {
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "<%s> is left out and kept as <%s>", path.c_str(),
                  copy.c_str());
        return;
    }
    // The unreadable file has to go so that the second read takes the defaults alone. This
    // overload reports through the error code instead of throwing, and the read that follows
    // decides the outcome.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    mAssemblies.push_back(std::make_unique<NToolAssembly>(path, mProcessData, mMaterials, mDefaultsFolder));
    try {
        mAssemblies.back()->ReadFile();
        // Saving lies inside the try block, so an NWException from it also drops the assembly from
        // the list.
        mAssemblies.back()->mFile.Save(false);
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "<%s> is kept as <%s> and made again from <%s>",
                  path.c_str(), copy.c_str(), defaultPath.c_str());
    } catch (const NUtils::NWException& error) {
        mAssemblies.pop_back();
        NLog::Log(mLog, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "<%s> is left out, its defaults do not load either: %s",
                  path.c_str(), error.ToString().c_str());
    }
}
