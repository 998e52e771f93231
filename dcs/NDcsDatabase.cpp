/*
 * Finds the frame file for a manufacturer, model and eye size. The thread lists the manufacturers'
 * folders once and then sleeps until it is stopped, while FindFile rereads the files of the one
 * manufacturer asked for. Both work on the same tree under mLock; mWakeLock serves only the
 * thread's sleep and stop.
 */
#include "dcs/NDcsDatabase.h"

#include "dcs/NDcsDatabase_Language.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NStreamLock.h"

#include <chrono>
#include <filesystem>

void NDcsDatabase_Language::DefineText()
{
    SetText("ERR_FRAME_INFO_MISSING", "Frame information required for saving is not available.");
    SetText("ERR_TOO_MANY_FILES", "Too many files are on the disk for the frame / drill database.");
}

namespace {

constexpr int PASS_MS = 1000;

// Accepts both kinds of slash: "Frames/Acme" and "Frames\Acme" both give "Acme".
std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

NDcsDatabase::NDcsDatabase(const std::string& folder, const std::string& extension, int32_t fileLimit)
    : NWLanguage(NDcsTextTable<NDcsDatabase_Language>()),
      NThread(this, 2, extension.c_str()),
      mFileLimit(fileLimit),
      mFolder(folder),
      mExtension(extension)
{
    mRefreshContents.Init(false, "RefreshContents");
}

// The subclass's worker has ended the thread already.
NDcsDatabase::~NDcsDatabase()
{
    // A walk that holds the lock ends before the tree goes.
    const NUtils::NStreamLock hold(mLock);
    while (!mManufacturers.empty()) {
        mManufacturers.pop_back();
    }
}

void NDcsDatabase::StopExecute()
{
    {
        // The flag changes under the lock the thread waits with. Otherwise the notification could
        // fall between its check of the flag and its sleep, and the thread would never wake.
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mStop.store(true);
    }
    mWake.notify_all();
}

void NDcsDatabase::ListManufacturers()
{
    const NUtils::NStreamLock hold(mLock);
    // Set before the scan, so a folder that cannot be read also counts as listed: the list stays
    // empty and the thread does not try again.
    mLoaded.store(true);
    mManufacturers.clear();
    try {
        mFolder.ScanForFolders();
    } catch (const std::filesystem::filesystem_error&) {
        return;
    }
    for (const std::string& path : mFolder.GetFolders()) {
        const std::string name = LastComponent(path);
        // Folders whose names differ only in letter case give one manufacturer, the first one
        // found.
        if (FindManufacturer(name) == nullptr) {
            mManufacturers.push_back(std::make_unique<NDcsDBMfr>(mFolder.GetPath(), name));
        }
    }
}

void NDcsDatabase::Execute()
{
    while (!mStop.load()) {
        if (!mLoaded.load()) {
            ListManufacturers();
        }
        std::unique_lock<std::mutex> hold(mWakeLock);
        if (mLoaded.load()) {
            // Listed once and never unloaded: a pass would find nothing to do.
            mWake.wait(hold, [this] { return mStop.load(); });
        } else {
            mWake.wait_for(hold, std::chrono::milliseconds(PASS_MS), [this] { return mStop.load(); });
        }
    }
}

// Takes no lock itself: callers hold mLock, and the pointer is good only while the list is
// unchanged.
NDcsDBMfr* NDcsDatabase::FindManufacturer(const std::string& name) const
{
    for (const auto& manufacturer : mManufacturers) {
        if (manufacturer && NDcsDBMfr::SameText(manufacturer->mManufacturerName, name)) {
            return manufacturer.get();
        }
    }
    return nullptr;
}

std::string NDcsDatabase::FindFile(const std::string& manufacturer, const std::string& model,
                                   const std::string& eyeSize)
{
    const NUtils::NStreamLock hold(mLock);
    NDcsDBMfr* found = FindManufacturer(manufacturer);
    if (found == nullptr) {
        return {};
    }
    // Rebuilt on every call so that files added or removed since the last one are seen. Pointers
    // to this manufacturer's earlier models and eye sizes are invalid from here on.
    found->ClearModels(true);
    found->CreateModels();
    for (const auto& entry : found->mModels) {
        // The model must match in letter case too, while manufacturer and eye size need not.
        if (!entry || entry->mName != model) {
            continue;
        }
        entry->ClearEyeSizes(true);
        entry->CreateEyeSizes();
        for (const auto& size : entry->mEyeSizes) {
            if (size && NDcsDBMfr::SameText(size->mEyeSize, eyeSize)) {
                // The path is returned as a copy, which stays valid after the lock is released and
                // the tree rebuilt. An empty result means that nothing matched.
                return size->mFile;
            }
        }
    }
    return {};
}
