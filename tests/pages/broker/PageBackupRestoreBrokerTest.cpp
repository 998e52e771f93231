// The backup and restore page as the UX server receives it: its tree and bindings,
// the stick followed by the watcher, and the operator's presses coming in as value
// changes, with a folder of the sandbox standing in for the stick.
#include "pages/PageBackupRestore.h"
#include "tests/pages/broker/ServicePagesOnBroker.h"

#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NBackup.h"
#include "tests/cycle/CycleTestSupport.h"
#include "utils/NDiskUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// All the page's buttons write to this one URI; the value tells which was pressed.
const std::string COMMAND_URI = "amqp://pagebackuprestore_Command_Value";
const std::string HAVE_URI = "amqp://pagebackuprestore_EnableNonLocal_HaveRemoveableDrive_Value";
const std::string HAVE_NOT_URI = "amqp://pagebackuprestore_DisableNonLocal_DoesntHaveRemoveableDrive_Value";
const std::string PROGRESS_TEXT_URI = "amqp://page_backuprestore__ProgressBarText_Value";
const std::string PROGRESS_VALUE_URI = "amqp://page_backuprestore__ProgressBarValue_Value";
const std::string PROGRESS_VISIBLE_URI = "amqp://page_backuprestore__ProgressBarVisible_Value";
// Start of the URIs of one list. With "Value" added it is the selection, with "Item_0_Label" the
// label of the first slot.
const std::string LOCAL_LIST = "amqp://pagebackuprestore_local__LocalBackups_";
const std::string USB_LIST = "amqp://pagebackuprestore_usb__RemoteBackups_";
// The prefixes come from the page's own constants, so the press values here follow the page.
const std::string LOCAL = PageBackupRestore::LOCAL_PREFIX;
const std::string USB = PageBackupRestore::USB_PREFIX;
const std::string JOBS = PageBackupRestore::JOBS_PREFIX;
const std::string NOT_ALLOWED = "This needs the service user level.";

// Slots count from 0 for both lists, although the selection ids of the USB list start at 1.
std::string ItemLabel(const std::string& list, int n) { return list + "Item_" + std::to_string(n) + "_Label"; }
std::string ItemVisible(const std::string& list, int n) { return list + "Item_" + std::to_string(n) + "_Visible"; }

// Creates or replaces a file and dates it secondsAgo back. The lists show the newest first, so the
// larger number lands further down.
void Write(const std::string& path, const std::string& content, int secondsAgo = 0)
{
    // A bare file name has no parent folder to create.
    if (!fs::path(path).parent_path().empty()) {
        fs::create_directories(fs::path(path).parent_path());
    }
    // The temporary stream closes at the end of this statement. The time is set after that, since
    // a later write would overwrite it.
    std::ofstream(path, std::ios::binary) << content;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// A missing file reads as an empty string, so comparing with real content also proves that the
// file exists.
std::string Read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Names are relative to the folder with forward slashes, such as "sub/ZDR_d.zip". Folders
// themselves are left out, so an empty one does not show.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            names.insert(fs::relative(entry.path(), folder).generic_string());
        }
    }
    return names;
}

// The page on the broker with the stick as the sandbox's "media/stick", found
// through the disk listing. The watcher's passes follow the rig's manual clock: one
// period moved by hand is one pass. The period is an hour unless a test follows the
// watcher, so that the presses' small steps of the clock never make a pass.
class PageBackupRestoreOnBroker : public ServicePagesBroker::ServicePagesOnBroker {
protected:
    static constexpr int HOUR_MS = 3600 * 1000;

    PageBackupRestoreOnBroker()
    {
        fs::create_directories("backups");
        // A prepared answer for the reboot command, which the restore test later counts in the
        // runner's calls.
        rig.mRunner->SetOutput({"sudo", "/usr/bin/systemctl", "reboot"}, "");
        Unplug();
        // The disk listing names the mount point /media/stick. With the current folder as mount
        // root this becomes the sandbox's media/stick, the same path that Stick returns.
        NDiskUtils::SetMountRoot(fs::current_path().string());
    }
    ~PageBackupRestoreOnBroker() override
    {
        // No input runs in the page any more when it goes.
        StopInput();
        page.reset();
    }

