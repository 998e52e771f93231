/*
 * Checks the cycle preferences page: the tree it builds from the preference groups, the commands
 * on saved job files, and the connecting and disconnecting of ports. The fixture prepares the
 * groups, the cycle and the interface; a test then lays out files or registers groups before it
 * calls Build. Press sets the page's command parameter directly, and the command has run when it
 * returns, so results are checked at once; input through the rig and logins have to be waited for.
 * The job tests work on real files in savedJobs, which the job storage takes in on Refresh. Port
 * actions end in RecordingLinks, which notes them instead of opening a link.
 */
#include "cycle/CONNECT_TO_HOST.h"
#include "cycle/NCycleCommand.h"
#include "dcs/NDcsConnectionToHost.h"
#include "dcs/NDcsEnvironment.h"
#include "dcs/NDcsOptions.h"
#include "cycle/NCycleMessage.h"
#include "hmi/HmiCycleInterface.h"
#include "machine/NCommPreferences.h"
#include "machine/NJobStoragePreferences.h"
#include "machine/NUserManagement.h"
#include "pages/PageCyclePreferences.h"
#include "pages/PageHostLinks.h"
#include "params/NParamGroup.h"
#include "params/NSetupSystem.h"
#include "params/NUIIntParam.h"
#include "tests/cycle/CycleTestSupport.h"
#include "tests/hmi/HmiTestSupport.h"
#include "tests/support/FileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string COMMAND_URI = "amqp://page_cycle_preferences_Command_Value";

// The port actions as the page hands them on; the connection notes the page shown.
class RecordingLinks : public PageHostLinks {
public:
    explicit RecordingLinks(HmiCycleInterface& hmi) : mHmi(hmi) {}
    void ConnectToHost(NDcsOptions& block) override
    {
        // Reads the current page during the call, because the page switches back afterwards and a
        // later look would miss it.
        Note("connect " + block.GetTypeText() + " on " + mHmi.mCurrentPageParam.GetValue());
    }
    void RequestSerialDeviceLink(NDcsOptions& block, bool build) override
    {
        // Gives for example "build Serial" or "drop Serial", the texts the tests compare with.
        Note(std::string(build ? "build " : "drop ") + block.GetTypeText());
    }
    void RequestEthernetListen(bool start) override { Note(start ? "listen" : "refuse"); }
    // Returns a copy taken under the lock, so a test can go through it while further calls are
    // being noted.
    std::vector<std::string> Calls()
    {
        const std::lock_guard<std::mutex> hold(mLock);
        return mCalls;
    }

private:
    // Takes the lock itself, so a caller must not hold it already: the mutex is not recursive.
    void Note(const std::string& call)
    {
        const std::lock_guard<std::mutex> hold(mLock);
        mCalls.push_back(call);
    }
    HmiCycleInterface& mHmi;
    std::mutex mLock;
    std::vector<std::string> mCalls;
};

// Creates the file or overwrites an existing one. The temporary stream closes at the end of the
// statement, so the file is complete before a following Refresh reads the folder.
void Touch(const std::string& path)
{
    std::ofstream(path) << "JOB=" << path << "\r\n";
}

using ZandorTest::ReadFile;

