/*
 * Builds the software update page and carries out what its buttons ask for: listing versions from
 * the USB stick and the online repository, and installing the selected one. Buttons write an
 * action text into Command, whose change brings control to UpdateObserver and from there to a
 * refresh or an install. A monitor thread watches for sticks and bundles and reports through
 * Trigger, which leads to the same USB refresh. Refreshes and installs run one at a time under
 * mWork, while mStopLock guards the stop flag alone. Installs go through a separate root step, and
 * its exit code and output decide the status text and whether a restart is asked for.
 */
#include "pages/PageSoftwareUpdate.h"

#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxField.h"
#include "machine/NMachine.h"
#include "machine/NMachineParts.h"
#include "machine/NUserManagement.h"
#include "pages/AppPackageVersionInfo.h"
#include "pages/AptPackage.h"
#include "pages/NBundleInstaller.h"
#include "pages/NUpdateBundle.h"
#include "pages/PageSoftwareUpdate_Language.h"
#include "params/NBoolParam.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NMountWatch.h"
#include "utils/NThread.h"
#include "utils/NWException.h"
#include "utils/NWLanguageDefinition.h"
#include "utils/NWTranslator.h"

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

// The keys are looked up by name elsewhere in this code, so renaming one means changing its uses
// as well. %STRING_A% is filled from the variable of the same name, for example with the
// installer's output in STATUS_ERROR. UPDATE_COMPLETE and DOWNGRADE_COMPLETE serve twice: as the
// status line and as the text of the restart question.
void PageSoftwareUpdate_Language::DefineText()
{
    SetText("NEW_VERSIONS", "New Software Only?");
    SetText("ONLINE", "Online");
    SetText("USB", "USB");
    SetText("ONLINE_SOFTWARE", "Online Versions");
    SetText("USB_SOFTWARE", "USB Versions");
    SetText("REFRESH", "Refresh List");
    SetText("INSTALL", "Install Selection");
    SetText("UPDATE_COMPLETE", "Software update complete, press OK to reboot");
    SetText("DOWNGRADE_COMPLETE", "Software downgrade complete, press OK to reboot");
    SetText("STATUS_WAIT", "Waiting...");
    SetText("STATUS_REFRESH", "Refreshing...");
    SetText("STATUS_INSTALL", "Installing...");
    SetText("STATUS_ERROR", "Error installing... %STRING_A%");
    SetText("STATUS_DONE", "Installation complete.");
    SetText("STATUS_UNCHANGED", "Nothing was installed: %STRING_A%");
    SetText("STATUS_NO_SELECTION", "Nothing is selected to install.");
    SetText("STATUS_LEVEL", "Installing software needs the administrator level.");
    SetText("STATUS_BLANK", "Nothing was installed: the update bundle's file name (and the stick's name) must not "
                            "contain a blank: %STRING_A%");
}

