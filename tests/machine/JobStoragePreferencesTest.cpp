/*
 * Drives the browser over the savedJobs folder: its lists by number and by age, the job it shows,
 * its search, its thread and its delete commands. Refresh reads the folder, while tests that need
 * no files hand UpdateLists a map from path to age in seconds. Both lists hold the same jobs, and
 * the current index counts within the one that mSortOrder selects. The job number comes from the
 * file name, and a name ending in _p before the extension marks a protected job. New files leave
 * the browser on its job, but a deletion sends it back to the first.
 */
#include "tests/machine/MachineSettingsTestSupport.h"

#include "machine/NJobStoragePreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using MachineTest::SettingsFolder;
using MachineTest::WaitUntil;
using MachineTest::WriteAll;

namespace {

// Reduces a list to its numbers so that one comparison covers both content and order.
std::vector<int32_t> Numbers(const std::vector<JobNameStruct>& list)
{
    std::vector<int32_t> numbers;
    for (const JobNameStruct& entry : list) {
        numbers.push_back(entry.number);
    }
    return numbers;
}

// Needed where numbers are not enough: 8.job and 8_p.job share the number 8 and differ only in
// path.
std::vector<std::string> Paths(const std::vector<JobNameStruct>& list)
{
    std::vector<std::string> paths;
    for (const JobNameStruct& entry : list) {
        paths.push_back(entry.path);
    }
    return paths;
}

// A saved job written the given number of seconds ago.
void SaveJob(const std::string& name, int secondsAgo = 0)
{
    const std::string path = std::string("savedJobs/") + name;
    WriteAll(path, "JOB=1\n");
    // Must come after the write, which would set the time to now. Setting ages by hand gives a
    // certain date order without waiting between files.
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

class NJobStoragePreferencesTest : public testing::Test {
protected:
    // Runs after the settings folder member exists, so the relative path lands where that member
    // has put the test.
    void SetUp() override { std::filesystem::create_directories("savedJobs"); }

    SettingsFolder folder;
};

TEST(JobNumberOfAPath, FollowsTheFileName)
{
    // The number is the run of digits at the start of the file name, wherever the folder part
    // ends. Leading zeros drop out, so 007 gives 7, and letters end the number, so 42abc gives 42.
    // No digits or an empty path give 0, and a number too large is held at INT32_MAX.
    const struct {
        const char* path;
        int32_t number;
    } cases[] = {
        {"savedJobs/12.job", 12},        {"savedJobs/3_p.job", 3},    {"savedJobs/120.job", 120},
        {"savedJobs/notes.txt", 0},      {"savedJobs/007.job", 7},    {"savedJobs/42abc.job", 42},
        {"12.job", 12},                  {"savedJobs/99999999999.job", INT32_MAX},
        {"savedJobs/5_p_p.job", 5},      {"", 0},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(NJobStoragePreferences::JobNumberOf(testCase.path), testCase.number) << testCase.path;
    }
}

TEST_F(NJobStoragePreferencesTest, AnEmptyFolderGivesEmptyListsAndNoCurrentJob)
{
    NJobStoragePreferences history;

    // With no jobs the index is -1, not 0, so code that uses it must check before reaching into a
    // list.
    history.UpdateLists({});

    EXPECT_TRUE(history.GetNumberList().empty());
    EXPECT_TRUE(history.GetDateList().empty());
    EXPECT_EQ(history.mNumStored.GetValue(), 0);
    EXPECT_EQ(history.mNumProtected.GetValue(), 0);
    EXPECT_EQ(history.mJobNumber.GetValue(), "");
    EXPECT_EQ(history.GetCurrentIndex(), -1);
}

TEST_F(NJobStoragePreferencesTest, ListsAreOrderedByNumberAndByAge)
{
    SaveJob("12.job", 50);
    SaveJob("3_p.job", 10);
    SaveJob("120.job", 30);
    // Not a job name, yet it is listed with number 0 and counted, so it comes first by number and,
    // being the oldest, last by age.
    SaveJob("notes.txt", 70);
    NJobStoragePreferences history;

    history.Refresh();

    EXPECT_EQ(Numbers(history.GetNumberList()), (std::vector<int32_t>{0, 3, 12, 120}));
    // The youngest file comes first: ages 10, 30, 50 and 70 give 3, 120, 12 and 0.
    EXPECT_EQ(Numbers(history.GetDateList()), (std::vector<int32_t>{3, 120, 12, 0}));
    EXPECT_EQ(history.mNumStored.GetValue(), 4);
    EXPECT_EQ(history.mNumProtected.GetValue(), 3) << "counts the unprotected files";
}

TEST_F(NJobStoragePreferencesTest, TheBrowserStartsOnTheFirstJobOfTheSelectedList)
{
    NJobStoragePreferences history;

    // The map's second value is an age, so the smaller one is newer. By number the first job is 3,
    // and its _p sets the protected flag.
    history.UpdateLists({{"savedJobs/12.job", 50}, {"savedJobs/3_p.job", 10}, {"savedJobs/120.job", 5}});

    EXPECT_EQ(history.mNumStored.GetValue(), 3);
    // Two of the three names lack the _p, and those are what this value counts.
    EXPECT_EQ(history.mNumProtected.GetValue(), 2);
    EXPECT_EQ(history.mJobNumber.GetValue(), "3");
    EXPECT_TRUE(history.mProtected.GetValue());
    EXPECT_EQ(history.GetCurrentIndex(), 0);

    // By age the first job is 120, only 5 seconds old. The lists are handed over again with the
    // same content, after which the browser shows that job.
    history.mSortOrder.GoToID(NJobStoragePreferences::SORT_DATE);
    history.UpdateLists({{"savedJobs/12.job", 50}, {"savedJobs/3_p.job", 10}, {"savedJobs/120.job", 5}});
    EXPECT_EQ(history.mJobNumber.GetValue(), "120");
    EXPECT_FALSE(history.mProtected.GetValue());
}

TEST_F(NJobStoragePreferencesTest, SeveralFilesSavedWithinOnePassAllAppearWithoutMovingTheBrowser)
{
    SaveJob("20.job", 100);
    NJobStoragePreferences history;
    history.Refresh();
    ASSERT_EQ(history.mJobNumber.GetValue(), "20");

    // Both files appear between two passes, and both sort ahead of job 20 in either list. The
    // index of job 20 moves from 0 to 2, so the browser must follow the job and not the index.
    SaveJob("5.job", 2);
    SaveJob("7_p.job", 1);
    history.Refresh();

    EXPECT_EQ(Numbers(history.GetNumberList()), (std::vector<int32_t>{5, 7, 20}));
    EXPECT_EQ(Numbers(history.GetDateList()), (std::vector<int32_t>{7, 5, 20}));
    EXPECT_EQ(history.mNumStored.GetValue(), 3);
    EXPECT_EQ(history.mNumProtected.GetValue(), 2);
    EXPECT_EQ(history.mJobNumber.GetValue(), "20");
    ASSERT_TRUE(history.GetCurrentJob().has_value());
    EXPECT_EQ(history.GetCurrentJob()->number, 20) << "the browser stays on the job it shows";
}

TEST_F(NJobStoragePreferencesTest, ARenameWithinOnePassLeavesNoStalePath)
{
    SaveJob("8.job", 20);
    SaveJob("9.job", 10);
    NJobStoragePreferences history;
    history.Refresh();

    // A rename looks like one file gone and another arrived, with number and age unchanged. The
    // old path must leave the list, or a later action would reach for a file that does not exist.
    std::filesystem::rename("savedJobs/8.job", "savedJobs/8_p.job");
    history.Refresh();

    EXPECT_EQ(Paths(history.GetNumberList()), (std::vector<std::string>{"savedJobs/8_p.job", "savedJobs/9.job"}));
    EXPECT_EQ(history.mNumProtected.GetValue(), 1);
    // Job 8 is still shown, now with its protected flag set.
    EXPECT_EQ(history.mJobNumber.GetValue(), "8");
    EXPECT_TRUE(history.mProtected.GetValue());
}

TEST_F(NJobStoragePreferencesTest, DeletingAJobRebuildsTheListsAndPutsTheBrowserOnTheFirst)
{
    SaveJob("1.job", 30);
    SaveJob("2.job", 20);
    SaveJob("3.job", 10);
    NJobStoragePreferences history;
    history.Refresh();
    // Puts the browser on the last job, so that the return to the first can be seen.
    history.SetCurrentIndex(2);
    ASSERT_EQ(history.mJobNumber.GetValue(), "3");

    // The deleted job is not the one shown. Even so the browser leaves job 3, which still exists,
    // and goes to index 0.
    std::filesystem::remove("savedJobs/2.job");
    history.Refresh();

    EXPECT_EQ(Numbers(history.GetNumberList()), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    EXPECT_EQ(history.mJobNumber.GetValue(), "1");
    EXPECT_EQ(history.mNumStored.GetValue(), 2);
}

TEST_F(NJobStoragePreferencesTest, MoreFilesThanTheCountersShowStillAppearOnceEach)
{
    std::map<std::string, int64_t> ages;
    for (int job = 1; job <= 230; ++job) {
        // Each job is as many seconds old as its number, so no two of the first 230 ages are
        // alike.
        SaveJob(std::to_string(job) + ".job", job);
    }
    NJobStoragePreferences history;
    history.Refresh();
    SaveJob("500.job", 0);

    // The first pass takes in job 500; the second finds nothing new and must not add anything
    // twice. 230 + 1 = 231 entries remain.
    history.Refresh();
    history.Refresh();

    EXPECT_EQ(history.GetNumberList().size(), 231U);
    EXPECT_EQ(history.GetDateList().size(), 231U);
    EXPECT_EQ(history.GetDateList().front().number, 500);
    EXPECT_EQ(history.mNumStored.mValue, 231);
}

TEST_F(NJobStoragePreferencesTest, EqualNumbersKeepTheirOrderOfArrival)
{
    NJobStoragePreferences history;

    // Among equal numbers a new entry goes behind those already there, so 4_p.job follows 4.job
    // although it is younger. Age plays no part in this list.
    history.AddToNumberList("savedJobs/4.job", 10);
    history.AddToNumberList("savedJobs/4_p.job", 5);
    history.AddToNumberList("savedJobs/2.job", 1);

    EXPECT_EQ(Paths(history.GetNumberList()),
              (std::vector<std::string>{"savedJobs/2.job", "savedJobs/4.job", "savedJobs/4_p.job"}));
}

TEST_F(NJobStoragePreferencesTest, SearchFindsAJobInEitherOrder)
{
    NJobStoragePreferences history;
    const std::map<std::string, int64_t> ages = {
        {"savedJobs/12.job", 50}, {"savedJobs/3_p.job", 10}, {"savedJobs/120.job", 5}};
    history.UpdateLists(ages);

    // Setting the search text runs the search at once. By number the order is 3, 12, 120, so the
    // match is at index 2.
    history.mJobNumberSearch.SetValue("120");
    EXPECT_EQ(history.mJobNumber.GetValue(), "120");
    EXPECT_EQ(history.GetCurrentIndex(), 2);

    history.mSortOrder.GoToID(NJobStoragePreferences::SORT_DATE);
    // The trailing space makes the text differ from the last entry and still finds job 120. By age
    // that job is the youngest, so its index is now 0.
    history.mJobNumberSearch.SetValue("120 ");
    EXPECT_EQ(history.GetCurrentIndex(), 0);

    // A search without a match changes the text shown but not the index, so the two no longer
    // describe the same job.
    history.mJobNumberSearch.SetValue("999");
    EXPECT_EQ(history.mJobNumber.GetValue(), "(None)");
    EXPECT_EQ(history.GetCurrentIndex(), 0) << "the browser stays where it was";

    // Neither a negative number nor an empty text may find a job or raise an error.
    history.mJobNumberSearch.SetValue("-1");
    history.mJobNumberSearch.SetValue("");
    EXPECT_EQ(history.mJobNumber.GetValue(), "(None)");
    EXPECT_EQ(history.mJobNumberSearch.GetValue(), "");
}

TEST_F(NJobStoragePreferencesTest, TheThreadFollowsTheFolder)
{
    SaveJob("1.job", 30);
    NJobStoragePreferences history;
    // Starts the thread. The test does not call Refresh from here on, so whatever appears in the
    // lists was found by the thread.
    history.Resume();
    ASSERT_TRUE(WaitUntil([&] { return history.GetNumberList().size() == 1; }));

    SaveJob("2.job", 0);

    // The thread picks up the file on a later pass, so the test polls with a limit and does not
    // expect it at once.
    EXPECT_TRUE(WaitUntil([&] { return history.GetNumberList().size() == 2; }, 5000));
}

std::vector<std::string> FolderContents()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("savedJobs")) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before comparing. The
    // listing does not descend: a subfolder counts as one name.
    std::sort(names.begin(), names.end());
    return names;
}

// Delete all empties the folder, protected jobs and whatever else it holds included;
// delete unprotected takes the unprotected jobs only.
TEST_F(NJobStoragePreferencesTest, DeleteAllEmptiesTheFolderAndDeleteUnprotectedKeepsProtectedJobs)
{
    const std::vector<std::string> jobs = {"12.job", "13_p.job", "14.job", "15_p.job"};
    for (const std::string& name : jobs) {
        SaveJob(name);
    }
    WriteAll("savedJobs/notes.txt", "not a job");
    NJobStoragePreferences history;
    history.Refresh();

    // The command is passed as the button's own action value, and true means that it was handled.
    // notes.txt survives because it is no job, although the counter treats it as unprotected.
    ASSERT_TRUE(history.HandleCommand(history.mDeleteUnprotected.GetActionValue()));
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"13_p.job", "15_p.job", "notes.txt"}));

    // Puts back the deleted jobs, so that the next command meets protected and unprotected ones
    // again.
    for (const std::string& name : jobs) {
        SaveJob(name);
    }
    // A folder within a folder, which a delete that handled plain files only would leave behind.
    std::filesystem::create_directories("savedJobs/old/deeper");
    WriteAll("savedJobs/old/deeper/16.job", "JOB=16\n");
    // A link goes as a link: the file it points to is not the store's.
    WriteAll("outside.job", "JOB=17\n");
    // A relative link target is resolved from the folder that holds the link, hence the step up to
    // reach outside.job.
    std::filesystem::create_symlink("../outside.job", "savedJobs/17.job");
    history.Refresh();

    ASSERT_TRUE(history.HandleCommand(history.mDeleteAll.GetActionValue()));
    // Only the contents go. The folder itself stays, so the next job can be saved into it.
    EXPECT_TRUE(std::filesystem::is_directory("savedJobs"));
    EXPECT_TRUE(FolderContents().empty());
    EXPECT_TRUE(std::filesystem::exists("outside.job"));

    // The lists catch up with the emptied folder on this pass and return to the state for no jobs,
    // index -1 included.
    history.Refresh();
    EXPECT_TRUE(history.GetNumberList().empty());
    EXPECT_EQ(history.mNumStored.GetValue(), 0);
    EXPECT_EQ(history.GetCurrentIndex(), -1);
}

TEST_F(NJobStoragePreferencesTest, AMissingFolderIsCreated)
{
    // Takes away what SetUp created, so Refresh meets no folder at all and has to make one instead
    // of failing.
    std::filesystem::remove_all("savedJobs");
    NJobStoragePreferences history;

    history.Refresh();

    EXPECT_TRUE(std::filesystem::is_directory("savedJobs"));
    EXPECT_TRUE(history.GetNumberList().empty());
}

} // namespace