// The job history and the ports in a preference group of their own, an empty group
// and one with eleven settings, the cycle and the page on them.
class PageCyclePreferencesTest : public testing::Test {
protected:
    PageCyclePreferencesTest()
    {
        rig.RecordSends();
        // Does nothing if the folder is already there.
        fs::create_directories("savedJobs");
        jobs = std::make_unique<NJobStoragePreferences>();
        ports = std::make_unique<NCommPreferences>();
        // Names run from Setting0 to Setting10, one more than fits into a single widget group of
        // the page.
        for (size_t at = 0; at < eleven.size(); ++at) {
            eleven[at].Init(static_cast<int>(at), 0, 100, "Setting" + std::to_string(at));
            many.Add(&eleven[at]);
        }
        // The order of these calls is the order of the tree items: Item(0) is the job history,
        // Item(1) the ports, Item(2) the empty group and Item(3) the eleven settings.
        preferences.Add(jobs.get());
        preferences.Add(ports.get());
        preferences.Add(&empty);
        preferences.Add(&many);
        cycle.Build(std::make_unique<CycleTest::ScriptedState>(cycle.mStatus, &cycle.mMachine));
        // Needs the built cycle, and the links in turn need this interface, so the three are made
        // in this order.
        hmi = std::make_unique<HmiCycleInterface>(cycle.mCycle.get());
        links = std::make_unique<RecordingLinks>(*hmi);
    }
    ~PageCyclePreferencesTest() override
    {
        // The setter threads are done only once the broker has joined them.
        rig.Quiet();
        page.reset();
        // One test adds the job preferences to the setup system. The entry is taken out here,
        // while the object still lives, so that no later test meets a group that is gone.
        NSetupSystem::RemoveParamGroup(NJobStoragePreferences::FILE_NAME);
    }
    // Kept out of the constructor so that a test can first create files, refresh the jobs or
    // register the group, and have the page start from that.
    void Build()
    {
        page = std::make_unique<PageCyclePreferences>(
            PageCyclePreferences::Groups{&preferences, jobs.get(), ports.get()}, cycle.mStatus,
            &cycle.mCycle->GetMessage(), hmi.get(), links.get());
        page->CreatePage();
    }
    // Goes past the broker and its input spacing, so the same command can be pressed many times in
    // a row without moving the clock.
    void Press(const std::string& value) { page->GetCommand().SetValue(value); }
    // The level changes some time after the login, hence the wait. A failing ASSERT_TRUE leaves
    // this helper but not the calling test, which then goes on with the old level.
    void Tech()
    {
        rig.Login(NUserManagement::TECH);
        ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    }
    const UxDataTreeListItem& Item(size_t at) { return page->pageDataTree.listItems.at(at); }
    // Lists whatever lies in the folder, not just job files, so strangers such as notes.txt show
    // up too. The names are sorted because a directory iterator promises no order.
    std::vector<std::string> Jobs()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("savedJobs")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    HmiTest::HmiRig rig;
    CycleTest::CycleRig cycle;
    // The groups that hold the others go last.
    NUtils::NParamGroup preferences{"Preferences"};
    NUtils::NParamGroup many{"Many"};
    NUtils::NParamGroup empty{"Empty"};
    // Sized once and not resized afterwards: the group "Many" keeps pointers to these elements,
    // which a reallocation would leave dangling.
    std::vector<NUIIntParam> eleven = std::vector<NUIIntParam>(11);
    std::unique_ptr<NJobStoragePreferences> jobs;
    std::unique_ptr<NCommPreferences> ports;
    std::unique_ptr<HmiCycleInterface> hmi;
    std::unique_ptr<RecordingLinks> links;
    std::unique_ptr<PageCyclePreferences> page;
};

// Turns a widget group into short texts of name and index, so that content and order can be
// compared in one go. An action widget is named by its command, the others by their value URI; a
// kind not listed here gives an empty name.
std::vector<std::string> Indexed(const UxWidgetGroup& group)
{
    std::vector<std::string> shown;
    for (const UxWidget& widget : group.widgets) {
        std::string name;
        if (widget.__isset.actionWidget) {
            name = widget.actionWidget.valueData.value;
        } else if (widget.__isset.stringWidget) {
            name = widget.stringWidget.currentValue.value_URI;
        } else if (widget.__isset.boolWidget) {
            name = widget.boolWidget.currentValue.value_URI;
        } else if (widget.__isset.intWidget) {
            name = widget.intWidget.currentValue.value_URI;
        } else if (widget.__isset.selectionWidget) {
            name = widget.selectionWidget.currentUID.value_URI;
        }
        // Cuts off everything up to the last double underscore. A URI ending in
        // "__JobNumber_Value" with index 1 becomes "JobNumber_Value@1", while "JOB_VIEW" has no
        // double underscore and stays whole.
        shown.push_back(name.substr(name.rfind("__") == std::string::npos ? 0 : name.rfind("__") + 2) + "@" +
                        std::to_string(widget.index));
    }
    return shown;
}

} // namespace