namespace {

const NUtils::NWClassID& Table()
{
    return TracerText::ClassOf<PageSoftwareUpdate_Language>();
}

UxString Str(const std::string& value)
{
    UxString text;
    text.__set_value(value);
    return text;
}

UxBool Flag(bool value)
{
    UxBool flag;
    flag.__set_value(value);
    return flag;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// What runs apt as root, waited for as long as an install may take.
NCommandOptions InstallOptions()
{
    NCommandOptions options;
    // The same limit covers "apt update" in RefreshOnlineList, which may also have to wait on the
    // network.
    options.mTimeLimit = std::chrono::milliseconds(PageSoftwareUpdate::INSTALL_LIMIT_MS);
    return options;
}

// The installer's messages in English whatever the machine's language: the outcome
// is read from them. Given as the command's variable, never as a command (a sudo
// rule for "env" would let any command run as root); the step sets the same locale
// for itself where sudo drops the variable. Its standard error is collected: when
// sudo itself refuses, that is where it says why.
NCommandResult RunInstaller(const std::vector<std::string>& argv)
{
    NCommandOptions options = InstallOptions();
    options.mEnvironment = PageSoftwareUpdate::InstallerEnvironment();
    options.mCollectErrors = true;
    NCommandResult result = NCommandRunner::Get()->RunWith(NCommandRunner::AsRoot(argv), options);
    // Callers look at the error text when a run has failed and left no normal output, so it is
    // printed here for the runs where it would otherwise go unseen.
    if (!result.mErrorOutput.empty()) {
        std::printf("%s", result.mErrorOutput.c_str());
        std::fflush(stdout);
    }
    return result;
}

// Why the installer failed: what the step answered, or else what sudo said.
const std::string& FailureText(const NCommandResult& result)
{
    // The reference points into the result passed in, so that result has to outlive its use; a
    // temporary would leave it dangling.
    return result.mOutput.empty() ? result.mErrorOutput : result.mOutput;
}

void DefaultSleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Without a machine or its parts the simulation flag is null, which RefreshOnlineList treats as a
// real machine. The pointer is kept rather than the flag's value, so a later switch of the mode is
// seen, and the parts have to outlive the page.
PageSoftwareUpdate::PageSoftwareUpdate(NMachine* machine, HmiCycleInterface* cycleInterface)
    : PageSoftwareUpdate(machine != nullptr && machine->mMachineParts ? &machine->mMachineParts->mSimulationMode
                                                                      : nullptr,
                         cycleInterface, Settings())
{
}

PageSoftwareUpdate::PageSoftwareUpdate(const NBoolParam* simulationMode, HmiCycleInterface* cycleInterface,
                                       Settings settings)
    : UxPage(),
      NUtils::NWLanguage(Table()),
      mCycleInterface(cycleInterface),
      mSimulationMode(simulationMode),
      mSettings(std::move(settings))
{
    // Settings left empty get the real disk search and a real sleep; a caller that fills them in
    // can run the page without sticks and without waiting. This has to come before CreatePage,
    // which starts the thread that calls mFindDisks.
    if (!mSettings.mFindDisks) {
        mSettings.mFindDisks = &NDiskUtils::FindAllRemovableDisks;
    }
    if (!mSettings.mSleep) {
        mSettings.mSleep = &DefaultSleep;
    }
    // Values used here: 0 is idle, 2 reports a changed number of disks and 3 a changed number of
    // bundles. It is set up before CreatePage starts the thread that writes it.
    Trigger.Init(0, 0, 2147483647, "Trigger");
    Trigger.AddObserver(this);
    CreatePage();
}

PageSoftwareUpdate::~PageSoftwareUpdate() = default;

void PageSoftwareUpdate::RequestStopForJoin()
{
    {
        // The flag changes under the lock the monitor thread holds while testing it. Otherwise the
        // signal could fall between its test and its wait, and the stop would go unnoticed for a
        // whole watch period.
        const std::lock_guard<std::mutex> hold(mStopLock);
        mStop = true;
    }
    mStopSignal.notify_all();
}

const NCommandEnvironment& PageSoftwareUpdate::InstallerEnvironment()
{
    return NBundleInstaller::AptEnvironment();
}

std::string PageSoftwareUpdate::InstalledKeyring()
{
    // Without the program's own path no keyring is trusted (a relative path never is).
    return NUpdateBundle::InstalledKeyring();
}

std::string PageSoftwareUpdate::Text(const char* key) const
{
    // The text is resolved in the language current at the time of the call, so a stored result
    // does not follow a later change of language.
    return NUtils::NWTranslator::GetTranslator()
        ->GetText(NUtils::NWStringID(Table(), key), NUtils::NWTranslator::GetCurrentLanguage())
        .ToString();
}

// Builds parameters first, then their widgets, then the tabs that copy the widgets' records, and
// starts the monitor thread last. The order matters: the buttons take the command widget's
// address, MakeTab reads the filter, status and button widgets, and the thread can trigger a
// refresh that fills the lists and switches InstallUSB.
void PageSoftwareUpdate::CreatePage()
{
    __set_id(ID);
    __set_pageDataTree(UxPageDataTree());
    pageDataTree.__set_selectedItemUid(Str("1"));
    pageDataTree.selectedItemUid.__set_value_URI(std::string(PREFIX) + "_selectedItemUid");

    NewOnly.Init(false, "NewOnly");
    NewOnly.SetUILabel(Text("NEW_VERSIONS"));
    mFilterWidget = std::make_unique<NUxBool>(&NewOnly, PREFIX, NUxInput::Offered());
    NewOnly.AddObserver(this);

    Status.Init(Text("STATUS_WAIT"), "Status");

    struct ListSpec {
        NUIListParam* list;
        const char* name;
        const char* label;
        std::unique_ptr<NUxList>* widget;
    };
    for (const ListSpec& spec : {ListSpec{&OnlineSoftware, "OnlineSoftware", "ONLINE_SOFTWARE", &mOnlineWidget},
                                 ListSpec{&USB, "USB", "USB_SOFTWARE", &mUSBWidget}}) {
        // A list that already has its widget is left alone, since adding the slots again would
        // double them.
        if (*spec.widget) {
            continue;
        }
        spec.list->mName = spec.name;
        spec.list->SetUILabel(Text(spec.label));
        // The slots are created once, blank and not selectable, and FillList later relabels them
        // instead of adding entries. Ids start at 1 while GetListItem counts from 0, so the slot
        // at index 0 has id 1.
        for (int id = 1; id <= LIST_SLOTS; ++id) {
            spec.list->AddItem("", "", id, false);
        }
        *spec.widget = std::make_unique<NUxList>(spec.list, PREFIX, NUxInput::Offered());
    }

    Command.Init("", "Command");
    mCommandWidget = std::make_unique<NUxString>(&Command, PREFIX, NUxInput::Offered());
    Command.AddObserver(this);

    mStatusWidget = std::make_unique<NUxString>(&Status, PREFIX, NUxInput::OutputOnly());

    struct ButtonSpec {
        NUIButtonParam* button;
        const char* name;
        const char* action;
        bool enabled;
        int level;
    };
    // The order is relied on below: MakeTab takes mButtons[0] as the refresh button, CreateUSBTab
    // takes [1] and CreateOnlineTab takes [2]. Both install buttons start disabled, until a
    // refresh has found something to install.
    for (const ButtonSpec& spec : {ButtonSpec{&Refresh, "Refresh", "REFRESH_LISTS", true, 0},
                                   ButtonSpec{&InstallUSB, "InstallUSB", "INSTALL_USB", false, INSTALL_LEVEL},
                                   ButtonSpec{&InstallOnline, "InstallOnline", "INSTALL_ONLINE", false,
                                              INSTALL_LEVEL}}) {
        spec.button->mName = spec.name;
        spec.button->SetUILabel(Text("INSTALL"));
        if (spec.button == &Refresh) {
            spec.button->SetUILabel(Text("REFRESH"));
        }
        spec.button->SetActionValue(spec.action);
        spec.button->mAccessLevel = spec.level;
        spec.button->SetEnabled(spec.enabled);
        mButtons.push_back(std::make_unique<NUxCommand>(spec.button, PREFIX, mCommandWidget.get()));
    }

    UxDataTreeListItem item;
    item.__set_itemUid("1");
    item.__set_itemIndex(1);
    item.__set_itemLabel(UxString());
    item.__set_itemVisible(Flag(false));
    item.__set_itemEnabled(Flag(false));
    item.__set_selectedTabUid(UxString());
    // The single item carries uid "1", the value selectedItemUid was given above. It has to be in
    // the tree before the tabs are made, because MakeTab and both tab methods reach it through
    // listItems.front().
    pageDataTree.__set_listItems({item});
    CreateUSBTab();
    CreateOnlineTab();

    // Started last, because the thread may set Trigger as soon as its first watch period has
    // passed.
    mWorker.Start([this] { MonitorSystemThread(); });
}

// Returns a tab without adding it; the caller appends it to the item. Version, filter, refresh and
// status come from the same parameters in both tabs, so just the list and the install button
// differ.
UxDataTreeTab PageSoftwareUpdate::MakeTab(const char* label, const UxDataSelection& list, const UxCommand& install)
{
    UxDataTreeListItem& item = pageDataTree.listItems.front();
    // Numbered by the tabs already present: with none the USB tab becomes 1, and after it has been
    // appended the online tab becomes 2. Making both before appending either would give them the
    // same uid.
    const size_t position = item.tabs.size() + 1;
    UxDataTreeTab tab;
    tab.__set_tabUid(std::to_string(position));
    tab.__set_tabIndex(static_cast<int16_t>(position));
    tab.__set_tabLabel(Str(Text(label)));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));