    // Files written before this call show up in the record itself; files written later reach the
    // test only as values sent after a refresh. The page exists before the link is connected, as
    // at start-up.
    void Build(HmiCycleInterface* cycle = nullptr, int periodMs = HOUR_MS)
    {
        mPeriodMs = periodMs;
        page = std::make_unique<PageBackupRestore>(nullptr, cycle, std::chrono::milliseconds(periodMs));
        Connect();
        // A snapshot as the UX server decoded it. Later changes do not alter it; they are read
        // with Last or ValuesOn.
        record = Published(*page);
    }
    void Plug()
    {
        // The folder is made here but never removed by Unplug, so the stick's files survive being
        // pulled and plugged again.
        fs::create_directories(Stick());
        rig.mRunner->SetOutput({"lsblk"}, "`-sda1 8:1 1 15G 0 part /media/stick\n");
    }
    // Lists the disk without a mounted partition. Only the listing changes; the page learns of it
    // when it next looks up the drive.
    void Unplug() { rig.mRunner->SetOutput({"lsblk"}, "sda 8:0 1 15G 0 disk \n"); }
    std::string Stick() const { return (fs::current_path() / "media/stick").string(); }
    // Moves exactly the period given to Build, so that one call makes one pass.
    void WatcherPass() { rig.mClock->AdvanceMs(mPeriodMs); }

    // Tells a URI that was never sent, "(none)", from one whose last value was the empty string.
    std::string Last(const std::string& uri)
    {
        const std::vector<std::string> values = ValuesOn(uri);
        return values.empty() ? std::string("(none)") : values.back();
    }
    bool LastIs(const std::string& uri, const std::string& value)
    {
        // Values arrive on other threads, so the last one is polled until it matches or the wait
        // runs out.
        return HmiTest::WaitUntil([&] { return Last(uri) == value; });
    }
    // A value the UX server sends on a URI that already took input waits out the
    // input broker's hold-back; the clock moves by less than a watcher period.
    void Select(const std::string& list, int id)
    {
        rig.mClock->AdvanceMs(300);
        // Takes the selection id, not the slot: id 0 is the first local archive, while the first
        // on the stick is id 1.
        Send(list + "Value", std::to_string(id));
    }
    // A press of a page button; returns once the page has reset its command.
    void Press(const std::string& value)
    {
        rig.mClock->AdvanceMs(300);
        // Resets are counted, not just looked for, because earlier presses have left empty strings
        // on the same URI.
        const auto resets = [&] {
            const std::vector<std::string> values = ValuesOn(COMMAND_URI);
            return std::count(values.begin(), values.end(), std::string());
        };
        // Must be read before the send; a quick page could otherwise reset before the count and
        // the wait would never end well.
        const auto before = resets();
        Send(COMMAND_URI, value);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return resets() > before; })) << value;
    }
    // A press whose work goes on after the command was reset ends with this text.
    bool Told(const std::string& text) { return LastIs(PROGRESS_TEXT_URI, text); }
    bool ToldStartingWith(const std::string& start)
    {
        // A prefix test, for texts with a varying end such as "Transfer failed: " followed by the
        // reason.
        return HmiTest::WaitUntil([&] { return Last(PROGRESS_TEXT_URI).rfind(start, 0) == 0; });
    }

    std::unique_ptr<PageBackupRestore> page;
    UxPage record;

private:
    // Remembered for WatcherPass, which has to move the clock by the same period the page was
    // built with.
    int mPeriodMs = HOUR_MS;
};

// Every index is checked by at, so a missing item, tab or group throws and fails the test instead
// of reading past the end. The reference lives as long as the page passed in.
const UxWidgetGroup& GroupOf(const UxPage& page, size_t item, size_t tab, size_t group)
{
    return page.pageDataTree.listItems.at(item).tabs.at(tab).groups.at(group);
}