TEST_F(PageCyclePreferencesTest, OneItemPerPreferenceGroupWithTheJobHistoryAndThePorts)
{
    Build();
    EXPECT_EQ(page->id, "cyclepreferences");
    EXPECT_EQ(page->pageDataTree.selectedItemUid.value_URI, "amqp://page_cycle_preferences_selectedItemUid");
    ASSERT_EQ(page->pageDataTree.listItems.size(), 4u);

    const UxDataTreeListItem& history = Item(0);
    EXPECT_EQ(history.itemLabel.value, "Job History Settings");
    EXPECT_EQ(history.itemUid, "1");
    EXPECT_EQ(history.selectedTabUid.value_URI,
              "amqp://page_cycle_preferences_Job History Settings_selectedtabUid");
    ASSERT_EQ(history.tabs.size(), 2u);
    // List position and tabIndex are separate: the settings tab comes first in the list but has
    // tabIndex 99, while the History tab behind it has 2.
    EXPECT_EQ(history.tabs[0].tabIndex, 99);
    ASSERT_EQ(history.tabs[0].groups.size(), 1u);
    EXPECT_EQ(history.tabs[0].groups[0].widgets.size(), 7u);
    // The URI holds the names of item, tab and group, which are the same here, then a double
    // underscore and the setting. The Serial port below shows the three differing.
    EXPECT_EQ(history.tabs[0].groups[0].widgets[0].intWidget.currentValue.value_URI,
              "amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History "
              "Settings__MaxStorable_Value");
    const UxDataTreeTab& browse = history.tabs[1];
    EXPECT_EQ(browse.tabUid, "History");
    EXPECT_EQ(browse.tabIndex, 2);
    ASSERT_EQ(browse.groups.size(), 2u);
    // The index runs on across the two groups: 0 to 4 for the browsing widgets here, 5 to 9 for
    // the commands in the next one.
    EXPECT_EQ(Indexed(browse.groups[0]),
              (std::vector<std::string>{"JobNumberSearch_Value@0", "JobNumber_Value@1", "JOB_PREV_JOB@2",
                                        "JOB_NEXT_JOB@3", "Protected_Value@4"}));
    EXPECT_EQ(Indexed(browse.groups[1]),
              (std::vector<std::string>{"JOB_VIEW@5", "JOB_TOGGLE_PROTECTION_STATUS@6", "JOB_DELETE_ALL@7",
                                        "JOB_DELETE_UNPROTECTED@8", "JOB_DELETE_CURRENT@9"}));
    EXPECT_TRUE(browse.groups[0].widgets[0].stringWidget.keyPadEntry.value);
    EXPECT_EQ(browse.groups[1].widgets[0].actionWidget.value_URI, COMMAND_URI);
    EXPECT_EQ(browse.groups[0].groupIndex, 1);
    EXPECT_EQ(browse.groups[1].groupIndex, 2);

    const UxDataTreeListItem& comm = Item(1);
    EXPECT_EQ(comm.itemLabel.value, "Comm Preferences");
    ASSERT_EQ(comm.tabs.size(), 3u);
    EXPECT_EQ(comm.tabs[0].groups[0].widgets[0].boolWidget.currentValue.value_URI,
              "amqp://page_cycle_preferences_Comm Preferences_Serial_root__PortEnabled_Value");

    // An empty group keeps its place in the list, so the items after it do not move up, but it is
    // hidden, disabled and without tabs.
    EXPECT_FALSE(Item(2).itemVisible.value);
    EXPECT_FALSE(Item(2).itemEnabled.value);
    EXPECT_TRUE(Item(2).tabs.empty());

    // Eleven settings make a group of ten and a group of one. The index counts from 1 and starts
    // again in the second group, so the last setting has index 1 and not 11.
    const UxDataTreeTab& own = Item(3).tabs.at(0);
    ASSERT_EQ(own.groups.size(), 2u);
    EXPECT_EQ(own.groups[0].widgets.size(), 10u);
    EXPECT_EQ(own.groups[0].widgets.back().index, 10);
    ASSERT_EQ(own.groups[1].widgets.size(), 1u);
    EXPECT_EQ(own.groups[1].widgets[0].index, 1);
}

TEST_F(PageCyclePreferencesTest, AnEditReachesTheSettingAndItsSetupFile)
{
    // SaveParamGroups below writes the groups known to the setup system, so the job preferences
    // have to be registered before it.
    jobs->AddToSetupSystem();
    Build();
    const std::string uri = "amqp://page_cycle_preferences_Job History Settings_Job History Settings_Job History "
                            "Settings__MaxStorable_Value";
    rig.Input(uri, "500");
    // The value coming back out shows that the setter has run; without this wait the check below
    // could still see the old number.
    ASSERT_TRUE(rig.WaitForSend({uri, "500"}));
    EXPECT_EQ(jobs->mMaxStorable.GetValue(), 500);
    NSetupSystem::SaveParamGroups();
    EXPECT_NE(ReadFile("setup/jobhistorypreferences.xml").find(">500<"), std::string::npos);
}