    UxWidgetGroup group;
    group.__set_groupUid("1");
    group.__set_groupIndex(1);
    group.__set_groupLabel(Str(Text(label)));
    group.__set_groupVisible(Flag(true));
    group.__set_groupEnabled(Flag(true));
    group.__set_col(widgetGroupUseCol::FIRST_COL);

    UxDataString current;
    current.__set_label(Str("Current Version"));
    current.__set_currentValue(Str(CURRENT_VERSION));
    current.__set_readonly(Flag(true));
    UxWidget version;
    version.__set_stringWidget(current);
    UxWidget filter;
    filter.__set_boolWidget(mFilterWidget->Record());
    UxWidget selection;
    selection.__set_selectionWidget(list);
    UxWidget refresh;
    refresh.__set_actionWidget(mButtons[0]->Record());
    UxWidget installButton;
    installButton.__set_actionWidget(install);
    UxDataString statusRecord = mStatusWidget->Record();
    // Set on the copy of the record that goes into the tab, so the operator sees the status as
    // plain output.
    statusRecord.readonly.__set_value(true);
    UxWidget status;
    status.__set_stringWidget(statusRecord);
    group.__set_widgets({version, filter, selection, refresh, installButton, status});
    tab.__set_groups({group});
    return tab;
}

void PageSoftwareUpdate::CreateUSBTab()
{
    UxDataTreeTab tab = MakeTab("USB", mUSBWidget->Record(), mButtons[1]->Record());
    pageDataTree.listItems.front().tabs.push_back(tab);
}

