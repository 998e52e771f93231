#pragma once

#include "utils/NSemaphore.h"
#include "utils/NThread.h"
#include "utils/NTickCondition.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NParam;
class NSetupAddress;
class NSetupFile;
class NSetupGroup;
namespace NUtils {
class NParamGroup;
}

// Keeps the machine's settings in XML files under one base folder and saves them in
// the background a few seconds after they change. Parameters are registered one by
// one at a setup address ("machine.xml:/hardware/"), or as a whole named group tree
// under a file name ("operatorPrompts.xml"). The one instance is also the thread
// "NSetupSystem" that saves; every class-wide operation acts on it.
class NSetupSystem final : public NThread {
public:
    ~NSetupSystem() override;

    // The instance, built on first use with its thread waiting for Resume(). It is
    // not built during static initialisation: the thread list it joins may not exist
    // yet then.
    static NSetupSystem* GetSetup();
    // Stops the thread and destroys the instance; the next GetSetup() builds a fresh
    // one with nothing registered. The setup system's reset in NProcessState, for the
    // test programs, which run many start-ups in one process.
    static void ResetInstance();
    // The instance once GetSetup() (or any class-wide operation) has run, else null;
    // never builds one.
    static NSetupSystem* Existing();

    static void Add(NSetupAddress* address, NParam* param);
    // Reads the address's folder from its file into the registered parameters.
    static void Load(NSetupAddress* address);
    // Only the text before the first ":" names the file; a second group under the
    // same name replaces the first.
    static NUtils::NParamGroup* AddParamGroup(const std::string& text, NUtils::NParamGroup* group);
    static void LoadParamGroup(const std::string& text);
    static void RemoveParamGroup(const std::string& name);
    // Writes every file, or only those with a parameter not yet stored, then syncs
    // the disks.
    static void Save(bool onlyChanged);
    // Writes the named groups that changed or whose file is missing.
    static void SaveParamGroups();
    // The final save; afterwards the thread has ended and nothing is written any more.
    static void ShutDown();
    static bool IsShutDown();
    // Saves what is pending, then writes no setup file until ReleaseSaving; the
    // thread keeps running. A restore holds the saving while it puts the archive's
    // files in place, so that nothing the program holds lands over them, and
    // releases it when it had to put the old files back.
    static void HoldSaving();
    static void ReleaseSaving();
    static bool IsSavingHeld();

    // The file and group of an address, created when missing. Their lists belong to
    // the setup system: append parameters through Add, which holds the lock.
    static NSetupFile* GetFile(std::string fileName);
    static NSetupGroup* GetGroup(NSetupFile* file, NSetupAddress* address);
    static void RemoveGroup(NSetupFile* file, NSetupAddress* address);
    static void CleanUpGroup(NSetupFile* file, NSetupGroup* group, NSetupAddress* address);

    void Execute() override;

    // Prefix of every file path; the machine object sets "./setup/" before any
    // registration.
    std::string mBaseFolder;
    // Seconds between saving passes; 0 saves nothing periodically. A new value
    // wakes the waiting thread, which reads it again.
    class SaveInterval {
    public:
        explicit SaveInterval(NSetupSystem& owner) : mOwner(owner) {}
        SaveInterval& operator=(uint32_t seconds)
        {
            mSeconds.store(seconds);
            mOwner.WakeSaver();
            return *this;
        }
        uint32_t load() const { return mSeconds.load(); }
        operator uint32_t() const { return mSeconds.load(); }

    private:
        NSetupSystem& mOwner;
        std::atomic<uint32_t> mSeconds{0};
    };
    SaveInterval mSaveInterval{*this};
    // How many waits for a save deadline the thread has begun. The deadline is fixed
    // when the count moves, so whoever steps the tick by hand can wait for the count
    // and know which reading of the tick the deadline counts from.
    uint64_t CountDeadlineWaits() const { return mDeadlineWaits.load(); }
    // The tick the thread read when it last looked at its deadline: whoever moves the
    // tick by hand waits for it and knows the thread has seen the move.
    int64_t LastDeadlineLookMs() const { return mLastLookMs.load(); }

private:
    NSetupSystem();

    // Set and cleared with the instance, under the instance's lock.
    static NSetupSystem* mSetupSys;

    NSetupFile* FindOrCreateFile(const std::string& fileName);
    NSetupGroup* FindOrCreateGroup(NSetupFile* file, NSetupAddress* address);
    void SaveFiles(bool onlyChanged);
    void SaveGroup(const std::string& key);
    void DetachGroups(NSetupFile* file, NSetupGroup* group);
    // Sleeps until the tick passes the deadline or the interval drops to 0; false
    // when the thread is to end.
    bool WaitForDeadline(int64_t deadline);
    bool WaitWithoutInterval();
    // Sleeps until the tick reaches deadline or something wakes the thread.
    void SleepUntilTick(std::unique_lock<std::mutex>& hold, int64_t deadline);
    // Wakes the thread to look at the terminate flag and the interval again.
    void WakeSaver();
    void StopExecute() override;

    std::vector<std::unique_ptr<NSetupFile>> mFiles;
    std::atomic<bool> mTerminate{false};
    std::atomic<uint64_t> mDeadlineWaits{0};
    std::atomic<int64_t> mLastLookMs{INT64_MIN};
    // Guards nothing but the thread's sleep, so that a wake-up is never lost.
    std::mutex mWakeLock;
    NTickCondition mWake{mWakeLock};
    // Raised by ShutDown under the lock: every save after it does nothing.
    bool mShutDown = false;
    // Raised by HoldSaving under the lock, lowered by ReleaseSaving.
    bool mSavingHeld = false;
    NSemaphore mLock{"SetupSemaphore", NSemaphore::LOCK};
    std::map<std::string, NUtils::NParamGroup*> mNamedGroups;
    NWorker mWorker{*this};
};