TEST_F(PageCyclePreferencesTest, NextAndPreviousGoRoundTheSavedJobs)
{
    // The ending "_p" marks a protected job and is not part of its number: 13_p.job is shown as 13
    // with the protected flag set.
    Touch("savedJobs/12.job");
    Touch("savedJobs/13_p.job");
    jobs->Refresh();
    Build();
    EXPECT_EQ(jobs->mJobNumber.GetValue(), "12");

    Press("JOB_NEXT_JOB");
    EXPECT_EQ(jobs->mJobNumber.GetValue(), "13");
    EXPECT_TRUE(jobs->mProtected.GetValue());
    Press("JOB_NEXT_JOB");
    EXPECT_EQ(jobs->mJobNumber.GetValue(), "12") << "from the last to the first";
    Press("JOB_PREV_JOB");
    EXPECT_EQ(jobs->mJobNumber.GetValue(), "13") << "from the first to the last";
    // The page empties the command after running it.
    EXPECT_EQ(page->GetCommand().GetValue(), "");

    fs::remove("savedJobs/12.job");
    fs::remove("savedJobs/13_p.job");
    jobs->Refresh();
    // With no job left a step must neither fail nor keep the old entry: the number becomes
    // "(None)" and the protected flag goes off.
    Press("JOB_PREV_JOB");
    EXPECT_EQ(jobs->mJobNumber.GetValue(), "(None)");
    EXPECT_FALSE(jobs->mProtected.GetValue());
}

TEST_F(PageCyclePreferencesTest, ToggleProtectionRenamesTheFileBackAndForthForATechnician)
{
    Touch("savedJobs/12.job");
    jobs->Refresh();
    Build();

    Press("JOB_TOGGLE_PROTECTION_STATUS");
    // Nobody has logged in yet, so the command is refused before the file is touched.
    EXPECT_EQ(page->GetLastFailure(), "REFUSED_USER_LEVEL");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12.job"}));

    Tech();
    Press("JOB_TOGGLE_PROTECTION_STATUS");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12_p.job"}));
    EXPECT_TRUE(jobs->mProtected.GetValue());
    Press("JOB_TOGGLE_PROTECTION_STATUS");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12.job"}));
    EXPECT_FALSE(jobs->mProtected.GetValue());
    // A command that succeeds also clears the failure left by the refused one.
    EXPECT_EQ(page->GetLastFailure(), "");
}

TEST_F(PageCyclePreferencesTest, AFailedRenameIsAFailureAndChangesNothing)
{
    Touch("savedJobs/12.job");
    jobs->Refresh();
    Build();
    Tech();
    // The protected form exists already: renaming onto it would lose that job.
    Touch("savedJobs/12_p.job");

    Press("JOB_TOGGLE_PROTECTION_STATUS");
    EXPECT_EQ(page->GetLastFailure(), "JOB_COMMAND_FAILED");
    EXPECT_FALSE(jobs->mProtected.GetValue());
    // The entry has to keep the old path as well: had it taken the new one, the next command would
    // work on the other job's file.
    EXPECT_EQ(jobs->GetCurrentJob()->path, "savedJobs/12.job");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12.job", "12_p.job"}));
}

TEST_F(PageCyclePreferencesTest, DeletingOneOrTheUnprotectedLeavesProtectedJobsAndOtherFilesAloneDeleteAllEmpties)
{
    for (const char* name : {"savedJobs/12.job", "savedJobs/13_p.job", "savedJobs/14.job"}) {
        Touch(name);
    }
    jobs->Refresh();
    Build();

    Press("JOB_DELETE_ALL");
    EXPECT_EQ(page->GetLastFailure(), "REFUSED_USER_LEVEL");
    EXPECT_EQ(Jobs().size(), 3u);

    Tech();
    // The walk starts at 12. This press shows 13, which is protected and survives the delete; the
    // next one shows 14, which is then removed, leaving 12 and 13.
    Press("JOB_NEXT_JOB");
    ASSERT_EQ(jobs->mJobNumber.GetValue(), "13");
    Press("JOB_DELETE_CURRENT");
    EXPECT_EQ(page->GetLastFailure(), "JOB_COMMAND_FAILED") << "a protected job is not deleted";
    Press("JOB_NEXT_JOB");
    Press("JOB_DELETE_CURRENT");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12.job", "13_p.job"}));

    Touch("savedJobs/notes.txt");
    // No Refresh follows in the test, yet the delete below has to take this new file along with
    // 12.job.
    Touch("savedJobs/15.job");
    Press("JOB_DELETE_UNPROTECTED");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"13_p.job", "notes.txt"}));
    // This command spares neither the protected job nor notes.txt; just the folder itself stays.
    Press("JOB_DELETE_ALL");
    EXPECT_EQ(page->GetLastFailure(), "");
    EXPECT_TRUE(Jobs().empty());
    EXPECT_TRUE(fs::is_directory("savedJobs"));
}

