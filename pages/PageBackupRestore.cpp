/*
 * Builds a page for backing up, restoring, transferring and deleting archives and for copying job
 * files to and from a USB stick, and carries those actions out. A button writes its prefix and
 * action name into Command; UpdateObserver passes the value to HandleCommand, and RunAction checks
 * the user level and starts the work. Backup and restore run on a worker thread, the rest in the
 * caller, and mOperationRunning admits one claimed operation at a time. A watcher thread compares
 * disks and archive folders and asks for list refreshes through Trigger. Messages and progress
 * share the progress bar parameters.
 */
#include "pages/PageBackupRestore.h"

#include "pages/PageBackupRestore_Language.h"

#include "cycle/CycleText.h"
#include "cycle/NCycleMessage.h"
#include "cycle/NTracerCycle.h"
#include "hmi/HmiCycleInterface.h"
#include "hmi/NUxField.h"
#include "hmi/NUxGenerator.h"
#include "machine/NArchiveLock.h"
#include "machine/NBackup.h"
#include "machine/NMachine.h"
#include "machine/NRestore.h"
#include "machine/NUserManagement.h"
#include "params/NAtomicFile.h"
#include "params/NListItem.h"
#include "utils/NCommandRunner.h"
#include "utils/NDiskUtils.h"
#include "utils/NMountWatch.h"
#include "utils/NFolder.h"
#include "utils/NTickClock.h"
#include "utils/NWException.h"
#include "utils/NWStringVar.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

// Several keys are also action names: the button builders label a button with Text(key) and send
// the same key as its action. Renaming such a key means renaming it in ACTIONS, RunAction and the
// button loops too.
void PageBackupRestore_Language::DefineText()
{
    SetText("Backup", "Backup");
    SetText("Restore", "Restore");
    SetText("Local", "Local");
    SetText("USB", "USB");
    SetText("Online", "Online");
    SetText("Backups", "Backups");
    SetText("Frames", "Frames");
    SetText("Drills", "Drills");
    SetText("Chemistries", "Chemistries");
    SetText("TakeBackup", "Take Backup");
    SetText("CreateBackup", "Create Backup");
    SetText("DeleteBackup", "Delete Backup");
    SetText("RestoreBackup", "Restore Backup");
    SetText("DeleteAllBackups", "Delete All Backups");
    SetText("TransferBackup", "Transfer Backup");
    SetText("MFR_Filter", "Manufacturer Filter");
    SetText("Model_Filter", "Model Filter");
    SetText("Eye_Filter", "Eye Filter");
    SetText("Export", "Export");
    SetText("Import", "Import");
    SetText("BUSY", "Another backup operation is still running.");
    SetText("NOT_ALLOWED", "This needs the service user level.");
    SetText("NO_DISK", "No USB stick was found.");
    SetText("BACKUP_DONE", "Backup complete");
    // The %MSG% mark is filled in by the two-argument Text, so "disk full" gives "Backup failed:
    // disk full".
    SetText("BACKUP_FAILED", "Backup failed: %MSG%");
    SetText("RESTORE_FAILED", "Restore failed: %MSG%");
    SetText("RESTORE_CODES_KEPT",
            "Restored. The access codes in force were kept: those of the backup are restored only at the "
            "administrator level.");
    SetText("TRANSFER_DONE", "Backup transferred");
    SetText("TRANSFER_FAILED", "Transfer failed: %MSG%");
    SetText("RESTORED", "Restored.");
    // This text and RESTART_FAILED are appended to the restore's own message after a space, so
    // each has to read as a sentence following "Restored."
    SetText("RESTART_NOT_DONE", "Settings are not saved until the restart: restart the instrument.");
    SetText("RESTART_FAILED",
            "The instrument could not be restarted: %MSG%. Settings are not saved until the restart: restart the "
            "instrument.");
}