TEST_F(PageBackupRestoreOnBroker, TheRecordHoldsTheTreeWithEveryBindingAndTheButtonsPressValues)
{
    Build();
    EXPECT_EQ(record.id, "backup");
    ASSERT_TRUE(record.__isset.pageDataTree);
    const UxPageDataTree& tree = record.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value, "1");
    EXPECT_EQ(tree.selectedItemUid.value_URI, "amqp://pagebackuprestore_selectedItemUid");
    ASSERT_EQ(tree.listItems.size(), 2u);

    // Expected items in order; the number of tabs is checked against the length of the last
    // column.
    const struct {
        const char* uid;
        const char* label;
        const char* tabUri;
        std::vector<std::string> tabs;
    } items[] = {{"1", "Backup", "amqp://pagebackuprestore_backups_selectedTabUid", {"Local", "USB"}},
                 {"2", "Frames", "amqp://pagebackuprestore_frames_selectedTabUid", {"Frames"}}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(items[i].label);
        const UxDataTreeListItem& item = tree.listItems[i];
        EXPECT_EQ(item.itemUid, items[i].uid);
        // Uids are text and indexes are numbers, but both count from 1: the first item has uid "1"
        // and index 1.
        EXPECT_EQ(item.itemIndex, static_cast<int16_t>(i + 1));
        EXPECT_EQ(item.itemLabel.value, items[i].label);
        EXPECT_EQ(item.selectedTabUid.value_URI, items[i].tabUri);
        ASSERT_EQ(item.tabs.size(), items[i].tabs.size());
        for (size_t t = 0; t < item.tabs.size(); ++t) {
            EXPECT_EQ(item.tabs[t].tabUid, std::to_string(t + 1));
            EXPECT_EQ(item.tabs[t].tabLabel.value, items[i].tabs[t]);
        }
    }

    // The groups: uid, column, and the flag bound to a drive flag where there is one.
    const struct {
        // The position in the tree, then what is expected there. An empty URI means the flag is
        // not bound to anything.
        size_t item, tab, group;
        const char* uid;
        widgetGroupUseCol::type column;
        const char* label;
        std::string visibleUri;
        std::string enabledUri;
    } groups[] = {
        {0, 0, 0, "local", widgetGroupUseCol::FIRST_COL, "Local", "", ""},
        {0, 0, 1, "local2", widgetGroupUseCol::SECOND_COL, "Local", "", ""},
        {0, 1, 0, "usb", widgetGroupUseCol::FIRST_COL, "USB", HAVE_URI, ""},
        {0, 1, 1, "usb2", widgetGroupUseCol::SECOND_COL, "USB", "", ""},
        {1, 0, 0, "Frames", widgetGroupUseCol::FIRST_COL, "Frames", "", HAVE_URI},
    };
    for (const auto& expected : groups) {
        SCOPED_TRACE(expected.uid);
        const UxWidgetGroup& group = GroupOf(record, expected.item, expected.tab, expected.group);
        EXPECT_EQ(group.groupUid, expected.uid);
        EXPECT_EQ(group.col, expected.column);
        EXPECT_EQ(group.groupLabel.value, expected.label);
        // The record carries true for all five groups, also for those bound to the drive flag,
        // although no stick is plugged in.
        EXPECT_TRUE(group.groupVisible.value && group.groupEnabled.value);
        EXPECT_EQ(group.groupVisible.value_URI, expected.visibleUri);
        EXPECT_EQ(group.groupEnabled.value_URI, expected.enabledUri);
    }

    // Each list group: the 40-slot selection, the shared progress bar, the newest name.
    const struct {
        // The ids differ between the lists: local slots have 0 to 39, USB slots 1 to 40. The URIs
        // of both use slot numbers from 0.
        size_t tab;
        std::string list;
        int firstId;
        std::string name;
    } lists[] = {{0, LOCAL_LIST, 0, "amqp://pagebackuprestore_local__LastBackupName_Value"},
                 {1, USB_LIST, 1, "amqp://pagebackuprestore_usb__LastRemoteBackupName_Value"}};
    for (const auto& expected : lists) {
        SCOPED_TRACE(expected.list);
        const std::vector<UxWidget>& widgets = GroupOf(record, 0, expected.tab, 0).widgets;
        ASSERT_EQ(widgets.size(), 3u);
        ASSERT_TRUE(widgets[0].__isset.selectionWidget);
        const UxDataSelection& selection = widgets[0].selectionWidget;
        EXPECT_EQ(selection.currentUID.value_URI, expected.list + "Value");
        // All slots are in the record from the start, filled or not, because a later refresh only
        // changes values on their URIs.
        ASSERT_EQ(selection.items.size(), 40u);
        for (int k = 0; k < 40; ++k) {
            EXPECT_EQ(selection.items[k].uID.value, expected.firstId + k);
            EXPECT_EQ(selection.items[k].label.value_URI, ItemLabel(expected.list, k));
            EXPECT_EQ(selection.items[k].visible.value_URI, ItemVisible(expected.list, k));
        }
        ASSERT_TRUE(widgets[1].__isset.progressBarWidget);
        const UxProgressBar& bar = widgets[1].progressBarWidget;
        EXPECT_EQ(bar.label.value, "Progress");
        // The same three progress URIs are expected in both lists, so one running job moves every
        // bar.
        EXPECT_EQ(bar.label.value_URI, PROGRESS_TEXT_URI);
        EXPECT_FALSE(bar.visible.value);
        EXPECT_EQ(bar.visible.value_URI, PROGRESS_VISIBLE_URI);
        EXPECT_EQ(bar.currentValue.value, 0.0);
        EXPECT_EQ(bar.currentValue.value_URI, PROGRESS_VALUE_URI);
        ASSERT_TRUE(widgets[2].__isset.stringWidget);
        EXPECT_EQ(widgets[2].stringWidget.label.value, "Latest Backup");
        EXPECT_TRUE(widgets[2].stringWidget.readonly.value);
        EXPECT_EQ(widgets[2].stringWidget.currentValue.value_URI, expected.name);
        for (size_t w = 0; w < widgets.size(); ++w) {
            EXPECT_EQ(widgets[w].index, static_cast<int16_t>(w + 1));
        }
    }

    // The buttons, started without a stick at the Base level: what needs one is
    // disabled through the negated drive flag, and a service action, which needs the
    // service level, by its own binding.
    const std::set<std::string> service = {"DeleteBackup", "RestoreBackup", "DeleteAllBackups", "TransferBackup",
                                           "Import"};
    // The buttons of each group in display order. needStick names those that cannot work without
    // the drive, which for the USB group is all of them.
    const struct {
        size_t item, tab, group;
        std::string prefix;
        std::vector<std::pair<std::string, std::string>> buttons; // key, label
        std::set<std::string> needStick;
    } buttonGroups[] = {
        {0, 0, 1, LOCAL,
         {{"CreateBackup", "Create Backup"}, {"DeleteBackup", "Delete Backup"}, {"RestoreBackup", "Restore Backup"},
          {"DeleteAllBackups", "Delete All Backups"}, {"TransferBackup", "Transfer Backup"}},
         {"TransferBackup"}},
        {0, 1, 1, USB,
         {{"CreateBackup", "Create Backup"}, {"DeleteBackup", "Delete Backup"}, {"RestoreBackup", "Restore Backup"},
          {"DeleteAllBackups", "Delete All Backups"}, {"TransferBackup", "Transfer Backup"}},
         {"CreateBackup", "DeleteBackup", "RestoreBackup", "DeleteAllBackups", "TransferBackup"}},
        {1, 0, 0, JOBS, {{"Export", "Export"}, {"Import", "Import"}}, {"Export", "Import"}},
    };
    for (const auto& expected : buttonGroups) {
        const std::vector<UxWidget>& widgets = GroupOf(record, expected.item, expected.tab, expected.group).widgets;
        // At least as many, not exactly: the frames group has a progress bar after its buttons.
        ASSERT_GE(widgets.size(), expected.buttons.size());
        for (size_t b = 0; b < expected.buttons.size(); ++b) {
            SCOPED_TRACE(expected.prefix + expected.buttons[b].first);
            ASSERT_TRUE(widgets[b].__isset.actionWidget);
            const UxCommand& button = widgets[b].actionWidget;
            EXPECT_EQ(widgets[b].index, static_cast<int16_t>(b + 1));
            EXPECT_EQ(button.commandType, UxCommandType::SET_VALUE);
            EXPECT_EQ(button.value_URI, COMMAND_URI);
            EXPECT_EQ(button.valueData.value, expected.prefix + expected.buttons[b].first);
            EXPECT_EQ(button.label.value, expected.buttons[b].second);
            const bool needsStick = expected.needStick.count(expected.buttons[b].first) == 1;
            const bool serviceAction = service.count(expected.buttons[b].first) == 1;
            // The page was built without a stick and without a login, so either need alone
            // disables the button.
            EXPECT_EQ(button.disable.value, needsStick || serviceAction);
            // A service action keeps its own binding even when it also needs the stick. So USB
            // TransferBackup has its own "_Disable" URI, USB CreateBackup follows the drive flag,
            // and local CreateBackup has no binding.
            EXPECT_EQ(button.disable.value_URI, serviceAction ? expected.prefix + expected.buttons[b].first + "_Disable"
                                                : needsStick  ? HAVE_NOT_URI
                                                              : "");
        }
    }
    // The frames group ends with the same progress bar.
    const std::vector<UxWidget>& frames = GroupOf(record, 1, 0, 0).widgets;
    // Two buttons and the bar.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].progressBarWidget.currentValue.value_URI, PROGRESS_VALUE_URI);
}

