/*
 * Builds small trees of frame files and checks how they turn into manufacturers, models and eye
 * sizes. A folder under Frames stands for a manufacturer, the files in it name its models, and a
 * model lists its eye sizes with a file for each. The database scans on its own thread after
 * Resume, so the folders must exist first and the test must wait for the scan. Other tests work on
 * a manufacturer object directly, without that thread. Where two files compete for one entry,
 * either may win, and the tests accept both.
 */
#include "dcs/NDcsFrameDatabase.h"

#include "tests/dcs/DcsLinkTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void WriteFrameFile(const std::string& path, const std::vector<std::string>& lines)
{
    // An ofstream does not create folders, so the parent is made first. This is also what brings a
    // manufacturer into being.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream file(path);
    for (const std::string& line : lines) {
        file << line << "\r\n";
    }
}

// A database whose thread has listed the manufacturers.
class LoadedDatabase {
public:
    LoadedDatabase()
    {
        // The labels are declared before Resume lets the thread run.
        mDatabase.DefineRecordsToStore();
        mDatabase.Resume();
        // ASSERT_TRUE contains a return that a constructor cannot hold, so a timeout is recorded
        // here and the test goes on.
        EXPECT_TRUE(DcsLinkTest::WaitFor([this] { return mDatabase.IsLoaded(); }));
        // The flag rises when the scan starts; the lock is free once it has ended.
        mDatabase.GetLock().P();
        // The lock was taken just to wait for the scan, so it is given back at once; the
        // database's destruction would otherwise wait for it.
        mDatabase.GetLock().V();
    }
    NDcsFrameDatabase& operator*() { return mDatabase; }
    NDcsFrameDatabase* operator->() { return &mDatabase; }

private:
    NDcsFrameDatabase mDatabase;
};

std::vector<std::string> ModelNames(const NDcsDBMfr& manufacturer)
{
    std::vector<std::string> names;
    for (const auto& model : manufacturer.mModels) {
        names.push_back(model->mName);
    }
    // Sorted so that the tests do not depend on the order in which the files were read.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DcsFrameDatabase, BuildsItsFolderAndDeclaresTheStoredLabels)
{
    ZandorTest::ScratchDir scratch;
    NDcsFrameDatabase database;
    database.DefineRecordsToStore();
    EXPECT_TRUE(fs::is_directory("Frames"));
    EXPECT_EQ(database.GetName(), ".frame");
    EXPECT_EQ(database.GetFileLimit(), 10000);
    // The star is the sole entry of the set to store, while the frame labels are held apart in
    // mFrameRecords.
    EXPECT_EQ(database.mRecordsToStore, std::set<std::string>{"*"});
    EXPECT_EQ(database.mFrameRecords.size(), 29u);
    EXPECT_EQ(database.mFrameRecords.count("_SHLFH"), 1u);
    EXPECT_FALSE(database.mRefreshContents.GetValue());
    // Never resumed: its destruction does not wait for a thread.
}

TEST(DcsFrameDatabase, FindsAFrameByManufacturerModelAndEyeSize)
{
    ZandorTest::ScratchDir scratch;
    // FMFR stands in this file alone. The others are found all the same, because the folder gives
    // the manufacturer.
    WriteFrameFile("Frames/Acme/Aviator_52.frame", {"REQ=LIB", "FMFR=Acme", "FRAM=Aviator", "EYESIZ=52"});
    WriteFrameFile("Frames/Acme/Aviator_54.frame", {"FRAM=Aviator", "EYESIZ=54"});
    WriteFrameFile("Frames/Acme/Round_48.frame", {"FRAM=Round", "EYESIZ=48"});
    WriteFrameFile("Frames/Brill/Aviator_52.frame", {"FRAM=Aviator", "EYESIZ=52"});
    LoadedDatabase database;

    EXPECT_EQ(database->GetManufacturers().size(), 2u);
    // The manufacturer matches whatever its case, but the model does not: "acme" finds Acme here,
    // while "aviator" below finds nothing. A miss in any of the three parts gives an empty path.
    EXPECT_EQ(database->FindFile("acme", "Aviator", "54"), "Frames/Acme/Aviator_54.frame");
    EXPECT_EQ(database->FindFile("Acme", "Round", "48"), "Frames/Acme/Round_48.frame");
    EXPECT_EQ(database->FindFile("Brill", "Aviator", "52"), "Frames/Brill/Aviator_52.frame");
    EXPECT_EQ(database->FindFile("Acme", "aviator", "52"), "");
    EXPECT_EQ(database->FindFile("Acme", "Aviator", "50"), "");
    EXPECT_EQ(database->FindFile("Nobody", "Aviator", "52"), "");
}

TEST(DcsFrameDatabase, ManufacturersDifferingInCaseAreOne)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directories("Frames/Acme");
    // On a file system that ignores case this finds the first folder again, and the expected count
    // is still one.
    fs::create_directories("Frames/ACME");
    LoadedDatabase database;
    ASSERT_EQ(database->GetManufacturers().size(), 1u);
    const std::string name = database->GetManufacturers()[0]->mManufacturerName;
    EXPECT_TRUE(name == "Acme" || name == "ACME") << name;
}

