// The cycle preferences page on the broker: the published tree, an edit, and the
// job-history commands on "savedJobs/".
#include "hmi/HmiCycleInterface.h"
#include "machine/NCommPreferences.h"
#include "machine/NJobStoragePreferences.h"
#include "machine/NUserManagement.h"
#include "pages/PageCyclePreferences.h"
#include "tests/pages/broker/CalibrationPagesOnBroker.h"

#include <filesystem>
#include <fstream>

using PagesOnBroker::CalibrationPagesOnBroker;

// The test writes two job files, builds the page over preference groups and works the history tab
// through the broker. One press steps to job 30. The protection press is then sent twice: it is
// refused before the technician logs in, and afterwards the job's file gets its protected name.
TEST_F(CalibrationPagesOnBroker, TheJobHistoryBrowsesAndProtectsSavedJobsFromTheUxServer)
{
    std::filesystem::create_directories("savedJobs");
    // Each temporary stream closes at the end of its statement, so both files are complete on disk
    // before Refresh is called.
    std::ofstream("savedJobs/12.job") << "JOB=12\r\n";
    std::ofstream("savedJobs/30.job") << "JOB=30\r\n";
    NUtils::NParamGroup preferences("Preferences");
    NJobStoragePreferences jobs;
    NCommPreferences ports;
    preferences.Add(&jobs);
    preferences.Add(&ports);
    jobs.Refresh();
    HmiCycleInterface hmi(cycle.mCycle.get());
    PageCyclePreferences page(PageCyclePreferences::Groups{&preferences, &jobs, &ports}, cycle.mStatus,
                              &cycle.mCycle->GetMessage(), &hmi, nullptr);
    page.CreatePage();
    Connect();

    const UxPage shown = Published(page);
    EXPECT_EQ(shown.id, "cyclepreferences");
    ASSERT_EQ(shown.pageDataTree.listItems.size(), 2u);
    const UxDataTreeTab& history = shown.pageDataTree.listItems[0].tabs.at(1);
    const UxCommand& next = history.groups.at(0).widgets.at(3).actionWidget;
    ASSERT_EQ(next.valueData.value, "JOB_NEXT_JOB");
    const std::string jobNumberUri = history.groups.at(0).widgets.at(1).stringWidget.currentValue.value_URI;

    Send(next.value_URI, next.valueData.value);
    // With jobs 12 and 30 saved, one step shows 30, which makes 30 the job that the protection
    // command acts on below.
    EXPECT_TRUE(Receives(jobNumberUri, "30"));
    EXPECT_TRUE(Receives(next.value_URI, ""));

    // Protecting needs a technician, whoever sends the text.
    const UxCommand& toggle = history.groups.at(1).widgets.at(1).actionWidget;
    ASSERT_EQ(toggle.valueData.value, "JOB_TOGGLE_PROTECTION_STATUS");
    EXPECT_TRUE(toggle.disable.value) << "shown disabled below the level";
    rig.mClock->AdvanceMs(1000);
    Send(toggle.value_URI, toggle.valueData.value);
    // The input broker refuses it by the button's level before the page sees it.
    ASSERT_TRUE(HmiTest::LogHas("the button JOB_TOGGLE_PROTECTION_STATUS refuses"));
    // The refusal is awaited first, because an unchanged file proves nothing while the press may
    // still be under way.
    EXPECT_TRUE(std::filesystem::exists("savedJobs/30.job"));

    rig.Login(NUserManagement::TECH);
    // The level must have changed before the same text is sent again, or the press would be
    // refused as before.
    ASSERT_TRUE(HmiTest::WaitUntil([&] { return rig.Users().GetCurrentLevel() == NUserManagement::TECH; }));
    rig.mClock->AdvanceMs(1000);
    Send(toggle.value_URI, toggle.valueData.value);
    // Protection shows in the file name: 30.job becomes 30_p.job.
    EXPECT_TRUE(HmiTest::WaitUntil([&] { return std::filesystem::exists("savedJobs/30_p.job"); }));
    const std::string protectedUri = history.groups.at(0).widgets.at(4).boolWidget.currentValue.value_URI;
    EXPECT_TRUE(Receives(protectedUri, "true"));
    Finish();
}