namespace {

// HandleCommand takes the first entry found anywhere in the command value. No entry is contained
// in another, so their order does not matter; a new name has to keep that true.
const char* const ACTIONS[] = {"CreateBackup", "DeleteBackup", "DeleteAllBackups", "RestoreBackup",
                               "TransferBackup", "Export", "Import"};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string FileName(const std::string& path)
{
    // "backups/a.zip" gives "a.zip"; a path without a slash is the file name already.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path)
{
    // The counterpart of FileName: "backups/a.zip" gives "backups", without the trailing slash, so
    // ChosenArchive has to add one when it joins folder and label again.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// The archives of a folder with their sizes and times: the watcher compares these,
// so that an archive replaced by one of the same count is still noticed.
std::string Signature(const std::string& folder)
{
    // A folder that is missing or cannot be read gives an empty signature, the same as a folder
    // without archives.
    std::string signature;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string path = it->path().generic_string();
        if (!it->is_regular_file(error) || !Contains(path, "ZDR") || !EndsWith(path, ".zip")) {
            continue;
        }
        // The size and time lookups have an error code of their own, so that an archive vanishing
        // between listing and lookup does not end the scan through the loop's error.
        std::error_code ignored;
        const auto size = fs::file_size(it->path(), ignored);
        const auto time = fs::last_write_time(it->path(), ignored).time_since_epoch().count();
        // One line per archive, such as "backups/ZDR_1.zip|2048|" followed by the time count. The
        // path is part of it, so two signatures compare only if the folder was spelled the same
        // way for both.
        signature += path + "|" + std::to_string(size) + "|" + std::to_string(time) + "\n";
    }
    return signature;
}

// An item's visibility reaches its wrapper, and so the UX server, only with the
// changed flag raised; it tells nothing when the item already was so.
void Show(NListItem& item, bool visible)
{
    if (item.mVisible == visible) {
        return;
    }
    item.mVisible = visible;
    item.mChanged = true;
    item.NotifyObservers(&item, reinterpret_cast<void*>(static_cast<intptr_t>(3)));
}

// Whether the folder top is a link, or any folder between it and the file at path
// (a path not below top counts as one). A stick's folders may point anywhere on the
// machine: a copy neither reads from nor writes into a folder it reaches through a
// link. The file itself is the copier's business: it skips a linked source and
// replaces a linked target by renaming over it.
bool ReachedThroughLink(const std::string& top, const std::string& path)
{
    // "/m/savedJobs/" ends in an empty file name after normalising; dropping it leaves
    // "/m/savedJobs", whose parts can be matched one by one against those of the file.
    fs::path folder = fs::path(top).lexically_normal();
    if (!folder.has_filename()) {
        folder = folder.parent_path();
    }
    const fs::path file = fs::path(path).lexically_normal();
    auto step = file.begin();
    // Walks both paths together. For "/m/savedJobs/a/1.job" step ends on "a", the first part below
    // top; a path that ends early or differs is not below top.
    for (auto part = folder.begin(); part != folder.end(); ++part, ++step) {
        if (step == file.end() || *part != *step) {
            return true;
        }
    }
    // Lookup errors are ignored: a folder that does not exist yet is no link, so a copy may still
    // go into a folder it has to create.
    std::error_code ignored;
    fs::path walked = folder;
    // symlink_status looks at the entry itself, where status would follow the link and report the
    // folder behind it.
    if (fs::is_symlink(fs::symlink_status(walked, ignored))) {
        return true;
    }
    // The last part is the file's own name and is left out of the walk: in the example
    // "/m/savedJobs/a" is tested and "1.job" is not.
    const auto name = file.empty() ? file.end() : std::prev(file.end());
    for (; step != file.end() && step != name; ++step) {
        walked /= *step;
        if (fs::is_symlink(fs::symlink_status(walked, ignored))) {
            return true;
        }
    }
    return false;
}

// The whole file, without following a link; false when it cannot be read.
bool ReadNoFollow(const std::string& path, std::string& content)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    content.clear();
    char chunk[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
        content.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // The loop ends on 0 at the end of the file or on -1 for a read error, and only the first
    // counts as success. After a failure content may hold a part of the file.
    return n == 0;
}

std::string ValueUri(const std::string& prefix, const NParam& param)
{
    // The URI depends on the prefix as well as on the parameter, so a widget refers to a wrapper
    // only when both were made with the same prefix.
    return NUxField::WidgetId(prefix, param) + NUxField::VALUE;
}

UxBool StaticFlag(bool value)
{
    return NUxField::Bool(value);
}

UxWidget ProgressBarOf(const NUxString& text, const NUxBool& visible, const NUxDouble& value)
{
    // Label, visibility and value come from the records of the wrappers passed in. The page passes
    // the same three for each bar, so its bars all show the one progress and the one message.
    UxProgressBar bar;
    bar.__set_label(text.Record().currentValue);
    bar.__set_visible(visible.Record().currentValue);
    bar.__set_currentValue(value.Record().currentValue);
    UxWidget widget;
    widget.__set_progressBarWidget(bar);
    return widget;
}

void Number(UxWidget& widget, std::vector<UxWidget>& siblings)
{
    // Indexes count from 1 in the order of insertion: the first widget of an empty group gets 1,
    // the next 2. The index has to be set before the push, which copies the widget.
    widget.__set_index(static_cast<int16_t>(siblings.size() + 1));
    siblings.push_back(widget);
}

UxWidgetGroup Group(const std::string& uid, widgetGroupUseCol::type column, const std::string& label)
{
    UxWidgetGroup group;
    group.__set_groupUid(uid);
    group.__set_col(column);
    group.__set_groupLabel(NUxField::String(label));
    // Visible and enabled start as plain flags without a URI; a caller that wants them to follow a
    // parameter sets them again afterwards.
    group.__set_groupVisible(StaticFlag(true));
    group.__set_groupEnabled(StaticFlag(true));
    return group;
}

UxDataTreeTab Tab(int number, const std::string& label)
{
    UxDataTreeTab tab;
    // The number serves both as uid text and as index, so it has to be unique among the tabs of
    // one item.
    tab.__set_tabUid(std::to_string(number));
    tab.__set_tabIndex(static_cast<int16_t>(number));
    tab.__set_tabLabel(NUxField::String(label));
    tab.__set_tabVisible(StaticFlag(true));
    tab.__set_tabEnabled(StaticFlag(true));
    return tab;
}

UxDataTreeListItem Item(int number, const std::string& label, const std::string& selectedTabUri)
{
    UxDataTreeListItem item;
    item.__set_itemUid(std::to_string(number));
    item.__set_itemIndex(static_cast<int16_t>(number));
    item.__set_itemLabel(NUxField::String(label));
    item.__set_itemVisible(StaticFlag(true));
    item.__set_itemEnabled(StaticFlag(true));
    // The selected tab is given by URI alone, without a value, and each item needs a URI of its
    // own.
    UxString selected;
    selected.__set_value_URI(selectedTabUri);
    item.__set_selectedTabUid(selected);
    return item;
}

} // namespace

PageBackupRestore::PageBackupRestore(NMachine* machine_, HmiCycleInterface* cycleInterface_,
                                     std::chrono::milliseconds watchPeriod)
    : NWLanguage(CycleText::ClassOf<PageBackupRestore_Language>()),
      cycleInterface(cycleInterface_),
      machine(machine_),
      mWatchPeriod(watchPeriod)
{
    // Trigger carries refresh requests from the watcher to HandleTrigger: 0 is none, 1 the local
    // list, 2 and 3 the USB list.
    Trigger.Init(0, 0, 2147483647, "Trigger");
    LastBackupName.Init("", "LastBackupName");
    LastBackupName.SetUILabel("Latest Backup");
    LastRemoteBackupName.Init("", "LastRemoteBackupName");
    LastRemoteBackupName.SetUILabel("Latest Backup");
    ProgressBarText.Init("Progress", "ProgressBarText");
    ProgressBarValue.Init(0, 0, 100, "ProgressBarValue");
    ProgressBarVisible.Init(false, "ProgressBarVisible");
    // The wrappers are made after the Init calls of their parameters and before the widget tree,
    // which takes records from them.
    progressTextWidget = std::make_unique<NUxString>(&ProgressBarText, PROGRESS_PREFIX, NUxInput::OutputOnly());
    progressValueWidget = std::make_unique<NUxDouble>(&ProgressBarValue, PROGRESS_PREFIX, NUxInput::OutputOnly());
    progressVisibleWidget = std::make_unique<NUxBool>(&ProgressBarVisible, PROGRESS_PREFIX, NUxInput::OutputOnly());
    Command.Init("", "Command");
    // Unlike the progress wrappers, which only put values out, this one accepts input: it is the
    // way the page's button values come in.
    commandWidget = std::make_unique<NUxString>(&Command, PREFIX, NUxInput::Offered());
    Command.AddObserver(this);
    // This flag and the next are kept opposite to each other, because some widgets need an
    // enabling flag and others a disabling one. GetRemoveableDriveLetter sets both together.
    HaveRemoveableDrive.Init(false, "HaveRemoveableDrive");
    DoesntHaveRemoveableDrive.Init(true, "DoesntHaveRemoveableDrive");
    enableNonLocalWidget = std::make_unique<NUxBool>(&HaveRemoveableDrive, std::string(PREFIX) + "_EnableNonLocal",
                                                     NUxInput::OutputOnly());
    disableNonLocalWidget =
        std::make_unique<NUxBool>(&DoesntHaveRemoveableDrive, std::string(PREFIX) + "_DisableNonLocal",
                                  NUxInput::OutputOnly());
    MFR_Filter.Init("", "MFR_Filter");
    MFR_Filter.SetUILabel(Text("MFR_Filter"));
    Model_Filter.Init("", "Model_Filter");
    Model_Filter.SetUILabel(Text("Model_Filter"));
    Eye_Filter.Init("", "Eye_Filter");
    Eye_Filter.SetUILabel(Text("Eye_Filter"));

    // From here on the page's tree is built. The button builders use Command, commandWidget and
    // the drive flags, so none of this may move above their set-up.
    __set_id("backup");
    UxPageDataTree tree;
    tree.__set_selectedItemUid(NUxField::String("1", std::string(PREFIX) + "_selectedItemUid"));

    UxDataTreeListItem backups = Item(1, Text("Backup"), std::string(PREFIX) + "_backups_selectedTabUid");
    UxDataTreeTab local = Tab(1, Text("Local"));
    UxWidgetGroup localList = Group("local", widgetGroupUseCol::FIRST_COL, Text("Local"));
    UxWidgetGroup localButtons = Group("local2", widgetGroupUseCol::SECOND_COL, Text("Local"));
    // Fills the archive list as well as the two groups. The groups are copied into the tab
    // afterwards, so later changes to these local variables would not reach the page.
    ApplyBackupOptionsToGroup(&localList, &localButtons, LOCAL_PREFIX);
    local.groups.push_back(localList);
    local.groups.push_back(localButtons);
    backups.tabs.push_back(local);

    UxDataTreeTab usb = Tab(2, Text("USB"));
    UxWidgetGroup usbList = Group("usb", widgetGroupUseCol::FIRST_COL, Text("USB"));
    // The prefix has to be the one enableNonLocalWidget was made with, or the URI would point at
    // no wrapper.
    usbList.__set_groupVisible(NUxField::Bool(true, ValueUri(std::string(PREFIX) + "_EnableNonLocal", HaveRemoveableDrive)));
    UxWidgetGroup usbButtons = Group("usb2", widgetGroupUseCol::SECOND_COL, Text("USB"));
    ApplyBackupOptionsToGroup(&usbList, &usbButtons, USB_PREFIX);
    usb.groups.push_back(usbList);
    usb.groups.push_back(usbButtons);
    backups.tabs.push_back(usb);
    tree.listItems.push_back(backups);
    __set_pageDataTree(tree);

    // Appends to the page's own tree, so it has to follow __set_pageDataTree, which would
    // otherwise replace what it added.
    CreateFrameOptions();

    // Taken after the local list was filled. "backups" is spelled as in the watcher, since the
    // paths are part of the signature and "./backups" would look like a change.
    mShownLocalArchives = Signature("backups");
    // Observed before the watcher exists: the observer list is not shared while it changes.
    Trigger.AddObserver(this);
    // Read here and not in the thread, so that the schedule does not depend on when the thread
    // first runs.
    mWatchStartNs = NTickClock::Get()->NowNs();
    mMonitorWorker.Start([this] { MonitorSystemThread(); });
}

PageBackupRestore::~PageBackupRestore() = default;

// Only raises the stop flags and wakes the watcher; it joins nothing. The watcher, a waiting
// restart question and a running backup each look at a flag of their own and end by themselves.
void PageBackupRestore::RequestStopForJoin()
{
    {
        // Stored under the watcher's lock: otherwise the watcher could find the flag down, miss
        // the wake-up and then sleep out its whole period.
        const std::lock_guard<std::mutex> hold(mMonitorWakeLock);
        mStopMonitor.store(true, std::memory_order_release);
    }
    mMonitorWake.NotifyAll();
    mStopQuestions.store(true, std::memory_order_release);
    mStopOperation.store(true, std::memory_order_release);
}

// To be called only when the watcher, operation and restart threads have ended, since it changes
// observer lists and destroys wrappers that they use without a lock.
void PageBackupRestore::ReleaseAfterThreads()
{
    // The threads notify the parameters whose observers change here.
    Command.RemoveObserver(this);
    Trigger.RemoveObserver(this);
    // The wrappers leave their parameters' observers while the parameters still live.
    progressVisibleWidget.reset();
    progressValueWidget.reset();
    progressTextWidget.reset();
    disableNonLocalWidget.reset();
    enableNonLocalWidget.reset();
    // The button parameters stay alive in mServiceButtons while their bindings go, so neither the
    // bindings nor the plain pointers in mDriveButtons are left dangling here.
    mServiceBindings.clear();
    commandWidget.reset();
}

std::string PageBackupRestore::Text(const char* key) const
{
    return GetTranslatedText(key).ToString();
}

std::string PageBackupRestore::Text(const char* key, const std::string& message) const
{
    NUtils::NWStringVar variables;
    variables.Set("MSG", message);
    return variables.ReplaceVariables(Text(key));
}

// The progress bar's label is also the page's message line. Making the bar visible is part of
// telling, and each message replaces the one before.
void PageBackupRestore::Tell(const std::string& text)
{
    ProgressBarText.SetValue(text);
    ProgressBarVisible.SetValue(true);
}

// Sets up one side of the page, machine or stick, chosen by the word in the prefix: fills the
// list, puts list, progress bar and latest name into the first group and the buttons into the
// second. A prefix with neither word leaves both groups as they were.
void PageBackupRestore::ApplyBackupOptionsToGroup(UxWidgetGroup* listGroup, UxWidgetGroup* buttonGroup,
                                                  std::string prefix)
{
    const bool local = Contains(prefix, "local");
    if (!local && !Contains(prefix, "usb")) {
        return;
    }
    NUIListParam& list = local ? LocalBackups : RemoteBackups;
    NUIStringParam& name = local ? LastBackupName : LastRemoteBackupName;
    list.mName = local ? "LocalBackups" : "RemoteBackups";
    list.SetUILabel(list.mName);
    // The slots are created once. Refreshes afterwards only relabel, show or hide them, so
    // LIST_SLOTS also limits how many archives can be shown.
    for (int k = 0; k < LIST_SLOTS; ++k) {
        list.AddItem("", "", local ? k : k + 1);
    }
    // Refreshed before the list is converted below, so that the widget is made from the archives
    // present now.
    if (local) {
        UpdateLocalLists();
    } else {
        UpdateUSBLists();
    }

    UxWidget selection = NUxGenerator::ConvertParamToWidget(&list, prefix, NUxInput::Offered());
    Number(selection, listGroup->widgets);
    UxWidget bar = ProgressBarOf(*progressTextWidget, *progressVisibleWidget, *progressValueWidget);
    Number(bar, listGroup->widgets);
    UxWidget nameWidget = NUxGenerator::ConvertParamToWidget(&name, prefix, NUxInput::OutputOnly());
    // The string part is touched only if the conversion really produced a string widget.
    if (nameWidget.__isset.stringWidget) {
        nameWidget.stringWidget.readonly.__set_value(true);
    }
    Number(nameWidget, listGroup->widgets);

    for (const char* key : {"CreateBackup", "DeleteBackup", "RestoreBackup", "DeleteAllBackups", "TransferBackup"}) {
        // All the buttons of the USB side need a stick; on the local side only the transfer does,
        // because it writes to one.
        const bool needsDrive = !local || std::string(key) == "TransferBackup";
        UxWidget button;
        // CreateBackup is the one action here without a user level. The choice has to agree with
        // RunAction, which lets CreateBackup through before it asks Allowed.
        button.__set_actionWidget(std::string(key) == "CreateBackup" ? ActionButton(prefix, key, needsDrive)
                                                                      : ServiceButton(prefix, key, needsDrive));
        Number(button, buttonGroup->widgets);
    }
}

void PageBackupRestore::CreateFrameOptions()
{
    UxDataTreeListItem frames = Item(2, Text("Frames"), std::string(PREFIX) + "_frames_selectedTabUid");
    UxDataTreeTab tab = Tab(1, Text("Frames"));
    UxWidgetGroup group = Group("Frames", widgetGroupUseCol::FIRST_COL, Text("Frames"));
    // The job buttons need the stick, so the whole group is bound to the drive flag, through the
    // same prefix as enableNonLocalWidget.
    group.__set_groupEnabled(NUxField::Bool(true, ValueUri(std::string(PREFIX) + "_EnableNonLocal", HaveRemoveableDrive)));
    ApplyFilterOptionsToGroup(&group, JOBS_PREFIX);
    tab.groups.push_back(group);
    frames.tabs.push_back(tab);
    pageDataTree.listItems.push_back(frames);
}

void PageBackupRestore::ApplyFilterOptionsToGroup(UxWidgetGroup* group, std::string prefix)
{
    for (const char* key : {"Export", "Import"}) {
        UxWidget button;
        // Import replaces jobs on the machine and gets the level-bound button; Export does not.
        // RunAction makes the same distinction for values that arrive by another way.
        button.__set_actionWidget(std::string(key) == "Import" ? ServiceButton(prefix, key, true)
                                                                : ActionButton(prefix, key, true));
        Number(button, group->widgets);
    }
    UxWidget bar = ProgressBarOf(*progressTextWidget, *progressVisibleWidget, *progressValueWidget);
    Number(bar, group->widgets);
}

// Builds a button without a user level. Its press sets Command to prefix plus key, which is all
// that RunAction later has to tell the action and the side by.
UxCommand PageBackupRestore::ActionButton(const std::string& prefix, const char* key, bool needsDrive)
{
    UxCommand command;
    command.__set_commandType(UxCommandType::SET_VALUE);
    command.__set_value_URI(ValueUri(PREFIX, Command));
    command.__set_valueData(NUxField::String(prefix + key));
    command.__set_label(NUxField::String(Text(key)));
    if (needsDrive) {
        // Bound to the opposite flag, because the widget has a disable property. The suffix has to
        // match the one disableNonLocalWidget was made with.
        const std::string disableUri = ValueUri(std::string(PREFIX) + "_DisableNonLocal", DoesntHaveRemoveableDrive);
        command.__set_disable(NUxField::Bool(DoesntHaveRemoveableDrive.GetValue(), disableUri));
    }
    return command;
}

// Builds a button bound to SERVICE_LEVEL. Parameter and binding are kept in members because both
// are needed for as long as the page shows the button.
UxCommand PageBackupRestore::ServiceButton(const std::string& prefix, const char* key, bool needsDrive)
{
    auto button = std::make_unique<NUIButtonParam>();
    // Named after its action value past the page's prefix: "local_DeleteBackup".
    button->mName = (prefix + key).substr(std::string(PREFIX).size() + 1);
    button->SetUILabel(Text(key));
    button->SetActionValue(prefix + key);
    // Before the binding: the binding shows the button disabled below the level and
    // the input path refuses its press there, as it does while a disk it needs is missing.
    button->mAccessLevel = SERVICE_LEVEL;
    if (needsDrive) {
        // Starts from the last known drive state. Remembering the button lets
        // GetRemoveableDriveLetter switch it whenever the stick is looked up again.
        button->SetEnabled(HaveRemoveableDrive.GetValue());
        mDriveButtons.push_back(button.get());
    }
    const UxDataString command = commandWidget->Record();
    mServiceBindings.push_back(std::make_unique<NUxCommand>(button.get(), PREFIX, &command));
    // Moving the pointer does not move the button itself, so the addresses held by the binding and
    // by mDriveButtons stay valid.
    mServiceButtons.push_back(std::move(button));
    return mServiceBindings.back()->Record();
}

// Keeps the paths that contain prefix anywhere, folders included, and that end in suffix; an empty
// criterion lets everything pass. The order of the paths is preserved.
void PageBackupRestore::FilterListForValidFiles(std::vector<std::string>& paths, std::string prefix,
                                                std::string suffix)
{
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        if ((prefix.empty() || Contains(path, prefix)) && (suffix.empty() || EndsWith(path, suffix))) {
            kept.push_back(path);
        }
    }
    paths.swap(kept);
}

