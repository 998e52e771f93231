/*
 * Keeps registered parameters and named groups behind one instance and writes changed ones to disk
 * from a background thread. Operations on the registered data take mLock before they touch mFiles
 * or mNamedGroups. Execute waits on the tick clock, then runs SaveFiles and SaveParamGroups, and
 * starts over until mTerminate is set. Three locks have separate jobs: InstanceLock covers
 * building and removing the instance, mLock the registered data and the two flags that block
 * saving, mWakeLock the thread's sleep.
 */
#include "params/NSetupSystem.h"

#include "params/NParam.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NSetupFile.h"
#include "params/NSetupSaveReport.h"
#include "params/NXmlSetupParser.h"
#include "utils/NCommandRunner.h"
#include "utils/NFileReader.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NStreamLock.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const NLogSource gLog("NSetupSystem");

// The idle wait ends when more than this has elapsed, so a pass lasts 10000 ms.
constexpr int64_t IDLE_PASS_MS = 9999;

// Without a colon, find returns npos and substr keeps the whole text. "machine.xml:/hardware/"
// gives "machine.xml".
std::string KeyOf(const std::string& text)
{
    return text.substr(0, text.find(':'));
}

} // namespace

NSetupSystem* NSetupSystem::mSetupSys = nullptr;

NSetupSystem::NSetupSystem() : NThread(this, 2, "NSetupSystem")
{
}

NSetupSystem::~NSetupSystem() = default;

void NSetupSystem::StopExecute()
{
    // Set before the wake-up, because the woken thread tests this flag to decide whether to sleep
    // again.
    mTerminate = true;
    WakeSaver();
}

namespace {

// A function-local static is built on first call, so the lock works whatever order the static
// objects of the program are initialised in.
std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

// The owner of the instance; mSetupSys is only a borrowed copy of its pointer. Hold InstanceLock
// while reading or moving it.
std::unique_ptr<NSetupSystem>& Instance()
{
    static std::unique_ptr<NSetupSystem> instance;
    return instance;
}

const NProcessState::Registrar gSetupState(NProcessState::PARAMS, 20, "setup system", &NSetupSystem::ResetInstance);

} // namespace

NSetupSystem* NSetupSystem::GetSetup()
{
    // Check and construction form one step under the lock, so two threads arriving first get the
    // same object.
    const std::lock_guard<std::mutex> hold(InstanceLock());
    std::unique_ptr<NSetupSystem>& instance = Instance();
    if (!instance) {
        instance.reset(new NSetupSystem());
        mSetupSys = instance.get();
    }
    return instance.get();
}

NSetupSystem* NSetupSystem::Existing()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    return mSetupSys;
}

void NSetupSystem::ResetInstance()
{
    NSetupSystem* setup = nullptr;
    {
        // Released again before the wait below: the saving thread itself calls GetSetup, which
        // needs this lock, and could never end if it were held here.
        const std::lock_guard<std::mutex> hold(InstanceLock());
        setup = Instance().get();
    }
    if (setup == nullptr) {
        return;
    }
    // The thread reaches the instance through the class-wide operations: it ends
    // while the instance is still there, or it would build a new one. Woken, or a
    // saver waiting for its next deadline would hold the reset until then.
    setup->StopExecute();
    setup->WaitForEnd();
    // Takes over ownership so that the destructor runs when the function returns, after
    // InstanceLock has been released.
    std::unique_ptr<NSetupSystem> instance;
    {
        const std::lock_guard<std::mutex> hold(InstanceLock());
        instance = std::move(Instance());
        mSetupSys = nullptr;
    }
    // A fresh start knows of no failed save.
    NSetupSaveReport::Get().Reset();
}

// The caller holds mLock. Files sit behind unique_ptr, so pointers already handed out stay valid
// when the vector grows.
NSetupFile* NSetupSystem::FindOrCreateFile(const std::string& fileName)
{
    for (const auto& file : mFiles) {
        if (file->GetFileName() == fileName) {
            return file.get();
        }
    }
    mFiles.push_back(std::make_unique<NSetupFile>(fileName));
    return mFiles.back().get();
}