TEST_F(PageBackupRestoreOnBroker, OnePassAfterPluggingFlipsTheFlagsAndFillsTheListPullingKeepsIt)
{
    // A short period, since this test follows the watcher; each pass moves the clock by 1000 ms.
    Build(nullptr, 1000);
    // Ten seconds older than the next file, so it must come second. notes.zip lacks the archive
    // name and must not be listed at all.
    Write(Stick() + "/ZDR_1_2024-1-1_1-1-1.zip", "a", 20);
    Write(Stick() + "/ZDR_1_2024-1-2_1-1-1.zip", "b", 10);
    Write(Stick() + "/notes.zip", "not an archive");
    Plug();
    // The files and the listing are complete before the pass, so a single pass has to show
    // everything.
    WatcherPass();
    EXPECT_TRUE(LastIs(HAVE_URI, "true"));
    EXPECT_TRUE(LastIs(HAVE_NOT_URI, "false"));
    EXPECT_TRUE(LastIs(ItemLabel(USB_LIST, 0), "ZDR_1_2024-1-2_1-1-1.zip"));
    EXPECT_TRUE(LastIs(ItemLabel(USB_LIST, 1), "ZDR_1_2024-1-1_1-1-1.zip"));
    EXPECT_TRUE(LastIs("amqp://pagebackuprestore_usb__LastRemoteBackupName_Value", "ZDR_1_2024-1-2_1-1-1.zip"));
    // Two archives fill slots 0 and 1, so slot 2 is the first that has to be hidden.
    EXPECT_TRUE(LastIs(ItemVisible(USB_LIST, 2), "false"));

    Unplug();
    WatcherPass();
    EXPECT_TRUE(LastIs(HAVE_URI, "false"));
    EXPECT_TRUE(LastIs(HAVE_NOT_URI, "true"));
    // What follows checks that something was not sent. That only means something after the flags
    // above have shown that the second pass went through.
    StopInput();
    // The entries stay as they were: none was hidden or relabelled.
    EXPECT_TRUE(ValuesOn(ItemVisible(USB_LIST, 0)).empty());
    // The whole history of the label, so a value that was cleared and restored in between would
    // fail as well.
    EXPECT_EQ(ValuesOn(ItemLabel(USB_LIST, 0)), std::vector<std::string>{"ZDR_1_2024-1-2_1-1-1.zip"});
}