// Returns the path of the removable disk, or an empty string without one. Each lookup also updates
// both drive flags and the buttons that need a stick, so calling it is what keeps the page in step
// with the disk.
std::string PageBackupRestore::GetRemoveableDriveLetter()
{
    // The lock is recursive because UpdateUSBLists already holds it when it comes here.
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    const std::string path = NDiskUtils::FindRemovableDisk();
    HaveRemoveableDrive.SetValue(!path.empty());
    DoesntHaveRemoveableDrive.SetValue(path.empty());
    for (NUIButtonParam* button : mDriveButtons) {
        button->SetEnabled(!path.empty());
    }
    return path;
}

// Lists the archives of a folder, stores the newest one's name and spreads the file names over the
// fixed slots. The caller holds mPageLock. False means the scan failed and the slots were not
// touched.
bool PageBackupRestore::RefreshList(const std::string& folder, NUIListParam& list, NStringParam& name,
                                    std::string& folderMember, const char* fsyncMessage)
{
    std::vector<std::string> archives;
    try {
        NFolder scanned(folder);
        archives = scanned.GetFileList(true);
        FilterListForValidFiles(archives, "ZDR", ".zip");
        if (!archives.empty()) {
            const std::string newest = scanned.GetNewestFile("ZDR", ".zip");
            // Opened only to flush the newest archive to its disk. A link is not followed, and a
            // file that cannot be opened for writing is listed without the flush.
            const int fd = ::open(newest.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                if (::fsync(fd) != 0) {
                    std::printf("%s\n", fsyncMessage);
                }
                ::close(fd);
            }
            name.SetValue(FileName(newest));
        }
    } catch (const std::exception& error) {
        // A stick pulled during the scan: the list keeps what it showed.
        std::printf("list refresh of %s failed: %s\n", folder.c_str(), error.what());
        return false;
    }
    for (int k = 0; k < list.GetItemCount(); ++k) {
        const auto item = list.GetListItem(k);
        // With 3 archives and 10 slots, slots 0 to 2 get names and are shown and 3 to 9 are
        // hidden. Archives beyond the last slot are not listed.
        if (k < static_cast<int>(archives.size())) {
            // ChosenArchive joins this folder with a slot's label to get the path back.
            folderMember = FolderPart(archives[k]);
            item->SetLabel(FileName(archives[k]));
            Show(*item, true);
        } else {
            Show(*item, false);
        }
    }
    return true;
}