// Walks down from the file, which is itself the root group, and creates what is missing. For the
// folders a and b it looks up a in the file, then b in a. An address without folders yields the
// file. The caller holds mLock.
NSetupGroup* NSetupSystem::FindOrCreateGroup(NSetupFile* file, NSetupAddress* address)
{
    NSetupGroup* group = file;
    for (unsigned i = 0; i < address->GetNumberOfFolder(); ++i) {
        const std::string name = address->GetFolder(i);
        NSetupGroup* subGroup = group->GetGroup(name);
        group = subGroup != nullptr ? subGroup : file->CreateGroup(group, name);
    }
    return group;
}

NSetupFile* NSetupSystem::GetFile(std::string fileName)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    return setup->FindOrCreateFile(fileName);
}

NSetupGroup* NSetupSystem::GetGroup(NSetupFile* file, NSetupAddress* address)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    return setup->FindOrCreateGroup(file, address);
}

void NSetupSystem::Add(NSetupAddress* address, NParam* param)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    // File lookup, group lookup and append share one hold of mLock, so no clean-up can destroy the
    // group in between.
    NSetupFile* file = setup->FindOrCreateFile(address->GetFileName());
    setup->FindOrCreateGroup(file, address)->AddParam(param);
}

// Reads only into a file that is already registered; unlike GetFile it creates none, and an
// unknown name does nothing.
void NSetupSystem::Load(NSetupAddress* address)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    const std::string fileName = address->GetFileName();
    for (const auto& file : setup->mFiles) {
        if (file->GetFileName() == fileName) {
            NXmlSetupParser parser;
            // The folder and name are joined without a separator, so mBaseFolder must end in one:
            // "./setup/" and "machine.xml" give "./setup/machine.xml".
            parser.Read(setup->mBaseFolder + fileName, file.get(), address);
        }
    }
}

NUtils::NParamGroup* NSetupSystem::AddParamGroup(const std::string& text, NUtils::NParamGroup* group)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    // Only the pointer is kept. The group must outlive its entry, which lasts until
    // RemoveParamGroup or a replacement under the same key.
    setup->mNamedGroups[KeyOf(text)] = group;
    return group;
}

void NSetupSystem::LoadParamGroup(const std::string& text)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    const std::string key = KeyOf(text);
    const auto entry = setup->mNamedGroups.find(key);
    if (entry == setup->mNamedGroups.end()) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "No group is registered for setup file %s; nothing loaded.",
                  key.c_str());
        return;
    }
    NXmlSetupParser parser;
    XMLNode root = parser.OpenRoot(setup->mBaseFolder + key);
    parser.ReadGroup(&root, entry->second);
}

// Takes the bare key, not cut at a colon as in AddParamGroup. SaveGroup holds mLock for its whole
// write, so once this returns no save is still using the entry.
void NSetupSystem::RemoveParamGroup(const std::string& name)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    if (setup->mNamedGroups.erase(name) != 0) {
        NSetupSaveReport::Get().Forget(setup->mBaseFolder + name);
    }
}

void NSetupSystem::SaveFiles(bool onlyChanged)
{
    const NUtils::NStreamLock hold(mLock);
    // Both flags are raised under mLock, so a pass either finishes before they change or writes
    // nothing.
    if (mShutDown || mSavingHeld) {
        return;
    }
    for (const auto& file : mFiles) {
        if (onlyChanged && !file->HasChanged()) {
            continue;
        }
        const std::string path = mBaseFolder + file->GetFileName();
        NXmlSetupParser parser;
        std::string error;
        if (parser.Write(path, file.get(), error)) {
            NSetupSaveReport::Get().Saved(path);
        } else {
            // A failure is only reported here; the loop goes on, so one unwritable file does not
            // keep the others from being saved.
            NSetupSaveReport::Get().Failed(path, error);
        }
    }
    // Reached even when no file needed writing; a pass stopped by the flags above skips it.
    NCommandRunner::Get()->Run({"/usr/bin/sync"});
}

