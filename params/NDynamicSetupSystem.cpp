/*
 * Runs one background thread that saves the registered files when they have changed. Execute
 * alternates between WaitForNextPass and SavePass until StopExecute raises the stop flag. The
 * instance lock guards creation and removal of the single instance, mLock guards the file list and
 * the trees during a pass, and mWakeLock guards the pause. At the end of the program ShutDown
 * comes first, while the files still exist, and Destroy after it.
 */
#include "params/NDynamicSetupSystem.h"

#include "params/NDynamicSetupFile.h"
#include "params/NSetupSaveReport.h"
#include "utils/NLog.h"
#include "utils/NProcessState.h"
#include "utils/NStreamLock.h"
#include "utils/NTickClock.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

const NLogSource gLog("NDynamicSetupSystem");

constexpr int64_t PASS_NS = 1000 * 1000000LL;

// Created on first use, not at static initialisation, so that it is destroyed
// before the thread list it has joined.
std::unique_ptr<NDynamicSetupSystem>& Instance()
{
    static std::unique_ptr<NDynamicSetupSystem> instance;
    return instance;
}

std::mutex& InstanceLock()
{
    static std::mutex lock;
    return lock;
}

const NProcessState::Registrar gDynamicSetupState(NProcessState::PARAMS, 10, "dynamic setup system",
                                                  &NDynamicSetupSystem::Destroy);

} // namespace

NDynamicSetupSystem* NDynamicSetupSystem::mSetupSys = nullptr;

NDynamicSetupSystem::NDynamicSetupSystem(Key /*key*/) : NThread(this, 2, "NDynamicSetupSystem")
{
}

void NDynamicSetupSystem::StopExecute()
{
    {
        // The flag is set under the lock the waiting thread holds while testing it; otherwise the
        // notification could fall between its test and its sleep and be lost.
        const std::lock_guard<std::mutex> hold(mWakeLock);
        mTerminate = true;
    }
    mWake.NotifyAll();
}

NDynamicSetupSystem* NDynamicSetupSystem::GetSetup()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    std::unique_ptr<NDynamicSetupSystem>& instance = Instance();
    if (!instance) {
        instance = std::make_unique<NDynamicSetupSystem>(Key());
        mSetupSys = instance.get();
    }
    return instance.get();
}

NDynamicSetupSystem* NDynamicSetupSystem::Existing()
{
    const std::lock_guard<std::mutex> hold(InstanceLock());
    return mSetupSys;
}

void NDynamicSetupSystem::Destroy()
{
    // Takes the instance out under the lock but destroys it on return, after the lock is released,
    // so that ending the thread does not block others who need the lock.
    std::unique_ptr<NDynamicSetupSystem> instance;
    {
        const std::lock_guard<std::mutex> hold(InstanceLock());
        instance = std::move(Instance());
        mSetupSys = nullptr;
    }
}

void NDynamicSetupSystem::ShutDown()
{
    NDynamicSetupSystem* setup = nullptr;
    {
        const std::lock_guard<std::mutex> hold(InstanceLock());
        // Reads the holder directly, since GetSetup would build an instance. The pointer is used
        // after the lock is released, so Destroy must not run at the same time.
        setup = Instance().get();
    }
    if (setup == nullptr) {
        return;
    }
    // The thread ends first: a pass of its own after this one could only repeat it.
    setup->StopExecute();
    // Waiting here means that no pass of the thread can overlap the final one.
    setup->WaitForEnd();
    if (setup->mEnabled) {
        setup->SavePass();
    }
}

void NDynamicSetupSystem::Add(NDynamicSetupFile* file)
{
    NDynamicSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    setup->mFiles.push_back(file);
}

void NDynamicSetupSystem::Remove(NDynamicSetupFile* file)
{
    // Waits for a running pass to finish, so once its last entry is removed an owner can destroy
    // the file.
    NDynamicSetupSystem* setup = GetSetup();
    const NUtils::NStreamLock hold(setup->mLock);
    const auto entry = std::find(setup->mFiles.begin(), setup->mFiles.end(), file);
    if (entry != setup->mFiles.end()) {
        setup->mFiles.erase(entry);
        // A file added twice and removed once is still saved, so its report entry stays until the
        // last registration is gone.
        if (std::find(setup->mFiles.begin(), setup->mFiles.end(), file) == setup->mFiles.end()) {
            NSetupSaveReport::Get().Forget(file->GetPath());
        }
    }
}

void NDynamicSetupSystem::SavePass()
{
    // Held for the whole pass, so owners that change a tree wait until all files are done.
    const NUtils::NStreamLock hold(mLock);
    NSetupSaveReport& report = NSetupSaveReport::Get();
    // A file that throws ends the pass; the files after it wait for the next one.
    const NDynamicSetupFile* current = nullptr;
    try {
        for (NDynamicSetupFile* file : mFiles) {
            // Remembered outside the try block, so that an exception can be reported against the
            // file that raised it.
            current = file;
            std::string failure;
            // An unchanged file also returns true and is reported as saved.
            if (file->Save(true, failure)) {
                report.Saved(file->GetPath());
            } else {
                report.Failed(file->GetPath(), failure);
            }
        }
    } catch (const NUtils::NWException& error) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Saving pass ended early: %s", error.ToString().c_str());
        if (current != nullptr) {
            report.Failed(current->GetPath(), error.ToString());
        }
    } catch (const std::exception& error) {
        NLog::Log(&gLog, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "Saving pass ended early: %s", error.what());
        if (current != nullptr) {
            report.Failed(current->GetPath(), error.what());
        }
    }
}

bool NDynamicSetupSystem::WaitForNextPass()
{
    const std::shared_ptr<NTickClock> clock = NTickClock::Get();
    // The pause counts from the end of the last pass: if a pass takes 200 ms, the next one starts
    // 1.2 seconds after it began.
    const int64_t deadline = clock->NowNs() + PASS_NS;
    std::unique_lock<std::mutex> hold(mWakeLock);
    // The loop goes back to sleep after a wake-up that is neither the stop nor the deadline.
    while (!mTerminate && clock->NowNs() < deadline) {
        mWake.WaitUntil(hold, *clock, deadline);
    }
    return !mTerminate;
}

void NDynamicSetupSystem::Execute()
{
    mRunning = true;
    while (WaitForNextPass()) {
        // Tested anew after each pause, so saving can be switched off and on while the thread
        // keeps running.
        if (mEnabled) {
            SavePass();
        }
    }
    mRunning = false;
}