std::vector<std::string> PageBackupRestore::ShownArchives(bool usb) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    const NUIListParam& list = usb ? RemoteBackups : LocalBackups;
    std::vector<std::string> labels;
    for (int k = 0; k < list.GetItemCount(); ++k) {
        // Hidden slots are left out because they may still carry the label of an earlier archive.
        if (list.GetListItem(k)->mVisible) {
            labels.push_back(list.GetListItem(k)->GetLabel());
        }
    }
    return labels;
}

bool PageBackupRestore::IsSlotShown(bool usb, int slot) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    const NUIListParam& list = usb ? RemoteBackups : LocalBackups;
    // A slot number outside the list is simply not shown; the range is tested before the item is
    // fetched.
    return slot >= 0 && slot < list.GetItemCount() && list.GetListItem(slot)->mVisible;
}

void PageBackupRestore::UpdateLocalLists()
{
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    if (RefreshList("./backups/", LocalBackups, LastBackupName, localBackupFolder,
                    "unable to fsync last local backup")) {
        // Announced only after a scan that succeeded; after a failed one the list still shows what
        // it did.
        LocalBackups.AnnounceChange();
    }
}

void PageBackupRestore::UpdateUSBLists()
{
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    // The lookup comes first for its side effect too: when the stick is gone the flags and buttons
    // are switched off even though the list is not refreshed.
    const std::string mount = GetRemoveableDriveLetter();
    if (mount.empty()) {
        return;
    }
    std::printf("UpdateUSBLists for %s\n", mount.c_str());
    // The mount point may have gone since the lookup; then there is nothing to scan.
    if (!fs::is_directory(mount)) {
        return;
    }
    RefreshList(mount, RemoteBackups, LastRemoteBackupName, usbBackupFolder, "unable to fsync last usb backup");
}