TEST(DcsFrameDatabase, FoldersAddedLaterDoNotAppear)
{
    ZandorTest::ScratchDir scratch;
    fs::create_directories("Frames/Acme");
    LoadedDatabase database;
    fs::create_directories("Frames/Later");
    // The pause gives the thread more than a second in which a repeated scan would show the new
    // folder.
    DcsLinkTest::SleepMs(1200);
    EXPECT_EQ(database->GetManufacturers().size(), 1u);
}

TEST(DcsFrameDatabase, ModelsComeFromTheFirstModelLineOfEachFile)
{
    ZandorTest::ScratchDir scratch;
    // Three files give two models. The first two merge because their names differ in case alone,
    // and c.txt, which is read despite its ending, has no FRAM line and yields a model with an
    // empty name. The second FRAM line of a.frame adds nothing.
    WriteFrameFile("Frames/Acme/a.frame", {"REQ=LIB", "FMFR=Acme", "FRAM=Delta", "EYESIZ=50", "FRAM=Other"});
    WriteFrameFile("Frames/Acme/b.frame", {"FRAM=DELTA"});
    WriteFrameFile("Frames/Acme/c.txt", {"EYESIZ=52"});
    NDcsDBMfr manufacturer("Frames", "Acme");
    manufacturer.CreateModels();
    // "Delta" and "DELTA" are one model, named as the first file read names it.
    ASSERT_EQ(manufacturer.mModels.size(), 2u);
    const std::vector<std::string> names = ModelNames(manufacturer);
    // The empty name sorts first, which leaves the one spelling of Delta at index 1.
    EXPECT_EQ(names[0], "");
    EXPECT_TRUE(names[1] == "Delta" || names[1] == "DELTA") << names[1];
    EXPECT_EQ(std::count(names.begin(), names.end(), "Other"), 0);

    // Models already listed stay.
    manufacturer.CreateModels();
    EXPECT_EQ(manufacturer.mModels.size(), 2u);
}

TEST(DcsFrameDatabase, EyeSizesOfAModel)
{
    ZandorTest::ScratchDir scratch;
    // Four files give two sizes: M_1 and M_3 share 52 and make one entry, M_2 gives 54 although
    // its records come in the other order, and other.frame is left out.
    WriteFrameFile("Frames/Acme/M_1.frame", {"FRAM=M", "EYESIZ=52"});
    WriteFrameFile("Frames/Acme/M_2.frame", {"EYESIZ=54", "FRAM=M"});
    WriteFrameFile("Frames/Acme/M_3.frame", {"FRAM=M", "EYESIZ=52"});
    // The model M without M in its path: a model, but no eye size of M.
    WriteFrameFile("Frames/Acme/other.frame", {"FRAM=M", "EYESIZ=56"});
    NDcsDBMfr manufacturer("Frames", "Acme");
    manufacturer.CreateModels();
    ASSERT_EQ(manufacturer.mModels.size(), 1u);
    NDcsDBModel& model = *manufacturer.mModels[0];
    model.CreateEyeSizes();
    ASSERT_EQ(model.mEyeSizes.size(), 2u);
    std::vector<std::pair<std::string, std::string>> sizes;
    for (const auto& size : model.mEyeSizes) {
        sizes.emplace_back(size->mEyeSize, size->mFile);
        EXPECT_EQ(size->mModel, &model);
    }
    // Sorting by size text puts 52 before 54, so the indexes below are fixed whatever order the
    // files were read in.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes[0].first, "52");
    EXPECT_TRUE(sizes[0].second == "Frames/Acme/M_1.frame" || sizes[0].second == "Frames/Acme/M_3.frame");
    EXPECT_EQ(sizes[1], std::make_pair(std::string("54"), std::string("Frames/Acme/M_2.frame")));
}