// A job command that fails for a reason of its own is told to the operator through the
// cycle's message, and the screen comes back to this page.
TEST_F(PageCyclePreferencesTest, AFailedJobCommandIsToldToTheOperator)
{
    std::vector<std::pair<int, std::string>> told;
    // Takes the place of the posting of a message: it keeps type and text and moves the screen to
    // the message page. Without that move, the later check that the page comes back would pass
    // even if nothing brought it back.
    hmi->SetMessagePoster([&](NCycleMessage& message) {
        told.emplace_back(message.type.GetValue(), message.text.GetValue());
        hmi->mCurrentPageParam.SetValue("cyclemessage");
    });
    Touch("savedJobs/12.job");
    jobs->Refresh();
    Build();
    Tech();
    // The protected form exists already: neither renaming onto it nor deleting it is done.
    Touch("savedJobs/12_p.job");
    Press("JOB_TOGGLE_PROTECTION_STATUS");
    // Has to stop the test on a mismatch, since back() on an empty vector is undefined.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back().first, NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_EQ(told.back().second, "(Un)Protect failed: The job file savedJobs/12.job could not be renamed.");
    EXPECT_EQ(hmi->mCurrentPageParam.GetValue(), PageCyclePreferences::ID);

    // With this file gone, the Refresh leaves 12_p.job as the current job: still number 12, but
    // now protected, which is what makes the delete below fail.
    fs::remove("savedJobs/12.job");
    jobs->Refresh();
    ASSERT_EQ(jobs->mJobNumber.GetValue(), "12");
    ASSERT_TRUE(jobs->mProtected.GetValue());
    Press("JOB_DELETE_CURRENT");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().second, "Delete Current failed: The job savedJobs/12_p.job is protected.");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12_p.job"}));

    // What worked tells nothing.
    Press("JOB_TOGGLE_PROTECTION_STATUS");
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"12.job"}));
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(PageCyclePreferencesTest, ViewRecallsTheShownJobThroughTheCycle)
{
    Touch("savedJobs/21.job");
    jobs->Refresh();
    Build();
    NCycleCommand& command = cycle.mCycle->GetCommand();
    // Shows that nothing was pending, so the waiting command found below must come from the press.
    EXPECT_FALSE(command.IsWaiting());

    Press("JOB_VIEW");
    ASSERT_TRUE(command.IsWaiting());
    EXPECT_EQ(command.commandId.GetValue(), NCycleCommand::RECALL_JOB);
    // The cycle is given the path of the file and not the job number, which alone would not tell
    // whether the name carries "_p".
    EXPECT_EQ(command.stringParameterA.GetValue(), "savedJobs/21.job");
}

TEST_F(PageCyclePreferencesTest, JobCommandsAndTheJobThreadShareOneLock)
{
    for (int number = 1; number <= 6; ++number) {
        Touch("savedJobs/" + std::to_string(number) + ".job");
    }
    Build();
    jobs->Resume();
    // Lets the presses cut the other thread short, so the test does not have to sit through all
    // twenty passes.
    std::atomic<bool> done{false};
    // Refreshes after both the creation and the removal, so the list grows and shrinks between
    // presses and the current entry may vanish under a step.
    std::thread folder([&] {
        // Files come and go while the operator browses.
        for (int pass = 0; pass < 20 && !done.load(); ++pass) {
            Touch("savedJobs/9.job");
            jobs->Refresh();
            fs::remove("savedJobs/9.job");
            jobs->Refresh();
        }
    });
    for (int press = 0; press < 200; ++press) {
        // One press in three goes back and two go forward, so the position keeps wandering round
        // the list. No job number is checked, as it depends on the timing.
        Press(press % 3 == 0 ? "JOB_PREV_JOB" : "JOB_NEXT_JOB");
    }
    // The flag is set before the join, and the failure text is read after it, when no other thread
    // touches the jobs any more.
    done.store(true);
    folder.join();
    EXPECT_EQ(page->GetLastFailure(), "");
}