// The watcher's thread function. Each pass compares disks, stick archives and local archives with
// the previous pass and sets Trigger to the matching request. It ends when mStopMonitor is set or
// an exception reaches the bottom.
void PageBackupRestore::MonitorSystemThread()
{
    try {
        std::vector<std::string> disks;
        std::string diskArchives;
        // What the constructor's refresh showed: a change from then on is news.
        std::string localArchives = mShownLocalArchives;
        // The passes keep to a schedule on the process's tick clock that starts when
        // the page was built: a clock moved by hand by one period gives one pass,
        // however late this thread got going. A pass that overran does not make up
        // for the passes it missed.
        const int64_t period = std::chrono::duration_cast<std::chrono::nanoseconds>(mWatchPeriod).count();
        int64_t wakeUp = mWatchStartNs;
        // The disks are listed again only when the kernel tells of a change of mounts.
        NMountWatch mounts;
        while (!mStopMonitor.load(std::memory_order_acquire)) {
            // Fetched anew for each pass, so a replaced clock is used from the next pass on, while
            // the shared pointer keeps the present one alive during the wait.
            const std::shared_ptr<NTickClock> clock = NTickClock::Get();
            // With a period of 1000 ms and start 0 the first pass is due at 1000. If it runs until
            // 2500, the next is due at max(2000, 2500) = 2500 and the one after it no earlier than
            // 3500.
            wakeUp = std::max(wakeUp + period, clock->NowNs());
            {
                std::unique_lock<std::mutex> hold(mMonitorWakeLock);
                // A loop, because the wait can end before the time is reached; the stop flag is
                // looked at again after each wake-up.
                while (clock->NowNs() < wakeUp) {
                    if (mStopMonitor.load(std::memory_order_acquire)) {
                        return;
                    }
                    mMonitorWake.WaitUntil(hold, *clock, wakeUp);
                }
            }
            // Without a change of mounts the old list is taken over, so the comparison below finds
            // no difference.
            const std::vector<std::string> found = mounts.Changed() ? NDiskUtils::FindAllRemovableDisks() : disks;
            if (found != disks) {
                std::printf("MonitorSystemThread detected change in USB devices\n");
                disks = found;
                // Also set when the last stick was pulled: the refresh then looks for a disk,
                // finds none and switches the drive flags.
                Trigger.SetValue(2);
            }
            if (!disks.empty()) {
                // The stick may go between the count and this lookup: that is no disk,
                // and the watcher goes on.
                const std::string mount = GetRemoveableDriveLetter();
                const std::string archives = mount.empty() ? std::string() : Signature(mount);
                // A missing stick leaves the remembered signature alone, so the same stick with
                // unchanged archives is no news here when it returns; the change of disks is
                // reported above.
                if (!mount.empty() && archives != diskArchives) {
                    diskArchives = archives;
                    NCommandRunner::Get()->Run({"/usr/bin/sync"});
                    Trigger.SetValue(3);
                }
            }
            const std::string local = Signature("backups");
            if (local != localArchives) {
                std::printf("MonitorSystemThread detected change in local backups\n");
                localArchives = local;
                Trigger.SetValue(1);
            }
        }
    } catch (const std::exception& error) {
        // Caught here because an exception leaving a thread's function would end the program. The
        // watcher does not start again, so from then on lists change only through the page's own
        // actions.
        std::printf("MonitorSystemThread ended: %s\n", error.what());
    }
}

void PageBackupRestore::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // The page observes two parameters and tells them apart by address; the hint is not needed.
    if (source == &Trigger) {
        HandleTrigger();
    } else if (source == &Command) {
        HandleCommand(Command.GetValue());
    }
}

void PageBackupRestore::HandleTrigger()
{
    const int request = Trigger.GetValue();
    // 0 is the value this method itself leaves behind at its end, so it asks for nothing. Without
    // this return the reset could start another round.
    if (request == 0) {
        return;
    }
    std::printf("Handling Update for Trigger\n");
    if (request == 1) {
        UpdateLocalLists();
    } else if (request == 2 || request == 3) {
        UpdateUSBLists();
    }
    // Set back so that the next request differs from the stored value, even when it has the same
    // number.
    Trigger.SetValue(0);
}