void NSetupSystem::Save(bool onlyChanged)
{
    GetSetup()->SaveFiles(onlyChanged);
}

void NSetupSystem::SaveGroup(const std::string& key)
{
    const NUtils::NStreamLock hold(mLock);
    // Looked up afresh, because the group may have been removed since SaveParamGroups collected
    // the keys.
    const auto entry = mNamedGroups.find(key);
    if (mShutDown || mSavingHeld || entry == mNamedGroups.end()) {
        return;
    }
    NUtils::NParamGroup* group = entry->second;
    const std::string path = mBaseFolder + key;
    // An unchanged group is still written when its file is missing, which recreates a deleted
    // file.
    if (!group->GetChangedFlag() && NFileReader::FileExists(path.c_str())) {
        return;
    }
    // Lowered before the tree is read, so that a change made meanwhile raises it again.
    group->SetChangedFlag(false);
    NXmlSetupParser parser;
    XMLNode document = NXmlSetupParser::CreateDocument();
    parser.WriteGroup(&document, group);
    std::string error;
    if (NXmlSetupParser::WriteDocument(document, path, error)) {
        NSetupSaveReport::Get().Saved(path);
        return;
    }
    // Raised again so that the next pass does not take the unsaved group for a stored one.
    group->SetChangedFlag(true);
    NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1,
              "Unable to write setup file %s (%s); the old file stays and the group is saved again at the next "
              "pass.",
              path.c_str(), error.c_str());
    NSetupSaveReport::Get().Failed(path, error);
}

void NSetupSystem::SaveParamGroups()
{
    NSetupSystem* setup = GetSetup();
    // Each group is written under the lock on its own; the map may change between two.
    std::vector<std::string> keys;
    {
        const NUtils::NStreamLock hold(setup->mLock);
        for (const auto& entry : setup->mNamedGroups) {
            keys.push_back(entry.first);
        }
    }
    for (const std::string& key : keys) {
        setup->SaveGroup(key);
    }
}

// Empties the tree from the bottom up. With b inside a, the call for a destroys b, and the
// caller's level then finds a empty and destroys it. The group passed in first stays, without
// parameters. The caller holds mLock.
void NSetupSystem::DetachGroups(NSetupFile* file, NSetupGroup* group)
{
    group->Unfold();
    // Copied because DestroyGroup changes the group's own list while the loops run.
    const std::vector<NSetupGroup*> subGroups = group->mGroups;
    for (NSetupGroup* subGroup : subGroups) {
        DetachGroups(file, subGroup);
    }
    group->mParams.clear();
    for (NSetupGroup* subGroup : subGroups) {
        if (subGroup->mParams.empty() && subGroup->mGroups.empty()) {
            file->DestroyGroup(group, subGroup);
        }
    }
}

void NSetupSystem::CleanUpGroup(NSetupFile* file, NSetupGroup* group, NSetupAddress* /*address*/)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    setup->DetachGroups(file, group);
}

// Removes the empty groups along the address, deepest first. Each pass walks from the file and
// destroys at most one group, so as many passes as folders suffice: for a, b and c, all without
// parameters, they remove c, then b, then a. A group that still holds parameters or other
// subgroups stays, and so do its parents.
void NSetupSystem::RemoveGroup(NSetupFile* file, NSetupAddress* address)
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    const unsigned folders = address->GetNumberOfFolder();
    for (unsigned pass = 0; pass < folders; ++pass) {
        NSetupGroup* parent = file;
        for (unsigned i = 0; i < folders; ++i) {
            NSetupGroup* group = parent->GetGroup(address->GetFolder(i));
            if (group == nullptr) {
                break;
            }
            if (group->mParams.empty() && group->mGroups.empty()) {
                file->DestroyGroup(parent, group);
                break;
            }
            parent = group;
        }
    }
}