TEST_F(PageCyclePreferencesTest, HostConnectGoesThroughTheLinksWithTheMessagePageShown)
{
    Build();
    // The command text is taken from the parameter itself, so the test stays right if the text
    // changes.
    Press(ports->mEthernet.mConnect.GetActionValue());
    // The message page was up while the links were called, and the preferences page is back after
    // the call.
    EXPECT_EQ(links->Calls(), (std::vector<std::string>{"connect Ethernet on cyclemessage"}));
    EXPECT_EQ(hmi->mCurrentPageParam.GetValue(), "cyclepreferences");
    // No link came of it: connecting stays possible.
    EXPECT_TRUE(ports->mEthernet.mConnect.IsEnabled());
    EXPECT_FALSE(ports->mEthernet.mDisconnect.IsEnabled());
    EXPECT_FALSE(ports->mEthernet.mConnectedToHost.GetValue());
    EXPECT_EQ(page->GetCommand().GetValue(), "");
}

// A job being stored reads the host link's slot on the cycle's thread while the
// operator disconnects on the page's: the slot changes only as a whole.
TEST_F(PageCyclePreferencesTest, AHostDisconnectWhileTheCycleReadsTheLinkIsSeenWhole)
{
    Build();
    using NTracerCycleStates::CONNECT_TO_HOST;
    // A reference to the shared slot itself, not a copy: the thread below and the page work on the
    // same pointer. That is why the test goes through StoreLink and LoadLink instead of assigning
    // it.
    std::shared_ptr<NDcsConnection>& slot = cycle.mStatus->mEthernetHostConnection;
    CONNECT_TO_HOST::StoreLink(slot, std::make_shared<NDcsConnectionToHost>(NDcsEnvironment(), nullptr));
    std::atomic<bool> loading{false};
    std::thread store([&] {
        // What a store does with the slot: it takes the link once and keeps its copy.
        while (CONNECT_TO_HOST::LoadLink(slot) != nullptr) {
            loading.store(true);
        }
    });
    // Holds the press back until the other thread has loaded the link at least once, so the
    // disconnect falls into the running reads.
    while (!loading.load()) {
        std::this_thread::yield();
    }
    Press(ports->mEthernet.mDisconnect.GetActionValue());
    store.join();
    EXPECT_EQ(CONNECT_TO_HOST::LoadLink(slot), nullptr);
    EXPECT_FALSE(ports->mEthernet.mConnectedToHost.GetValue());
}

TEST_F(PageCyclePreferencesTest, PortCommandsAndPortSwitches)
{
    Build();
    // The port's type text follows the command name, blanks included. Serial ports lead to a build
    // of the device link, the Ethernet port to the listen switch, where stopping is noted as
    // "refuse".
    Press("HOST_START_LISTEN_USB to Serial");
    Press("HOST_STOP_LISTEN_Ethernet");
    Press("HOST_START_LISTEN_Serial");
    EXPECT_EQ(links->Calls(), (std::vector<std::string>{"build USB to Serial", "refuse", "build Serial"}));
    EXPECT_TRUE(ports->mSerial.mConnectedToHost.GetValue());

    // Switched on first, so that switching off is a real change. Other calls may be noted in
    // between, hence the look at the last one.
    ports->mSerial.mPortEnabled.SetValue(true);
    ports->mSerial.mPortEnabled.SetValue(false);
    EXPECT_EQ(links->Calls().back(), "drop Serial");
    EXPECT_FALSE(ports->mSerial.mConnectedToHost.GetValue());

    // A role list that notifies without a new role keeps the links.
    const size_t before = links->Calls().size();
    // Marks the list as changed by hand, so the observers are notified although the role is the
    // same.
    ports->mEthernet.mDcsRoleType.mChanged = true;
    ports->mEthernet.mDcsRoleType.NotifyObservers();
    EXPECT_EQ(links->Calls().size(), before);
    // A real change to the host role gives exactly one further call, which stops the listening.
    ports->mEthernet.mDcsRoleType.GoToID(NDcsOptions::ROLE_HOST);
    EXPECT_EQ(links->Calls().size(), before + 1);
    EXPECT_EQ(links->Calls().back(), "refuse");
}