// Finds the action in the value, runs it and turns an exception into a message on the page. A
// value that names no known action is printed and cleared.
void PageBackupRestore::HandleCommand(const std::string& value)
{
    if (value.empty()) {
        return;
    }
    std::printf("Command string received %s\n", value.c_str());
    for (const char* action : ACTIONS) {
        if (Contains(value, action)) {
            try {
                RunAction(value, action);
            } catch (const NUtils::NWException& error) {
                Tell(error.GetStringTranslatedForUI());
            } catch (const std::exception& error) {
                Tell(error.what());
            }
            break;
        }
    }
    // Cleared after failures as well, so that pressing the same button again sends a value that
    // differs from the stored one.
    Command.SetValue("");
}

// Checks the level of the current user and, when it is too low, also tells the operator. Call it
// only once the action is really about to run, or a refusal appears for nothing.
bool PageBackupRestore::Allowed(const std::string& action)
{
    if (NUserManagement::GetInstance()->IsLevelAllowed(SERVICE_LEVEL)) {
        return true;
    }
    std::printf("%s refused at user level %d\n", action.c_str(), NUserManagement::GetInstance()->GetCurrentLevel());
    Tell(Text("NOT_ALLOWED"));
    return false;
}

void PageBackupRestore::RunAction(const std::string& value, const std::string& action)
{
    if (action == "Export" || action == "Import") {
        // An import overwrites the local unprotected jobs of the same number: it
        // replaces data as a restore does.
        if (Contains(value, "jobs") && (action == "Export" || Allowed(action))) {
            CopyJobs(action == "Export");
        }
        return;
    }
    // The underscores belong to the test: they pick the side out of the prefix, as in
    // "_local_DeleteBackup". Local wins should both words occur.
    const bool local = Contains(value, "_local_");
    const bool usb = !local && Contains(value, "_usb_");
    // Handled before the level check, since a backup only adds an archive and is open to each user
    // level.
    if (action == "CreateBackup") {
        if (local || usb) {
            CreateBackup(usb);
        }
        return;
    }
    if (!local && !usb) {
        return;
    }
    // What replaces the machine's settings, deletes archives or puts files on a
    // stick is service work, whoever sent the value: deleting one archive as much as
    // deleting all of them.
    if (!Allowed(action)) {
        return;
    }
    if (action == "DeleteBackup") {
        DeleteBackup(usb);
    } else if (action == "DeleteAllBackups") {
        DeleteAllBackups(usb);
    } else if (action == "RestoreBackup") {
        RestoreBackup(usb);
    } else if (action == "TransferBackup") {
        TransferBackup(usb);
    }
}

// Takes the right to run an operation without waiting, or tells the operator that another one is
// running. Each claim that succeeds needs exactly one Release, on failure paths too.
bool PageBackupRestore::Claim()
{
    bool expected = false;
    // The exchange tests and sets in one step, so of two threads arriving together only one gets
    // the claim. NArchiveLock is asked first, so a busy archive leaves the page's flag untouched.
    if (NArchiveLock::IsBusy() || !mOperationRunning.compare_exchange_strong(expected, true)) {
        Tell(Text("BUSY"));
        return false;
    }
    return true;
}

void PageBackupRestore::Release()
{
    {
        // Cleared under the lock WaitForIdle checks it with; otherwise a waiter could miss the
        // notification between its check and its sleep.
        const std::lock_guard<std::mutex> hold(mIdleLock);
        mOperationRunning.store(false, std::memory_order_release);
    }
    mIdle.notify_all();
}

// Claims in the caller's thread, so a refusal is known at once, and releases in the worker when
// the work is done. False means the work will not run and the operator has been told.
bool PageBackupRestore::StartOperation(std::function<void()> work)
{
    if (!Claim()) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(mThreadLock);
    // The previous operation has released its claim: its thread is about to end.
    mOperationWorker.Join();
    mOperationWorker.Start([this, work = std::move(work)] {
        try {
            // Errors of the work stop here so that Release below is still reached; without it the
            // page would stay busy.
            work();
        } catch (const std::exception& error) {
            std::printf("backup page operation failed: %s\n", error.what());
        }
        Release();
    });
    return true;
}

// Returns when no operation holds the claim and both workers have ended. That can include waiting
// for the operator's answer to a restart question.
void PageBackupRestore::WaitForIdle()
{
    {
        std::unique_lock<std::mutex> hold(mIdleLock);
        mIdle.wait(hold, [this] { return !IsOperationRunning(); });
    }
    // Not under mThreadLock: an operation started meanwhile takes it to start its
    // restart question. Each worker's join waits for whoever joins it already. The
    // operation thread has started its restart question before it ends.
    mOperationWorker.Join();
    mRestartWorker.Join();
}

NStringParam* PageBackupRestore::SerialNumber() const
{
    // Null without a machine or its parts. Otherwise the pointer leads into the machine, which has
    // to outlive the use of it.
    if (machine == nullptr || !machine->mMachineParts) {
        return nullptr;
    }
    return &machine->mMachineParts->mSerialNumber;
}

// Starts a backup into the local folder or onto the stick. The mount path is looked up here and
// handed to the worker by value, so the target stays the same even if the disks change before it
// runs.
void PageBackupRestore::CreateBackup(bool usb)
{
    std::string mount;
    if (usb) {
        mount = GetRemoveableDriveLetter();
        if (mount.empty()) {
            Tell(Text("NO_DISK"));
            return;
        }
    }
    // Only a test: when another operation runs, its progress display must not be reset below. The
    // claim is given back at once because StartOperation claims for itself.
    if (!Claim()) {
        return;
    }
    Release();
    ProgressBarText.SetValue("Progress");
    ProgressBarVisible.SetValue(true);
    ProgressBarValue.SetValue(0);
    // Raised before the thread starts. Raised afterwards, it could overwrite the false that a
    // quickly finished BackupThread had already stored.
    backupRunning.store(true, std::memory_order_release);
    if (!StartOperation([this, mount] { BackupThread(mount, &ProgressBarValue); })) {
        // Another operation may have claimed in the meantime; then no BackupThread runs that could
        // lower the flag.
        backupRunning.store(false, std::memory_order_release);
    }
}

