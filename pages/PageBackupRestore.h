#pragma once

#include "Pages_types.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxDouble.h"
#include "hmi/NUxString.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NTickCondition.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HmiCycleInterface;
class NMachine;
class NCycleMessage;

// The backup and restore page: the archives on the machine and on a USB stick, the
// commands that take, delete, restore and copy them, and the export and import of
// saved jobs. The record is published once; afterwards only bound parameters move.
//
// One lock of the page serialises the list refreshes and the drive lookup, and a
// command reads its chosen slot and the drive under it; one archive operation
// (backup, restore, transfer, delete-all, export, import) runs at a time, and a
// second press is refused with a message in the progress bar's text.
//
// Three threads, each held by a worker of the page: the removable-disk watcher, the
// operation thread that runs a backup or a restore, and the restart question after a
// restore. The page is the owner of all three; a backup is abandoned when the page
// goes, any other operation is waited for, not cut.
class PageBackupRestore final : public UxPage, public NUtils::NWLanguage, public NObserver, public NWorker::Owner {
public:
    static constexpr int LIST_SLOTS = 40;
    // Restore, delete-all and transfer need at least this user level.
    static constexpr int SERVICE_LEVEL = 1;
    static constexpr const char* PREFIX = "amqp://pagebackuprestore";
    static constexpr const char* PROGRESS_PREFIX = "amqp://page_backuprestore_";
    static constexpr const char* LOCAL_PREFIX = "amqp://pagebackuprestore_local_";
    static constexpr const char* USB_PREFIX = "amqp://pagebackuprestore_usb_";
    static constexpr const char* JOBS_PREFIX = "amqp://pagebackuprestore_jobs_";