void NSetupSystem::ShutDown()
{
    NSetupSystem* setup = GetSetup();
    setup->mTerminate = true;
    setup->WakeSaver();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Both saves must precede mShutDown, which would turn them into no-ops. They also write
    // nothing while saving is held.
    setup->SaveFiles(true);
    SaveParamGroups();
    const NUtils::NStreamLock hold(setup->mLock);
    // The files own their folder groups; the parameters in them are only detached.
    setup->mFiles.clear();
    setup->mShutDown = true;
}

void NSetupSystem::HoldSaving()
{
    NSetupSystem* setup = GetSetup();
    // Saved before the flag goes up, since the flag would block this save too. Holds are not
    // counted: one ReleaseSaving ends them all.
    setup->SaveFiles(true);
    SaveParamGroups();
    const NUtils::NStreamLock hold(setup->mLock);
    setup->mSavingHeld = true;
}

void NSetupSystem::ReleaseSaving()
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    // What changed meanwhile is still marked changed: the next pass saves it.
    setup->mSavingHeld = false;
}

bool NSetupSystem::IsSavingHeld()
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    return setup->mSavingHeld;
}

bool NSetupSystem::IsShutDown()
{
    NSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    return setup->mShutDown;
}

void NSetupSystem::WakeSaver()
{
    // The waiting thread tests its conditions under this lock, so the notification cannot fall
    // between its test and its sleep.
    const std::lock_guard<std::mutex> hold(mWakeLock);
    mWake.NotifyAll();
}

void NSetupSystem::SleepUntilTick(std::unique_lock<std::mutex>& hold, int64_t deadline)
{
    // The tick counts whole milliseconds: after this long it has reached the deadline.
    const std::shared_ptr<NTickClock> clock = NTickClock::Get();
    // With the tick at 4200 and a deadline of 5000, this adds 800 ms, or 800000000 ns, to the
    // clock's time. A deadline already past gives 0 instead of a negative wait. Callers test their
    // condition again afterwards, as a wake-up may come early.
    mWake.WaitUntil(hold, *clock, clock->NowNs() + std::max<int64_t>(0, deadline - GetTickMs()) * 1000000);
}

bool NSetupSystem::WaitWithoutInterval()
{
    const int64_t start = GetTickMs();
    std::unique_lock<std::mutex> hold(mWakeLock);
    while (!mTerminate) {
        const int64_t now = GetTickMs();
        // A tick that restarted from 0 ends the idle pass too.
        if (now - start > IDLE_PASS_MS || now < start) {
            return true;
        }
        // The extra millisecond matches the strict comparison above: from a start of 2000, 11999
        // is still inside the pass and 12000 ends it.
        SleepUntilTick(hold, start + IDLE_PASS_MS + 1);
    }
    return false;
}

bool NSetupSystem::WaitForDeadline(int64_t deadline)
{
    std::unique_lock<std::mutex> hold(mWakeLock);
    while (!mTerminate) {
        const int64_t now = GetTickMs();
        mLastLookMs.store(now);
        // An interval of 0 also returns true, so Execute makes one more save before it goes idle.
        // Another nonzero interval counts only from the next wait, as this deadline is fixed.
        if (mSaveInterval == 0 || now >= deadline) {
            return true;
        }
        SleepUntilTick(hold, deadline);
    }
    return false;
}

void NSetupSystem::Execute()
{
    while (!mTerminate) {
        // Read once, so that the test for 0 and the deadline use the same value even if another
        // thread changes the interval.
        const uint32_t interval = mSaveInterval;
        if (interval == 0) {
            if (!WaitWithoutInterval()) {
                break;
            }
            continue;
        }
        // Widened before multiplying, as 5000000 seconds in milliseconds would overflow 32 bits.
        // At tick 1200, an interval of 5 gives 6200.
        const int64_t deadline = GetTickMs() + static_cast<int64_t>(interval) * 1000;
        mDeadlineWaits.fetch_add(1);
        if (!WaitForDeadline(deadline)) {
            break;
        }
        // A failed pass must not end the saving for good: the error goes to the
        // cycle through the thread's error flag, and the next pass tries again.
        try {
            SaveFiles(true);
            SaveParamGroups();
        } catch (...) {
            SetLastError(TranslateCurrentException(GetName()));
        }
    }
}
