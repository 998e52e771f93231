#pragma once

#include "Pages_types.h"
#include "hmi/NUxBool.h"
#include "hmi/NUxCommand.h"
#include "hmi/NUxList.h"
#include "hmi/NUxString.h"
#include "pages/NBundleInstaller.h"
#include "pages/NUpdateBundle.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIListParam.h"
#include "utils/NCommandRunner.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"
#include "utils/NWorker.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HmiCycleInterface;
class NBoolParam;
class NMachine;

// The software update page "update": a USB tab that lists the update bundles on a
// stick and installs one, and an Online tab that lists the versions of "zandor-app"
// the machine's repository offers and installs one. Published once; lists, buttons
// and the status line change through their bound parameters. A watcher thread
// follows the sticks and the bundles on them.
//
// Installing replaces the machine's software as root, so it is taken only from an
// operator at the administrator level, a bundle only when its signed checksum list
// checks (NUpdateBundle), and the outcome is what the installer's exit status says.
// The page's own check tells the operator what is wrong with a bundle; the install
// itself, of a bundle or of a version online, is the root-owned step's
// (NBundleInstaller), which checks the bundle again for itself and refuses a version
// below its floor. Refreshes and installations run one at a time under the page's lock.
class PageSoftwareUpdate final : public UxPage, public NUtils::NWLanguage, public NObserver, public NWorker::Owner {
public:
    static constexpr const char* ID = "update";
    static constexpr const char* PREFIX = "amqp://pageSoftwareUpdate";
    static constexpr const char* CURRENT_VERSION = "1.6.0~alpha.7";
    // The keyring's name in the program's own folder, where whoever sets up the
    // instrument puts it, owned by root (the package ships none).
    static constexpr const char* KEYRING_NAME = NUpdateBundle::KEYRING_NAME;
    static constexpr int LIST_SLOTS = 10;
    // Installing, upgrading or downgrading the software is the administrator's.
    static constexpr int INSTALL_LEVEL = 2;
    static constexpr int CLOCK_POLL_MS = 100;
    static constexpr int CLOCK_WAIT_MS = 2000;
    // How long an install, and apt's refresh of its lists, is waited for before it is
    // stopped: as long as the root-owned step may take, whose apt has an hour. Any
    // shorter limit cuts off a slow install part way and leaves dpkg interrupted.
    static constexpr int INSTALL_LIMIT_MS = NBundleInstaller::STEP_LIMIT_MS;

    // What the instrument has and the tests replace.
    struct Settings {
        // Mount folders of the removable disks, first one first.
        std::function<std::vector<std::string>()> mFindDisks;
        int mWatchPeriodMs = 1000;
        // The pause between two polls of the clock status.
        std::function<void(int ms)> mSleep;
        // Where a bundle's private folder is made; empty: $TMPDIR or "/tmp".
        std::string mUnpackBase;
        // The public keys that may sign update bundles: a file of the install, never
        // a setting (a restore at the Tech level rewrites the settings).
        NUpdateBundle::Keyring mKeyring{InstalledKeyring()};
    };

    // KEYRING_NAME beside the running program.
    static std::string InstalledKeyring();
    // The variables of the install command.
    static const NCommandEnvironment& InstallerEnvironment();

    // Neither is owned; the machine gives the simulation setting.
    PageSoftwareUpdate(NMachine* machine, HmiCycleInterface* cycleInterface);
    PageSoftwareUpdate(const NBoolParam* simulationMode, HmiCycleInterface* cycleInterface, Settings settings);
    ~PageSoftwareUpdate() override;
    PageSoftwareUpdate(const PageSoftwareUpdate&) = delete;
    PageSoftwareUpdate& operator=(const PageSoftwareUpdate&) = delete;

    void UpdateObserver(NObservable* source, void* hint) override;

    void RefreshUSBList();
    void RefreshOnlineList();
    void InstallFromUSB();
    void InstallFromRepository();
    std::string GetRemoveableDriveLetter() const;

    // The update bundles of a folder's top level, newest first.
    static std::vector<std::string> FindBundles(const std::string& folder);
    static bool IsBundleName(const std::string& path);

    NStringParam Command;
    NUIListParam OnlineSoftware;
    NUIListParam USB;
    NUIBoolParam NewOnly;
    NUIButtonParam Refresh;
    NUIButtonParam InstallOnline;
    NUIButtonParam InstallUSB;
    NStringParam Status;
    NIntParam Trigger;

private:
    void CreatePage();
    void CreateUSBTab();
    void CreateOnlineTab();
    UxDataTreeTab MakeTab(const char* label, const UxDataSelection& list, const UxCommand& install);
    void MonitorSystemThread();
    void AttachWorker(NWorker*) override {}
    void RequestStopForJoin() override;
    void SetStatus(const char* key);
    void SetStatusError(const std::string& output);
    void AskRestart(const char* key);
    bool MayInstall();
    std::string Text(const char* key) const;
    static void FillList(NUIListParam& list, const std::vector<std::string>& labels);
    // The label of the list's current item while it is shown; else empty.
    static std::string Selected(const NUIListParam& list);

    HmiCycleInterface* mCycleInterface;
    const NBoolParam* mSimulationMode;
    Settings mSettings;

    // After the parameters: they leave them first.
    std::unique_ptr<NUxString> mCommandWidget;
    std::unique_ptr<NUxString> mStatusWidget;
    std::unique_ptr<NUxBool> mFilterWidget;
    std::unique_ptr<NUxList> mUSBWidget;
    std::unique_ptr<NUxList> mOnlineWidget;
    std::vector<std::unique_ptr<NUxCommand>> mButtons;

    // Serialises refreshes and installations, whichever thread starts them.
    std::mutex mWork;
    std::mutex mStopLock;
    std::condition_variable mStopSignal;
    bool mStop = false;
    // The watcher; the parameters' observers go once it has ended.
    NWorker mWorker{*this, [this] {
                        Trigger.RemoveObserver(this);
                        NewOnly.RemoveObserver(this);
                        Command.RemoveObserver(this);
                    }};
};