    // watchPeriod: the pause of the removable-disk watcher between passes.
    PageBackupRestore(NMachine* machine, HmiCycleInterface* cycleInterface,
                      std::chrono::milliseconds watchPeriod = std::chrono::milliseconds(1000));
    // The workers stop and join the threads before anything they use goes.
    ~PageBackupRestore() override;
    PageBackupRestore(const PageBackupRestore&) = delete;
    PageBackupRestore& operator=(const PageBackupRestore&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;

    void ApplyBackupOptionsToGroup(UxWidgetGroup* listGroup, UxWidgetGroup* buttonGroup, std::string prefix);
    void CreateFrameOptions();
    void ApplyFilterOptionsToGroup(UxWidgetGroup* group, std::string prefix);

    static void FilterListForValidFiles(std::vector<std::string>& paths, std::string prefix, std::string suffix);
    std::string GetRemoveableDriveLetter();
    void UpdateLocalLists();
    void UpdateUSBLists();

    // Appends the summary "Exported N files to <destination>" and each copied path.
    void ExportFolder(std::string source, std::string destination, std::string filter, bool recursive,
                      std::string& summary);
    // The same the other way; a protected job ("_p.job") on the machine is never
    // replaced, nor shadowed by an unprotected job of the same number.
    void ImportFolder(std::string source, std::string destination, std::string filter, bool recursive,
                      std::string& summary);

    // The labels of the shown slots, in slot order, and whether one slot is shown.
    std::vector<std::string> ShownArchives(bool usb) const;
    bool IsSlotShown(bool usb, int slot) const;

    // Waits until the running archive operation (and a pending restart question) ended.
    void WaitForIdle();
    bool IsOperationRunning() const { return mOperationRunning.load(std::memory_order_acquire); }

    HmiCycleInterface* cycleInterface;
    NMachine* machine;
    NUIListParam LocalBackups;
    NUIListParam RemoteBackups;
    NUIStringParam MFR_Filter;
    NUIStringParam Model_Filter;
    NUIStringParam Eye_Filter;
    std::string localBackupFolder;
    std::string usbBackupFolder;
    NUIStringParam Command;
    std::unique_ptr<NUxString> commandWidget;
    NUIStringParam LastBackupName;
    NUIStringParam LastRemoteBackupName;
    std::unique_ptr<NUxBool> enableNonLocalWidget;
    std::unique_ptr<NUxBool> disableNonLocalWidget;
    NBoolParam HaveRemoveableDrive;
    NBoolParam DoesntHaveRemoveableDrive;
    NIntParam Trigger;
    NStringParam ProgressBarText;
    NDoubleParam ProgressBarValue;
    NBoolParam ProgressBarVisible;
    std::unique_ptr<NUxString> progressTextWidget;
    std::unique_ptr<NUxDouble> progressValueWidget;
    std::unique_ptr<NUxBool> progressVisibleWidget;
    std::atomic<bool> backupRunning{false};

private:
    void HandleTrigger();
    void HandleCommand(const std::string& value);
    void RunAction(const std::string& value, const std::string& action);
    // Whether the level in force allows the service action; tells the operator when not.
    bool Allowed(const std::string& action);
    // An action's button that writes its action into the page's command; with
    // needsDrive shown disabled while no removable disk is there.
    UxCommand ActionButton(const std::string& prefix, const char* key, bool needsDrive);
    // The same for a service action, which needs the service level as well: bound,
    // so that the rule of gated buttons shows it and the input path enforces it.
    UxCommand ServiceButton(const std::string& prefix, const char* key, bool needsDrive);
    void CreateBackup(bool usb);
    void DeleteBackup(bool usb);
    void DeleteAllBackups(bool usb);
    void RestoreBackup(bool usb);
    void TransferBackup(bool usb);
    void CopyJobs(bool exportJobs);
    // The chosen archive's path, or "" when the current item is hidden or empty.
    std::string ChosenArchive(bool usb);
    bool RefreshList(const std::string& folder, NUIListParam& list, NStringParam& name, std::string& folderMember,
                     const char* fsyncMessage);
    // Starts work on the operation thread when no archive operation runs; false
    // (and the operator told) when one does.
    bool StartOperation(std::function<void()> work);
    bool Claim();
    void Release();
    void Tell(const std::string& text);
    std::string Text(const char* key) const;
    std::string Text(const char* key, const std::string& message) const;
    void BackupThread(std::string mountFolder, NDoubleParam* progress);
    void MonitorSystemThread();
    void AttachWorker(NWorker*) override {}
    // Stops and wakes the watcher, gives up the restart question and abandons a backup;
    // any other operation ends by itself.
    void RequestStopForJoin() override;
    NStringParam* SerialNumber() const;
    // What goes only once no thread of the page runs any more.
    void ReleaseAfterThreads();

    mutable std::recursive_mutex mPageLock;
    // Raised by a claim; WaitForIdle sleeps on mIdle until a release lowers it.
    std::atomic<bool> mOperationRunning{false};
    std::mutex mIdleLock;
    std::condition_variable mIdle;
    // Held while the operation or the restart thread is joined and started anew.
    std::mutex mThreadLock;
    std::atomic<bool> mStopQuestions{false};
    std::atomic<bool> mStopOperation{false};
    std::chrono::milliseconds mWatchPeriod;
    // The tick-clock time the watcher's schedule counts from; set before it starts.
    int64_t mWatchStartNs = 0;
    std::string mShownLocalArchives;
    // The service actions' buttons, those that need a disk among them, and their
    // bindings, which go with the other wrappers once no thread of the page runs.
    std::vector<std::unique_ptr<NUIButtonParam>> mServiceButtons;
    std::vector<NUIButtonParam*> mDriveButtons;
    std::vector<std::unique_ptr<NUxCommand>> mServiceBindings;
    // The watcher's sleep between passes; the workers' stop wakes it.
    std::mutex mMonitorWakeLock;
    NTickCondition mMonitorWake{mMonitorWakeLock};
    std::atomic<bool> mStopMonitor{false};
    // The workers, last. They go in the reverse order: the watcher first, then the
    // operation thread, which may still start the restart question, and the restart
    // question last; once it has ended no thread of the page is left, and the
    // observers and the wrappers go.
    NWorker mRestartWorker{*this, [this] { ReleaseAfterThreads(); }};
    NWorker mOperationWorker{*this};
    NWorker mMonitorWorker{*this};
};

// Asks the operator through the cycle's message whether to reboot; on OK syncs the
// disks and reboots through the command runner. stop ends the wait without a reboot,
// as does a stop of the cycle: a question cut short is no answer. Empty when the reboot
// was started; otherwise what the operator is to be told, for the restore has shut the
// setup system down and nothing changed from now on is saved until the restart. Empty
// too without a cycle to ask through: nothing was asked.
std::string IssueRestartCommand(HmiCycleInterface* cycleInterface, const std::atomic<bool>& stop);

// The question itself on the cycle's shared message: true only for the answer OK;
// false without a message page, on an abort, or once giveUp says so.
bool AskOperatorToReboot(NCycleMessage& shared, const std::function<bool()>& giveUp);