TEST_F(PageBackupRestoreOnBroker, ABackupMakesAnArchiveTheListShowsItAndTheProgressReaches100)
{
    // Gives the backup something to pack.
    Write("setup/machine.xml", "<root/>");
    Build();
    Press(LOCAL + "CreateBackup");
    EXPECT_TRUE(Told("Backup complete"));
    // The number is sent as text with six decimals, so 100 has to be compared in this form.
    EXPECT_TRUE(LastIs(PROGRESS_VALUE_URI, "100.000000"));
    EXPECT_TRUE(LastIs(PROGRESS_VISIBLE_URI, "true"));
    // The list is refreshed separately from the progress, so a finished bar does not mean that the
    // label has been sent.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return !ValuesOn(ItemLabel(LOCAL_LIST, 0)).empty(); }));
    const std::string name = Last(ItemLabel(LOCAL_LIST, 0));
    // The page makes up the rest of the name, so only its start and end are checked, and then the
    // file by that name.
    EXPECT_EQ(name.rfind("ZDR_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".zip");
    EXPECT_TRUE(fs::exists("backups/" + name));
    EXPECT_TRUE(LastIs("amqp://pagebackuprestore_local__LastBackupName_Value", name));
}

TEST_F(PageBackupRestoreOnBroker, OfFortyFiveArchivesTheFortyNewestShowNewestFirst)
{
    for (int k = 0; k < 45; ++k) {
        // File k is 100 - k seconds old: number 0 is the oldest with 100 seconds, number 44 the
        // newest with 56.
        Write("backups/ZDR_0_2024-1-1_0-0-" + std::to_string(k) + ".zip", "x", 100 - k);
    }
    Build();
    const UxDataSelection& list = GroupOf(record, 0, 0, 0).widgets[0].selectionWidget;
    ASSERT_EQ(list.items.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        // Slot 0 shows number 44 and slot 39 number 5. Numbers 0 to 4 are the oldest and find no
        // slot.
        EXPECT_EQ(list.items[k].label.value, "ZDR_0_2024-1-1_0-0-" + std::to_string(44 - k) + ".zip");
        EXPECT_TRUE(list.items[k].visible.value);
    }
    EXPECT_EQ(GroupOf(record, 0, 0, 0).widgets[2].stringWidget.currentValue.value, "ZDR_0_2024-1-1_0-0-44.zip");
}

TEST_F(PageBackupRestoreOnBroker, DeleteAndDeleteAllRemoveArchivesOnly)
{
    Write("backups/ZDR_a.zip", "a", 30);
    Write("backups/ZDR_b.zip", "b", 20);
    Write("backups/readme.txt", "keep");
    Write(Stick() + "/ZDR_c.zip", "c", 30);
    Write(Stick() + "/ZDR_e.zip", "e", 20);
    // Neither the prefix nor the ending alone makes an archive: ZDR_list.txt and notes.zip must
    // both survive, and so must the archive in the subfolder.
    Write(Stick() + "/ZDR_list.txt", "keep");
    Write(Stick() + "/notes.zip", "keep");
    Write(Stick() + "/sub/ZDR_d.zip", "keep");
    Plug();
    Build();
    // Deleting is a service action, so without this login every press below would be refused.
    rig.Login(NUserManagement::TECH);

    // Newest first, local id 0 is ZDR_b.zip and leaves ZDR_a.zip; on the stick id 1 is ZDR_e.zip
    // and id 2 ZDR_c.zip, so id 2 leaves ZDR_e.zip. Each row builds on what the rows before it
    // left.
    const struct {
        std::string list; // the slot chosen first, when any
        int id;
        std::string command;
        std::set<std::string> local;
        std::set<std::string> stick;
    } steps[] = {
        {LOCAL_LIST, 0, LOCAL + "DeleteBackup", {"ZDR_a.zip", "readme.txt"}, {}},
        {USB_LIST, 2, USB + "DeleteBackup", {"ZDR_a.zip", "readme.txt"}, {"ZDR_e.zip", "ZDR_list.txt", "notes.zip"}},
        {"", 0, LOCAL + "DeleteAllBackups", {"readme.txt"}, {"ZDR_e.zip", "ZDR_list.txt", "notes.zip"}},
        {"", 0, USB + "DeleteAllBackups", {"readme.txt"}, {"ZDR_list.txt", "notes.zip"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        // Deleting all needs no selection, so those rows have no list.
        if (!step.list.empty()) {
            Select(step.list, step.id);
        }
        Press(step.command);
        // Checked without waiting: the files have to be gone by the time the command is reset.
        EXPECT_EQ(FilesIn("backups"), step.local);
        // An empty set means the stick is not checked in that step, not that it should be empty.
        if (!step.stick.empty()) {
            std::set<std::string> stick = step.stick;
            stick.insert("sub/ZDR_d.zip");
            EXPECT_EQ(FilesIn(Stick()), stick);
        }
    }
    // The next pass shows what is left: the lists empty, their slots hidden.
    WatcherPass();
    EXPECT_TRUE(LastIs(ItemVisible(LOCAL_LIST, 0), "false"));
    EXPECT_TRUE(LastIs(ItemVisible(USB_LIST, 0), "false"));
}

TEST_F(PageBackupRestoreOnBroker, TransferCopiesBothWaysAndAMissingSourceLeavesTheDestination)
{
    Write("backups/ZDR_local.zip", "local archive");
    Write(Stick() + "/ZDR_stick.zip", "stick archive");
    Plug();
    Build();
    rig.Login(NUserManagement::TECH);

    // No pass runs in between: the lists keep what they showed when built.
    const struct {
        std::string list;
        int id;
        std::string command;
        std::string removeFirst; // the source gone after the list was built
        std::string destination;
        std::string content;
        std::string told;
    } steps[] = {
        {USB_LIST, 1, USB + "TransferBackup", "", "backups/ZDR_stick.zip", "stick archive", "Backup transferred"},
        {LOCAL_LIST, 0, LOCAL + "TransferBackup", "", Stick() + "/ZDR_local.zip", "local archive",
         "Backup transferred"},
        {USB_LIST, 1, USB + "TransferBackup", Stick() + "/ZDR_stick.zip", "backups/ZDR_stick.zip", "stick archive",
         "Transfer failed: "},
        {LOCAL_LIST, 0, LOCAL + "TransferBackup", "backups/ZDR_local.zip", Stick() + "/ZDR_local.zip",
         "local archive", "Transfer failed: "},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command + " " + step.removeFirst);
        // Removed behind the page's back; the list still shows the archive, so it can be selected.
        if (!step.removeFirst.empty()) {
            fs::remove(step.removeFirst);
        }
        Select(step.list, step.id);
        Press(step.command);
        // A success text is complete, while a failure goes on with a reason, so only the start is
        // compared.
        EXPECT_TRUE(ToldStartingWith(step.told)) << Last(PROGRESS_TEXT_URI);
        EXPECT_EQ(Read(step.destination), step.content);
    }
    // Nothing half-written is left beside the copies.
    EXPECT_EQ(FilesIn("backups"), std::set<std::string>{"ZDR_stick.zip"});
    EXPECT_EQ(FilesIn(Stick()), std::set<std::string>{"ZDR_local.zip"});
}

TEST_F(PageBackupRestoreOnBroker, WhatReplacesOrRemovesArchivesIsRefusedBelowTheServiceLevel)
{
    Write("backups/ZDR_local.zip", "local archive");
    Write(Stick() + "/ZDR_stick.zip", "stick archive");
    Plug();
    Build();
    // Something for Import to bring in, so that its refusal is visible in the missing local file
    // at the end.
    Write(Stick() + "/savedJobs/9.job", "from the stick");
    // No login takes place in this test, so each of these meets the start level.
    const std::string commands[] = {LOCAL + "RestoreBackup",    USB + "RestoreBackup",    LOCAL + "DeleteAllBackups",
                                    USB + "DeleteAllBackups",   LOCAL + "TransferBackup", USB + "TransferBackup",
                                    LOCAL + "DeleteBackup",     USB + "DeleteBackup",     JOBS + "Import"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The button shows disabled below the level, and the input path refuses a press
        // that comes anyway before the page sees it.
        const std::string shown = Last(PROGRESS_TEXT_URI);
        Press(command);
        // The log names the button without the common start of its press value, which is cut off
        // here.
        EXPECT_TRUE(HmiTest::LogHas("Input for " + COMMAND_URI + " refused: the button " +
                                    command.substr(std::string("amqp://pagebackuprestore_").size()) + " refuses"));
        EXPECT_EQ(Last(PROGRESS_TEXT_URI), shown) << "the page told nothing of a press it never saw";
        // What writes the command otherwise is refused by the page, and told.
        page->Command.SetValue(command);
        // The page checks the level itself as well, so a command that does not come through the
        // input path is still stopped.
        EXPECT_TRUE(Told(NOT_ALLOWED));
        // Said once per refusal; the next refusal must say it again.
        page->ProgressBarText.SetValue("Progress");
        ASSERT_TRUE(Told("Progress"));
    }
    // After nine presses and nine direct commands both sides must hold exactly what they started
    // with.
    EXPECT_EQ(FilesIn("backups"), std::set<std::string>{"ZDR_local.zip"});
    EXPECT_EQ(FilesIn(Stick()), (std::set<std::string>{"ZDR_stick.zip", "savedJobs/9.job"}));
    EXPECT_FALSE(fs::exists("savedJobs/9.job"));
}

TEST_F(PageBackupRestoreOnBroker, ARestoreAsksToRebootAndOnlyOkSyncsAndRebootsAFailedOneAsksNothing)
{
    Write("setup/machine.xml", "<root/>");
    {
        // A real archive made without the page, so the restore has something valid to unpack. The
        // pause is set to zero to save the test the wait.
        NBackup backup(nullptr);
        backup.mPauseAfterClose = std::chrono::milliseconds(0);
        backup.Execute(0, "./backups/", "", nullptr);
    }
    // Ten minutes old, which puts it behind the archive just made.
    Write("backups/ZDR_bad.zip", "this is no zip archive", 600);
    CycleTest::CycleRig cycle;
    cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
    HmiCycleInterface hmi(cycle.mCycle.get());
    Build(&hmi);
    rig.Login(NUserManagement::TECH);
    // The same words as the answer prepared in the constructor; calls are counted by the full
    // command.
    const std::vector<std::string> reboot = {"sudo", "/usr/bin/systemctl", "reboot"};

    // Newest first: slot 0 the good archive, slot 1 the broken one.
    const struct {
        // Questions and reboots are running totals. The broken archive gives 0 and 0, Cancel makes
        // it 1 and 0, and OK makes it 2 and 1.
        int slot;
        int answer;
        size_t questions;
        int reboots;
        std::string told;
    } steps[] = {
        {1, NCycleMessage::RES_NONE, 0, 0, "Restore failed: "},
        {0, NCycleMessage::RES_CANCEL, 1, 0, ""},
        {0, NCycleMessage::RES_OK, 2, 1, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.slot);
        // The answer has to be ready before the press, as the question may come before Press
        // returns.
        if (step.answer != NCycleMessage::RES_NONE) {
            cycle.mOperator->Script({step.answer, "", false});
        }
        Select(LOCAL_LIST, step.slot);
        Press(LOCAL + "RestoreBackup");
        if (!step.told.empty()) {
            EXPECT_TRUE(ToldStartingWith(step.told)) << Last(PROGRESS_TEXT_URI);
        }
        // A restore goes on after its command was reset, so the counts are final only when the
        // page is idle.
        page->WaitForIdle();
        EXPECT_EQ(cycle.mOperator->Questions().size(), step.questions);
        EXPECT_EQ(rig.mRunner->CountCalls(reboot), step.reboots);
    }
    EXPECT_EQ(cycle.mOperator->Questions().back(), "Press OK to reboot");
    // The disks are synced before the reboot; the watcher's listings may fall between.
    const auto calls = rig.mRunner->GetCalls();
    // From the reboot call the search runs backwards, and the reverse iterator starts at the call
    // just before it. With the calls sync, lsblk, reboot it skips lsblk and stops at sync.
    const auto rebootCall = std::find(calls.begin(), calls.end(), reboot);
    const auto before = std::find_if(std::make_reverse_iterator(rebootCall), calls.rend(),
                                     [](const std::vector<std::string>& call) { return call.front() != "lsblk"; });
    ASSERT_NE(before, calls.rend());
    EXPECT_EQ(*before, std::vector<std::string>{"/usr/bin/sync"});
    // The cycle and its interface are locals here and go before the fixture, so the page that
    // points to the interface must go first.
    StopInput();
    page.reset();
}

TEST_F(PageBackupRestoreOnBroker, ExportAndImportOfSavedJobsTellHowManyWentWhere)
{
    Write("savedJobs/1.job", "one");
    // The ending counts in capitals too, and the subfolder is kept on the stick.
    Write("savedJobs/sub/2.JOB", "two");
    Write("savedJobs/notes.txt", "no");
    Write("savedJobs/7_p.job", "protected");
    Plug();
    Build();

    // Export only needs the stick, so it works before the login; Import below does not.
    Press(JOBS + "Export");
    EXPECT_TRUE(Told("Exported 3 files to " + Stick() + "/savedJobs/"));
    EXPECT_EQ(FilesIn(Stick() + "/savedJobs"), (std::set<std::string>{"1.job", "7_p.job", "sub/2.JOB"}));

    // The same name as the protected job with other content, which would show if it were replaced.
    // 7.job tests the same number without the mark.
    Write(Stick() + "/savedJobs/7_p.job", "from the stick");
    Write(Stick() + "/savedJobs/7.job", "from the stick");
    Write(Stick() + "/savedJobs/9.job", "new");
    // Deleted locally so that Import has to bring it back from the copy exported above.
    fs::remove("savedJobs/1.job");
    rig.Login(NUserManagement::TECH);
    // The stick now holds five job files: 1, sub/2, 7_p, 7 and 9. Both files for job 7 are held
    // back, which leaves three.
    Press(JOBS + "Import");
    // 1, 2 and 9 come in; the protected job 7 is neither replaced nor shadowed.
    EXPECT_TRUE(Told("Imported 3 files to ./savedJobs/"));
    EXPECT_EQ(Read("savedJobs/7_p.job"), "protected");
    EXPECT_FALSE(fs::exists("savedJobs/7.job"));
    EXPECT_EQ(Read("savedJobs/9.job"), "new");
    EXPECT_EQ(Read("savedJobs/1.job"), "one");
}

// The stick comes and goes and the watcher passes while the operator's presses
// arrive: the refreshes, the drive lookups and the commands meet on the page.
TEST_F(PageBackupRestoreOnBroker, WatcherPassesAndPressesTogether)
{
    Write("setup/machine.xml", "<root/>");
    Write("backups/ZDR_local.zip", "local archive");
    Write(Stick() + "/ZDR_stick.zip", "stick archive");
    Write("savedJobs/1.job", "one");
    Plug();
    // With this short period the clock steps of the presses can complete a pass as well, not only
    // the thread's.
    Build(nullptr, 1000);
    rig.Login(NUserManagement::TECH);
    std::atomic<bool> done{false};
    std::thread stick([&] {
        // Even rounds pull the stick and odd ones plug it in, each followed by a pass, so the
        // drive changes about every 5 ms of real time.
        for (int k = 0; !done.load(); ++k) {
            if (k % 2 == 0) {
                Unplug();
            } else {
                Plug();
            }
            WatcherPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Copies, exports, imports and backups, but nothing that deletes; the files checked at the end
    // therefore have to survive whatever the order.
    const std::string presses[] = {USB + "TransferBackup", JOBS + "Export", LOCAL + "TransferBackup",
                                   LOCAL + "CreateBackup", JOBS + "Import", USB + "CreateBackup"};
    for (int round = 0; round < 3; ++round) {
        for (const std::string& press : presses) {
            // Rounds 0 and 2 choose the first archive on the stick, id 1, and round 1 the first
            // local one, id 0.
            Select(round % 2 == 0 ? USB_LIST : LOCAL_LIST, round % 2 == 0 ? 1 : 0);
            // Work may fail while the stick is out, but the command has to be reset each time. A
            // failed wait only leaves Press, so the thread is still joined.
            Press(press);
        }
    }
    done.store(true);
    // From here on the test alone moves the clock and the stick.
    stick.join();
    page->WaitForIdle();
    // The thread may have stopped with the stick in or out, so a known state is set before the
    // last pass.
    Plug();
    WatcherPass();
    EXPECT_TRUE(LastIs(HAVE_URI, "true"));
    EXPECT_TRUE(fs::exists(Stick() + "/ZDR_stick.zip"));
    // Import may have written this file while Export was reading it in other rounds; it must come
    // out whole.
    EXPECT_EQ(Read("savedJobs/1.job"), "one");
}

} // namespace
