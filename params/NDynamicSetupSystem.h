#pragma once

#include "utils/NSemaphore.h"
#include "utils/NThread.h"
#include "utils/NTickCondition.h"

#include <atomic>
#include <mutex>
#include <vector>

class NDynamicSetupFile;

// The thread "NDynamicSetupSystem": once a second on the tick clock it saves every
// registered dynamic setup file that changed. Files are registered by their owners
// and not owned here. An owner that changes the tree of a registered file holds
// GetLock() meanwhile, so that a save never sees a tree half changed.
class NDynamicSetupSystem final : public NThread {
public:
    // The instance, created on first use with its thread waiting for Resume().
    static NDynamicSetupSystem* GetSetup();
    // The instance, or null until the first GetSetup, Add or Remove; never builds one.
    static NDynamicSetupSystem* Existing();
    // Registers a file (twice when given twice).
    static void Add(NDynamicSetupFile* file);
    // Unregisters the first entry of the file.
    static void Remove(NDynamicSetupFile* file);
    // Stops the thread and destroys the instance, if there is one; the system object's
    // destructor calls it last. Also its reset in NProcessState.
    static void Destroy();
    // The final save of an orderly stop, while the files' owners are still there:
    // ends the thread, then saves once more what changed since its last pass (unless
    // saving is off, as a restore leaves it), each file reported as every pass does.
    // Nothing is saved afterwards. Nothing happens when there is no instance.
    static void ShutDown();

    void Execute() override;

    const NSemaphore& GetLock() const { return mLock; }
    bool IsRunning() const { return mRunning; }

    // The loop saves only while this is set.
    std::atomic<bool> mEnabled{true};

    // Only GetSetup builds the instance.
    class Key {
        friend class NDynamicSetupSystem;
        Key() = default;
    };
    explicit NDynamicSetupSystem(Key key);

private:
    // Set and cleared with the instance, under the instance's lock.
    static NDynamicSetupSystem* mSetupSys;

    void SavePass();
    // Sleeps one pass on the tick clock; false when the thread is to end.
    bool WaitForNextPass();
    void StopExecute() override;

    std::vector<NDynamicSetupFile*> mFiles;
    std::atomic<bool> mTerminate{false};
    std::atomic<bool> mRunning{false};
    // The pause between passes; the stop wakes it.
    std::mutex mWakeLock;
    NTickCondition mWake{mWakeLock};
    NSemaphore mLock{"SetupSystemV2", NSemaphore::LOCK};
    NWorker mWorker{*this};
};