void PageSoftwareUpdate::CreateOnlineTab()
{
    UxDataTreeTab tab = MakeTab("ONLINE", mOnlineWidget->Record(), mButtons[2]->Record());
    pageDataTree.listItems.front().tabs.push_back(tab);
}

// Dispatches the three parameters the page observes. The refresh and install methods lock mWork
// themselves and it is not recursive, so it must not be held when calling them from here.
void PageSoftwareUpdate::UpdateObserver(NObservable* source, void*)
{
    if (source == &Command) {
        const std::string command = Command.GetValue();
        // The reset to an empty text a few lines down is itself a change of Command and ends here.
        if (command.empty()) {
            return;
        }
        // Cleared first, so that pressing the same button again is a change again.
        Command.SetValue("");
        std::printf("Command string received %s\n", command.c_str());
        if (command == "REFRESH_LISTS") {
            RefreshOnlineList();
            RefreshUSBList();
        } else if (command == "INSTALL_USB") {
            InstallFromUSB();
        } else if (command == "INSTALL_ONLINE") {
            InstallFromRepository();
        }
        return;
    }
    if (source == &NewOnly) {
        RefreshOnlineList();
        RefreshUSBList();
        return;
    }
    if (source == &Trigger) {
        const int value = Trigger.GetValue();
        if (value == 0) {
            return;
        }
        std::printf("Handling Update for Trigger\n");
        if (value == 2 || value == 3) {
            RefreshUSBList();
        }
        // Back to idle, so that the same value counts as a change next time: with 2 left standing,
        // a second stick event would set 2 again and go unnoticed. The notification for this 0
        // returns at the check above.
        Trigger.SetValue(0);
    }
}

std::string PageSoftwareUpdate::GetRemoveableDriveLetter() const
{
    // With several sticks plugged in, the first one listed is used; an empty result means there is
    // none.
    const std::vector<std::string> disks = mSettings.mFindDisks();
    return disks.empty() ? std::string() : disks.front();
}