// Runs on the operation worker with the claim held. An empty mountFolder means the local folder.
// Success and failure both end in a message, a lowered flag and a refresh of the list concerned.
void PageBackupRestore::BackupThread(std::string mountFolder, NDoubleParam* progress)
{
    std::printf("Detactched backup thread starting \n");
    try {
        NBackup backup(SerialNumber());
        // The page going, or the program's orderly stop (the cycle's exit), abandons the
        // archive: nobody is left to wait for it.
        NTracerCycle* cycle = cycleInterface != nullptr ? cycleInterface->GetCycle() : nullptr;
        const NBackup::StopWatch stop = [this, cycle] {
            // Gives true once the page is stopping or the cycle is exiting; without a cycle only
            // the page's own flag counts.
            return mStopOperation.load(std::memory_order_acquire) || (cycle != nullptr && cycle->IsExiting());
        };
        if (!mountFolder.empty()) {
            backup.Execute(0, NFolder::AddSlash(mountFolder), "", progress, stop);
        } else {
            backup.Execute(0, "./backups/", "", progress, stop);
            // Old archives are pruned only on the machine and only after the new one was written;
            // the stick keeps what it has.
            NBackup::LimitNumOfBackups();
        }
        progress->SetValue(100);
        Tell(Text("BACKUP_DONE"));
    } catch (const NUtils::NWException& error) {
        Tell(Text("BACKUP_FAILED", error.GetStringTranslatedForUI()));
    } catch (const std::exception& error) {
        Tell(Text("BACKUP_FAILED", error.what()));
    }
    backupRunning.store(false, std::memory_order_release);
    // The new archive may keep the count (old ones pruned): refresh without waiting
    // for the watcher to notice.
    if (mountFolder.empty()) {
        UpdateLocalLists();
    } else {
        UpdateUSBLists();
    }
}

// Returns the path of the selected archive, or an empty string when there is none. It is built
// from the folder and label of the last refresh, so the file itself may be gone by the time it is
// used.
std::string PageBackupRestore::ChosenArchive(bool usb)
{
    const std::lock_guard<std::recursive_mutex> hold(mPageLock);
    NUIListParam& list = usb ? RemoteBackups : LocalBackups;
    const int index = list.GetCurrentIndex();
    // The index is checked against the list first, so having no selection ends in the empty result
    // below.
    const auto item = index >= 0 && index < list.GetItemCount() ? list.GetListItem(index) : nullptr;
    // A hidden slot keeps the label of an archive that is gone.
    if (item == nullptr || !item->mVisible || item->GetLabel().empty()) {
        return std::string();
    }
    const std::string& folder = usb ? usbBackupFolder : localBackupFolder;
    return folder + "/" + item->GetLabel();
}

void PageBackupRestore::DeleteBackup(bool usb)
{
    const std::string path = ChosenArchive(usb);
    if (path.empty()) {
        return;
    }
    std::error_code ignored;
    // The list is not changed here. The watcher finds a different signature at its next pass and
    // asks for the refresh; a failed removal changes nothing and shows as the archive staying
    // listed.
    fs::remove(path, ignored);
}

