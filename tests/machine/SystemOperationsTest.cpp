/*
 * Tests the log file list that NLogModel builds from the "logs" folder and the maintenance warning
 * level that NSystemOperations resets when it is notified. The log tests fill or omit the folder
 * first and then construct the model, because the list is expected to be ready after construction.
 * Their paths are relative to the working directory, so they rely on the fixture starting each
 * test in an empty folder.
 */
#include "machine/NSystemOperations.h"
#include "params/NStringParam.h"
#include "utils/NLog.h"
#include "utils/NObserver.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

struct Counter : NObserver {
    void UpdateObserver(NObservable*, void*) override { ++mCalls; }
    int mCalls = 0;
};

class SystemOperationsTest : public testing::Test {
protected:
    void SetUp() override { NLog::mMinLogLevel = -1; }

    ZandorTest::ScratchDir mScratch;
};

TEST_F(SystemOperationsTest, LogModelListsTheCurrentLogFilesOnly)
{
    // Three of the six files are expected in the list. The ".log" may stand inside the name, as in
    // "ui.log.1", but "cycle0.log" and "blockless.log" are left out although they end in it.
    ArchiveTest::WriteFile("logs/cycle.log", "a");
    ArchiveTest::WriteFile("logs/cycle0.log", "older generation");
    ArchiveTest::WriteFile("logs/notes.txt", "text");
    ArchiveTest::WriteFile("logs/blockless.log", "not offered as a file");
    ArchiveTest::WriteFile("logs/old_dcs.log", "a copy beside the log");
    ArchiveTest::WriteFile("logs/ui.log.1", "another copy");
    NLogModel model;
    EXPECT_TRUE(model.mLogs.empty());
    std::vector<std::string> listed = model.mLogFiles;
    // Sorted because a folder's entries come in no guaranteed order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"./logs/cycle.log", "./logs/old_dcs.log", "./logs/ui.log.1"}));
    EXPECT_EQ(model.GetTranslatedText("TEST_SCREEN").ToString(), "test screen");
}

TEST_F(SystemOperationsTest, AMissingLogFolderIsCreatedAndGivesNothing)
{
    NLogModel model;
    EXPECT_TRUE(std::filesystem::is_directory("logs"));
    EXPECT_TRUE(model.mLogFiles.empty());
}

TEST_F(SystemOperationsTest, ANotificationClearsTheMaintenanceWarning)
{
    NStringParam serial;
    serial.Init("0042", "SerialNumber");
    NSystemOperations operations(nullptr, &serial);
    EXPECT_EQ(operations.mMaintWarningLevel.GetValue(), 0);
    EXPECT_EQ(operations.mMaintWarningLevel.GetName(), "MaintWarningLevel");
    Counter counter;
    operations.mMaintWarningLevel.AddObserver(&counter);

    // The level is already 0, so this call must not reach the observer.
    operations.UpdateObserver(nullptr, nullptr);
    EXPECT_EQ(counter.mCalls, 0);

    operations.mMaintWarningLevel.SetValue(2);
    // Setting the level to 2 may itself have notified the counter, so counting restarts here and
    // the 1 below stands for the clearing alone.
    counter.mCalls = 0;
    operations.UpdateObserver(&serial, reinterpret_cast<void*>(999));
    EXPECT_EQ(operations.mMaintWarningLevel.GetValue(), 0);
    EXPECT_EQ(counter.mCalls, 1);
    // The counter is declared after operations and is destroyed first, so it has to be removed
    // before its address goes stale.
    operations.mMaintWarningLevel.RemoveObserver(&counter);
}

} // namespace