TEST(DcsFrameDatabase, ClearingTheListsFreesTheSubtree)
{
    ZandorTest::ScratchDir scratch;
    // Two models with three sizes each, six files in all.
    for (const char* model : {"P", "Q"}) {
        for (const char* size : {"50", "52", "54"}) {
            WriteFrameFile(std::string("Frames/Acme/") + model + "_" + size + ".frame",
                           {std::string("FRAM=") + model, std::string("EYESIZ=") + size});
        }
    }
    NDcsDBMfr manufacturer("Frames", "Acme");
    manufacturer.CreateModels();
    ASSERT_EQ(manufacturer.mModels.size(), 2u);
    for (const auto& model : manufacturer.mModels) {
        model->CreateEyeSizes();
        EXPECT_EQ(model->mEyeSizes.size(), 3u);
    }
    // A null entry is only removed.
    manufacturer.mModels.insert(manufacturer.mModels.begin() + 1, nullptr);
    // The null went in between the two models, so back() still yields a real one.
    manufacturer.mModels.back()->mEyeSizes.push_back(nullptr);

    manufacturer.ClearModels(true);
    EXPECT_TRUE(manufacturer.mModels.empty());
    // Clearing again meets an empty list and must leave it so.
    manufacturer.ClearModels(true);
    EXPECT_TRUE(manufacturer.mModels.empty());

    // A cleared manufacturer stays usable: its files are read again and both models return.
    manufacturer.CreateModels();
    EXPECT_EQ(ModelNames(manufacturer), (std::vector<std::string>{"P", "Q"}));
    manufacturer.mModels[0]->CreateEyeSizes();
    manufacturer.mModels[0]->ClearEyeSizes(true);
    EXPECT_TRUE(manufacturer.mModels[0]->mEyeSizes.empty());
}

TEST(DcsFrameDatabase, AManufacturerFolderThatWentAwayHasNoFiles)
{
    ZandorTest::ScratchDir scratch;
    NDcsDBMfr manufacturer("Frames", "Gone");
    // remove_all accepts a path that does not exist, so the folder is gone here whether or not the
    // constructor made it.
    fs::remove_all("Frames/Gone");
    manufacturer.CreateModels();
    EXPECT_TRUE(manufacturer.mModels.empty());
}

TEST(DcsFrameDatabase, DestructionWaitsForAWalkThatHoldsTheLock)
{
    ZandorTest::ScratchDir scratch;
    WriteFrameFile("Frames/Acme/M_1.frame", {"FRAM=M", "EYESIZ=52"});
    // Held by pointer so that the test can choose the moment of destruction.
    auto database = std::make_unique<LoadedDatabase>();
    std::atomic<bool> walking{true};
    NSemaphore* lock = &(*database)->GetLock();
    // Taken before reset is called, so the destructor is sure to meet a held lock. This thread
    // takes it and the other gives it back, which a semaphore allows and a mutex would not.
    lock->P();
    std::thread walk([&] {
        DcsLinkTest::SleepMs(300);
        // The flag is lowered before the lock is released, so a destructor that waited for the
        // lock must leave it false.
        walking.store(false);
        lock->V();
    });
    const auto start = DcsLinkTest::Clock::now();
    database.reset();
    EXPECT_FALSE(walking.load());
    // The walk may begin its 300 ms before the start time is read; a bound of 250 leaves room for
    // that.
    EXPECT_GE(DcsLinkTest::MsSince(start), 250);
    // The thread must be joined before its object and the flag it refers to go out of scope.
    walk.join();
}

} // namespace