bool PageSoftwareUpdate::IsBundleName(const std::string& path)
{
    // The file's own name: the folder a stick is mounted at may hold anything.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ending = ".zip";
    // The length test has to stand before the compare: for a name of 1 character, size minus 4
    // would wrap around to a huge position and compare would throw. A file "x.zip" in a folder
    // named after the app is refused, as its own name lacks that part. The match is
    // case-sensitive, so ".ZIP" does not pass.
    return name.find("zandor-app") != std::string::npos && name.size() >= ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// Looks at the folder's own entries without going into subfolders. The result is sorted newest
// first, with equal times ordered by path so that the list does not shuffle between refreshes.
std::vector<std::string> PageSoftwareUpdate::FindBundles(const std::string& folder)
{
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code error;
    // A stick pulled during the scan ends it: what was found so far counts.
    for (fs::directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        // Kept apart from the scan's own error: an entry that cannot be read is skipped, while a
        // failure of the scan ends the loop.
        std::error_code entryError;
        if (!at->is_regular_file(entryError) || !IsBundleName(at->path().filename().string())) {
            continue;
        }
        const fs::file_time_type time = at->last_write_time(entryError);
        if (!entryError) {
            // The full path is kept because it becomes the list label, and InstallFromUSB takes
            // the selected label as the file to open.
            found.emplace_back(time, at->path().generic_string());
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> bundles;
    for (const auto& entry : found) {
        bundles.push_back(entry.second);
    }
    return bundles;
}

// Spreads the labels over the fixed slots and hides the rest. With 2 labels, slots 0 and 1 are
// shown and those from index 2 on are blanked; labels beyond LIST_SLOTS are dropped, which for the
// USB list means the oldest bundles.
void PageSoftwareUpdate::FillList(NUIListParam& list, const std::vector<std::string>& labels)
{
    for (int n = 0; n < LIST_SLOTS; ++n) {
        const auto item = list.GetListItem(n);
        if (item == nullptr) {
            continue;
        }
        const bool shown = static_cast<size_t>(n) < labels.size();
        item->SetLabel(shown ? labels[n] : std::string());
        // Observers are told when a slot appears or disappears; a refresh that leaves its
        // visibility as it was sends no such notice.
        if (item->mSelectable != shown || item->mVisible != shown) {
            item->mSelectable = shown;
            item->mVisible = shown;
            item->mChanged = true;
            item->NotifyObservers(item.get(), reinterpret_cast<void*>(static_cast<intptr_t>(3)));
        }
        // Moves the selection back to the first slot, as an earlier choice may now stand for
        // another version or be hidden.
        if (n == 0 && list.GetId() != 1) {
            list.GoToID(1);
        }
    }
}

std::string PageSoftwareUpdate::Selected(const NUIListParam& list)
{
    const auto item = list.GetListItem(-1);
    // After a refresh that found nothing, the selection rests on a hidden slot. That gives an
    // empty text here, not a stale choice.
    if (item == nullptr || !item->mVisible) {
        return {};
    }
    return item->GetLabel();
}

void PageSoftwareUpdate::RefreshUSBList()
{
    const std::lock_guard<std::mutex> hold(mWork);
    const std::string drive = GetRemoveableDriveLetter();
    if (drive.empty()) {
        InstallUSB.SetEnabled(false);
        return;
    }
    std::printf("UpdateUSBLists for %s\n", drive.c_str());
    const std::vector<std::string> bundles = FindBundles(drive);
    FillList(USB, bundles);
    // Enabled together with filling the list, under the same lock, so an install cannot run
    // between the two steps.
    InstallUSB.SetEnabled(!bundles.empty());
}

// Synchronises the clock, updates the package lists and fills the online list. The clock comes
// first because apt rejects repository metadata that is dated in the future or has expired. mWork
// is held throughout, so other refreshes and installs wait until this one is done.
void PageSoftwareUpdate::RefreshOnlineList()
{
    const std::lock_guard<std::mutex> hold(mWork);
    SetStatus("STATUS_REFRESH");
    const std::shared_ptr<NCommandRunner> runner = NCommandRunner::Get();
    const std::vector<std::string> clockStatus = NCommandRunner::AsRoot({"/usr/bin/timedatectl"});
    // Asked before synchronisation is switched on: if the clock already agrees, the loop below is
    // skipped without a single sleep.
    std::string clock = runner->Run(clockStatus).mOutput;
    runner->Run(NCommandRunner::AsRoot({"/usr/bin/timedatectl", "set-ntp", "true"}));
    // The steady tick: the clock being synchronised may step the wall clock.
    const int64_t start = NThread::GetTickMs();
    while (!Contains(clock, "System clock synchronized: yes")) {
        mSettings.mSleep(CLOCK_POLL_MS);
        // Tested after the sleep and before the next query, so the wait can overrun the limit by
        // about one poll plus the last query. Running out of time is no error: the listing goes on
        // with the clock as it stands.
        if (NThread::GetTickMs() - start >= CLOCK_WAIT_MS) {
            break;
        }
        clock = runner->Run(clockStatus).mOutput;
    }
    // Network time is switched on just for this refresh and off again afterwards; in simulation
    // mode it is left on.
    if (mSimulationMode == nullptr || !mSimulationMode->GetValue()) {
        runner->Run(NCommandRunner::AsRoot({"/usr/bin/timedatectl", "set-ntp", "false"}));
    }
    // The result is not checked. If the update fails, "apt list" still answers from the package
    // lists already on the machine.
    runner->RunWith(NCommandRunner::AsRoot({"/usr/bin/apt", "update"}), InstallOptions());
    std::vector<AptPackage> packages = AptPackage::ParseListing(runner->Run({"apt", "list", "-a", "zandor-app"}).mOutput);
    if (NewOnly.GetValue()) {
        packages.erase(std::remove_if(packages.begin(), packages.end(),
                                      [](const AptPackage& package) {
                                          // Versions that compare below the running one are
                                          // dropped. One that compares equal stays, so the current
                                          // version can still be listed with the filter on.
                                          return AppPackageVersionInfo::Compare(package.version, CURRENT_VERSION) < 0;
                                      }),
                       packages.end());
    }
    std::vector<std::string> versions;
    for (const AptPackage& package : packages) {
        versions.push_back(package.version);
    }
    FillList(OnlineSoftware, versions);
    // Only what is listed can be installed.
    InstallOnline.SetEnabled(!versions.empty());
    SetStatus("STATUS_WAIT");
}

bool PageSoftwareUpdate::MayInstall()
{
    // The buttons carry the same level, but an install is started by a text in Command, so the
    // level is tested again where the work begins.
    if (NUserManagement::GetInstance()->IsLevelAllowed(INSTALL_LEVEL)) {
        return true;
    }
    SetStatus("STATUS_LEVEL");
    return false;
}

// Checks the bundle in this process first, then hands the original file to the root step. A bundle
// refused by the first check shows its reason and the root step is not run.
void PageSoftwareUpdate::InstallFromUSB()
{
    const char* restartText = nullptr;
    {
        const std::lock_guard<std::mutex> hold(mWork);
        if (!MayInstall()) {
            return;
        }
        const std::string bundle = Selected(USB);
        std::error_code error;
        // The file may have gone since the list was filled, for example with a pulled stick; that
        // is reported like an empty selection.
        if (bundle.empty() || !fs::is_regular_file(bundle, error)) {
            SetStatus("STATUS_NO_SELECTION");
            return;
        }
        // sudo sees the arguments joined by blanks, so its rule takes no path with one.
        if (bundle.find(' ') != std::string::npos) {
            NUtils::NWStringVar variables;
            variables.Set("STRING_A", bundle);
            // The exception is not thrown; it serves to put the variables into the translated
            // text.
            Status.SetValue(NUtils::NWException(NUtils::NWStringID(Table(), "STATUS_BLANK"), variables)
                                .GetStringTranslatedForUI());
            return;
        }
        SetStatus("STATUS_INSTALL");
        std::printf("Install %s from USB \n", bundle.c_str());
        bool appIncluded = false;
        try {
            NUpdateBundle unpacked(bundle, mSettings.mKeyring, mSettings.mUnpackBase);
            // Called for appIncluded, which decides below whether a restart is needed, and for any
            // refusal it throws; the order it returns is not used here. The unpacked bundle is
            // gone once this block ends, before the installer runs.
            NUpdateBundle::InstallOrder(unpacked.Prepare(), appIncluded);
        } catch (const NUtils::NWException& refused) {
            SetStatusError(refused.GetStringTranslatedForUI());
            return;
        }
        // The bundle as the stick holds it: the step reads and checks it for itself.
        const NCommandResult result = RunInstaller({NBundleInstaller::InstalledPath(), bundle});
        if (!result.mStarted || result.mExitCode != 0) {
            SetStatusError(FailureText(result));
            return;
        }
        if (appIncluded) {
            SetStatus("UPDATE_COMPLETE");
            restartText = "UPDATE_COMPLETE";
        } else {
            SetStatus("STATUS_DONE");
        }
    }
    // Asked after mWork is released, so that refreshes are not held up while the question stands.
    if (restartText != nullptr) {
        AskRestart(restartText);
    }
}

void PageSoftwareUpdate::InstallFromRepository()
{
    const char* restartText = nullptr;
    {
        const std::lock_guard<std::mutex> hold(mWork);
        if (!MayInstall()) {
            return;
        }
        const std::string version = Selected(OnlineSoftware);
        if (!NBundleInstaller::IsVersionText(version)) {
            SetStatus("STATUS_NO_SELECTION");
            return;
        }
        SetStatus("STATUS_INSTALL");
        std::printf("Install [%s] from online \n", version.c_str());
        // Through the root-owned step, which refuses a version below its floor: apt
        // itself installs any version asked for by name.
        const NCommandResult result =
            RunInstaller({NBundleInstaller::InstalledPath(), NBundleInstaller::ONLINE, version});
        if (!result.mStarted || result.mExitCode != 0) {
            SetStatusError(FailureText(result));
            return;
        }
        // An exit code of 0 does not prove that anything changed, so the output has to show two
        // things: a headline that packages are downgraded or upgraded, and the app being set up.
        // If the version was already installed, apt prints neither and the status becomes
        // STATUS_UNCHANGED with the output as its reason.
        const char* outcome = nullptr;
        if (Contains(result.mOutput, "packages will be DOWNGRADED")) {
            outcome = "DOWNGRADE_COMPLETE";
        } else if (Contains(result.mOutput, "packages will be upgraded")) {
            outcome = "UPDATE_COMPLETE";
        }
        if (outcome == nullptr || !Contains(result.mOutput, "Setting up zandor-app")) {
            NUtils::NWStringVar variables;
            variables.Set("STRING_A", result.mOutput);
            Status.SetValue(NUtils::NWException(NUtils::NWStringID(Table(), "STATUS_UNCHANGED"), variables)
                                .GetStringTranslatedForUI());
            return;
        }
        SetStatus(outcome);
        restartText = outcome;
    }
    // Reached with a text set, since every other path has returned inside the block above.
    AskRestart(restartText);
}

void PageSoftwareUpdate::SetStatus(const char* key)
{
    Status.SetValue(Text(key));
}

void PageSoftwareUpdate::SetStatusError(const std::string& output)
{
    NUtils::NWStringVar variables;
    variables.Set("STRING_A", output);
    Status.SetValue(
        NUtils::NWException(NUtils::NWStringID(Table(), "STATUS_ERROR"), variables).GetStringTranslatedForUI());
}

void PageSoftwareUpdate::AskRestart(const char* key)
{
    // Without a cycle interface there is nobody to ask; the status line still shows the result.
    if (mCycleInterface == nullptr) {
        return;
    }
    NCycleMessage message;
    message.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    message.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    message.text.SetValue(Text(key));
    // A stop cuts the question short by throwing out of it: that is no answer, so
    // nothing restarts, and the stop is the cycle's, not this page's to pass on.
    try {
        mCycleInterface->SendRestartMessage(message);
    } catch (const std::exception&) {
        std::printf("The restart question was cut short: no restart\n");
    }
}

// Compares counts with those of the last pass. A stick with 2 bundles gives 1 disk against 0, so
// Trigger gets 2, then 2 bundles against 0, so it gets 3. Further passes stay quiet until, say, a
// third bundle is copied on. Pulling the stick sets 2 again and leaves the bundle count as it was.
void PageSoftwareUpdate::MonitorSystemThread()
{
    size_t disks = 0;
    size_t bundles = 0;
    // The disks are listed (a program run) only when the kernel tells of a change of mounts.
    NMountWatch mounts;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(mStopLock);
            // Serves as both the pause between passes and the stop: it returns true as soon as
            // mStop is set and false when the period has run out. The lock is released before the
            // pass, so a stop request does not wait for a disk scan.
            if (mStopSignal.wait_for(hold, std::chrono::milliseconds(mSettings.mWatchPeriodMs), [this] { return mStop; })) {
                return;
            }
        }
        try {
            const size_t count = mounts.Changed() ? mSettings.mFindDisks().size() : disks;
            if (count != disks) {
                std::printf("MonitorSystemThread detected change in USB devices\n");
                disks = count;
                Trigger.SetValue(2);
            }
            if (disks == 0) {
                continue;
            }
            // A stick pulled between the two looks is a change the next pass sees.
            const std::string drive = GetRemoveableDriveLetter();
            if (drive.empty()) {
                continue;
            }
            const size_t found = FindBundles(drive).size();
            if (found != bundles) {
                bundles = found;
                Trigger.SetValue(3);
            }
        } catch (const std::exception& caught) {
            // A failed pass is printed and the loop goes on; an exception leaving the thread's
            // function could end the whole program.
            std::printf("MonitorSystemThread: %s\n", caught.what());
        }
    }
}