void PageBackupRestore::DeleteAllBackups(bool usb)
{
    if (!Claim()) {
        return;
    }
    const std::string folder = usb ? GetRemoveableDriveLetter() : std::string("backups");
    // Only archives go, on the machine as on the stick: anything else in the folder
    // is someone's file.
    std::error_code error;
    // An empty folder name means no stick was found; the loop then does nothing and the claim is
    // released as usual.
    for (fs::directory_iterator it(folder, error), end; !folder.empty() && !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // is_regular_file follows links, so the second test is needed to leave a link to an
        // archive alone.
        if (it->is_regular_file() && !it->is_symlink() && Contains(name, "ZDR") && EndsWith(name, ".zip")) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    Release();
}

// Restores the selected archive on the worker and then asks for a restart. Archive and permission
// are settled here, in the caller, so a later change of selection or user does not affect a
// restore already requested.
void PageBackupRestore::RestoreBackup(bool usb)
{
    const std::string archive = ChosenArchive(usb);
    if (archive.empty()) {
        return;
    }
    HmiCycleInterface* cycle = cycleInterface;
    // The level of the operator who asked: only an administrator brings in other
    // access codes.
    const bool restoreCodes = NUserManagement::GetInstance()->IsLevelAllowed(NUserManagement::ADMIN);
    StartOperation([this, archive, cycle, restoreCodes] {
        // What the restore told, which a word on the restart follows.
        std::string restored = Text("RESTORED");
        try {
            NRestore restore;
            restore.SetAccessCodesRestored(restoreCodes);
            restore.RestoreBackup(0, archive, "./backups/", false, false);
            if (restore.AccessCodesKept()) {
                restored = Text("RESTORE_CODES_KEPT");
                Tell(restored);
            }
        } catch (const NUtils::NWException& error) {
            Tell(Text("RESTORE_FAILED", error.GetStringTranslatedForUI()));
            // A failed restore ends here, without a restart question.
            return;
        } catch (const std::exception& error) {
            Tell(Text("RESTORE_FAILED", error.what()));
            return;
        }
        // Taking this lock inside the operation cannot deadlock with StartOperation: the claim is
        // still held, so another start is refused before it reaches the lock and the join of this
        // thread.
        const std::lock_guard<std::mutex> hold(mThreadLock);
        mRestartWorker.Join();
        // The question waits for the operator, so it gets its own thread and the operation can
        // release its claim. The text is captured by value because the operation's variables are
        // gone by then.
        mRestartWorker.Start([cycle, restored, this] {
            const std::string told = IssueRestartCommand(cycle, mStopQuestions);
            // An empty answer means there is nothing to add, and the message already shown stays.
            if (!told.empty()) {
                Tell(restored + " " + told);
            }
        });
    });
}

// Copies the selected archive to the other side under the same file name, replacing one already
// there. It runs in the caller's thread and holds the whole archive in memory meanwhile.
void PageBackupRestore::TransferBackup(bool usb)
{
    std::string source;
    std::string destination;
    if (!usb) {
        source = ChosenArchive(false);
        if (source.empty()) {
            return;
        }
        const std::string mount = GetRemoveableDriveLetter();
        if (mount.empty()) {
            Tell(Text("NO_DISK"));
            return;
        }
        // A local "ZDR_1.zip" becomes "ZDR_1.zip" directly in the top folder of the stick, which
        // is the folder UpdateUSBLists scans.
        destination = mount + "/" + FileName(source);
    } else {
        source = ChosenArchive(true);
        if (source.empty()) {
            return;
        }
        destination = "./backups/" + FileName(source);
    }
    if (!Claim()) {
        return;
    }
    std::printf("Transferring %s to %s\n", source.c_str(), destination.c_str());
    std::string content;
    std::string error;
    // Read first: a source that cannot be read leaves the destination as it was.
    if (!ReadNoFollow(source, content)) {
        Tell(Text("TRANSFER_FAILED", source));
    } else if (!NAtomicFile::Replace(destination, content, error)) {
        Tell(Text("TRANSFER_FAILED", error));
    } else {
        Tell(Text("TRANSFER_DONE"));
    }
    Release();
}

// Copies the job files between the machine and the stick's savedJobs folder, in the caller's
// thread. The direction is the only choice; both ways share the claim and the summary.
void PageBackupRestore::CopyJobs(bool exportJobs)
{
    const std::string mount = GetRemoveableDriveLetter();
    if (mount.empty()) {
        return;
    }
    if (!Claim()) {
        return;
    }
    std::string summary;
    const std::string destination = exportJobs ? mount + "/savedJobs/" : std::string("./savedJobs/");
    try {
        if (exportJobs) {
            ExportFolder("./savedJobs/", mount + "/savedJobs/", ".job", true, summary);
        } else {
            ImportFolder(mount + "/savedJobs/", "./savedJobs/", ".job", true, summary);
        }
    } catch (...) {
        // The copy may throw, for instance on a stick pulled midway. The claim is given back
        // first, then HandleCommand shows the error.
        Release();
        throw;
    }
    Release();
    // The operator sees how many files went where; the paths go to the console.
    const size_t count = summary.find(" files to ");
    if (count != std::string::npos) {
        ProgressBarText.SetValue(summary.substr(0, count) + " files to " + destination);
    }
    std::printf("%s", summary.c_str());
}

namespace {

void AppendSummary(std::string& summary, const char* verb, const std::vector<std::string>& copied,
                   const std::string& destination)
{
    // CopyJobs searches for the words " files to ", so the wording here and there has to change
    // together.
    summary += verb + std::to_string(copied.size()) + " files to " + destination;
    for (const std::string& path : copied) {
        summary += path + "\n";
    }
}

} // namespace

void PageBackupRestore::ExportFolder(std::string source, std::string destination, std::string filter,
                                     bool recursive, std::string& summary)
{
    ProgressBarVisible.SetValue(true);
    ProgressBarValue.SetValue(0);
    // The frame selection of the filters is not offered on this page: with a filter
    // set no job is exported, as before.
    if (!MFR_Filter.GetValue().empty() || !Model_Filter.GetValue().empty() || !Eye_Filter.GetValue().empty()) {
        return;
    }
    NFolder from(source);
    const NFolder to(destination);
    // Asked for each file with its source and target path; only the target matters here, because
    // it lies on the stick. A refused file is not written.
    const auto staysOnTheStick = [&destination](const std::string&, const std::string& target) {
        return !ReachedThroughLink(destination, target);
    };
    const std::vector<std::string> copied = from.CopyToAndReturnList(
        destination, recursive, filter, [this](double share) { ProgressBarValue.SetValue(share); }, true,
        staysOnTheStick);
    AppendSummary(summary, "Exported ", copied, destination);
}

// Copies jobs from the stick to the machine, leaving out files reached through a link on the stick
// and those that would touch a protected job. The rules are applied file by file, so the rest is
// still imported.
void PageBackupRestore::ImportFolder(std::string source, std::string destination, std::string filter,
                                     bool recursive, std::string& summary)
{
    NFolder from(source);
    const NFolder to(destination);
    ProgressBarVisible.SetValue(true);
    ProgressBarValue.SetValue(0);
    const auto keepsProtected = [&source](const std::string& origin, const std::string& target) {
        // On import the stick is the source, so the origin is tested and not the target as in
        // ExportFolder.
        if (ReachedThroughLink(source, origin)) {
            return false;
        }
        // "123_p.job" is protected; "123.job" from the stick must not sit beside it either.
        std::string base = target;
        const size_t dot = base.rfind(".job");
        if (dot == std::string::npos) {
            return true;
        }
        // "./savedJobs/123.job" becomes "./savedJobs/123", from which the name of the protected
        // twin, "./savedJobs/123_p.job", can be formed.
        base = base.substr(0, dot);
        if (EndsWith(base, "_p")) {
            // A protected job may come in as long as the machine has none of that name.
            // symlink_status makes even a link that leads nowhere count as taken.
            return !fs::exists(fs::symlink_status(target));
        }
        return !fs::exists(fs::symlink_status(base + "_p.job"));
    };
    const std::vector<std::string> copied = from.CopyToAndReturnList(
        destination, recursive, filter, [this](double share) { ProgressBarValue.SetValue(share); }, true,
        keepsProtected);
    AppendSummary(summary, "Imported ", copied, destination);
}

// Posts an OK question through the shared cycle message and waits for the answer, blocking its
// thread. True means OK was pressed; no observer, giving up or any other outcome is false.
bool AskOperatorToReboot(NCycleMessage& shared, const std::function<bool()>& giveUp)
{
    // Without observers nobody would show the question, and the wait could not be answered.
    if (shared.CountObservers() == 0) {
        std::printf("No Message Observers!!!\n");
        return false;
    }
    NCycleMessage question;
    question.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    question.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    question.text.SetValue("Press OK to reboot");
    // The text is copied while the state is NEW and posted only when complete, so that an observer
    // acting on POSTED does not find half a question.
    shared.SetState(NCycleMessage::STATE_NEW);
    question.CopyTo(&shared, true);
    shared.SetState(NCycleMessage::STATE_POSTED);
    shared.mChanged = true;
    shared.NotifyObservers(nullptr);
    while (shared.GetState() == NCycleMessage::STATE_POSTED) {
        // Looked at every 20 ms, so a stopping page or a vanished display ends the wait soon
        // after.
        if (giveUp() || shared.CountObservers() == 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The message may also have left POSTED without an answer; only ANSWERED carries a response to
    // read.
    if (shared.GetState() != NCycleMessage::STATE_ANSWERED) {
        return false;
    }
    question.CopyResponseFrom(&shared);
    return question.responseId.GetValue() == NCycleMessage::RES_OK;
}

// Asks the operator and then restarts the instrument. The result is the text to show: empty when
// there is no cycle or the restart command succeeded, otherwise why the restart did not happen.
std::string IssueRestartCommand(HmiCycleInterface* cycleInterface, const std::atomic<bool>& stop)
{
    const NUtils::NWClassID& table = CycleText::ClassOf<PageBackupRestore_Language>();
    NTracerCycle* cycle = cycleInterface != nullptr ? cycleInterface->GetCycle() : nullptr;
    if (cycle == nullptr) {
        std::printf("skip issuing restart command\n");
        return {};
    }
    // The references captured here stay valid because the question is asked and answered within
    // this call.
    const bool ok = AskOperatorToReboot(cycle->GetMessage(), [&] {
        return stop.load(std::memory_order_acquire) || cycle->IsExiting();
    });
    if (!ok) {
        std::printf("skip issuing restart command\n");
        return NUtils::NWException(NUtils::NWStringID(table, "RESTART_NOT_DONE")).GetStringTranslatedForUI();
    }
    std::printf("Issue restart command\n");
    // Reboot reports a failure as text, and an empty text means it was accepted. The failure goes
    // into the %MSG% mark of RESTART_FAILED.
    const std::string failure = HmiCycleInterface::Reboot();
    if (failure.empty()) {
        return {};
    }
    return NUtils::NWException(NUtils::NWStringID(table, "RESTART_FAILED"), NUtils::NWStringVar("MSG", failure))
        .GetStringTranslatedForUI();
}
