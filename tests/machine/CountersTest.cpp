/*
 * Checks how counters start, are looked up, are reset and come back after a restart. The restart
 * tests change and save counters in an inner scope, then build new objects on the same folder and
 * read the values back. Machine and trace counters go to disk through NSetupSystem::Save, whereas
 * the material list writes its own file with its own Save. The last test joins both sources of
 * materials, the stored file and the library.
 */
#include "machine/NCounters.h"
#include "machine/NMaterialCounterList.h"
#include "params/NSetupSystem.h"
#include "process/NMaterialLibrary.h"
#include "utils/NLog.h"

#include "tests/machine/ArchiveTestHelpers.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ArchiveTest;

namespace {

class CountersTest : public testing::Test {
protected:
    // No counters are built here: the tests decide when that happens, since construction loads the
    // stored values and counts a start.
    void SetUp() override
    {
        NLog::mMinLogLevel = -1;
        NCommandRunner::Install(mRunner);
        std::filesystem::create_directory("setup");
        NSetupSystem::GetSetup()->mBaseFolder = "./setup/";
    }

    ZandorTest::ScratchDir mScratch;
    std::shared_ptr<NScriptedCommandRunner> mRunner = std::make_shared<NScriptedCommandRunner>();
};

TEST_F(CountersTest, EveryStartCountsOneMoreSoftwareStart)
{
    {
        // With no file yet the stored count is 0, and construction raises it to 1. The scope ends
        // this object before the next one is built, as a restart would.
        NCounters counters(nullptr, nullptr);
        EXPECT_EQ(counters.mMachineCounters.GetCounter("software_start")->mCounter.GetValue(), 1);
        EXPECT_EQ(counters.mMachineCounters.GetCounter("total_traces")->mCounter.GetValue(), 0);
        // Saved while the counters still exist, so the file holds a start count of 1.
        NSetupSystem::Save(false);
    }
    const std::string file = ReadFile("setup/machine.counters.xml");
    for (const char* element : {"<counters>", "<software_start>", "<total_traces>", "<counter", "<life", "<warning"}) {
        EXPECT_NE(file.find(element), std::string::npos) << element << " in " << file;
    }
    // Loads the 1 from the file and adds its own start, giving 2. If it counted before loading,
    // the stored value would replace the new one and the result would stay 1.
    NCounters second(nullptr, nullptr);
    EXPECT_EQ(second.mMachineCounters.GetCounter("software_start")->mCounter.GetValue(), 2);
    // Without a material library there is no material counter and no material file.
    EXPECT_TRUE(second.mMaterialCounters.GetCounters().empty());
    EXPECT_FALSE(std::filesystem::exists(NMaterialCounterList::mPath));
}

TEST_F(CountersTest, TraceCountersAreStoredByTheirCountNames)
{
    {
        NCounters counters(nullptr, nullptr);
        // These are the parameter names that reach the file, in the order of the list. They differ
        // from the display names used for lookup, such as Metal-Wrap Frames, so changing one would
        // orphan counts already stored.
        const std::vector<std::string> names = {"Metal_FramesCount",        "Plastic_FramesCount",
                                                "Metal-Wrap_FramesCount",   "Plastic-Wrap_FramesCount",
                                                "PatternsCount",            "Rimless_LensesCount",
                                                "Beveled_LensesCount"};
        // Asserted first because the loop indexes the counters by the position of the names.
        ASSERT_EQ(counters.mTraceCounters.GetCounters().size(), names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(counters.mTraceCounters.GetCounters()[i]->mCount.GetName(), names[i]);
        }
        // Kind 5 leads to Metal-Wrap Frames and blank kind 2 to Patterns, as the reloaded counts
        // of 2 and 1 show below.
        counters.GetFrameCounter(5)->Increment();
        counters.GetFrameCounter(5)->Increment();
        counters.GetBlankCounter(2)->Increment();
        // A kind without a counter gives null and no error, unlike a lookup by name, so callers
        // have to check the result.
        EXPECT_EQ(counters.GetFrameCounter(3), nullptr);
        EXPECT_EQ(counters.GetBlankCounter(6), nullptr);
        EXPECT_EQ(counters.GetFrameCounter(1)->mName.GetValue(), "Metal Frames");
        EXPECT_EQ(counters.GetBlankCounter(1)->mName.GetValue(), "Beveled Lenses");
        NSetupSystem::Save(false);
    }
    EXPECT_NE(ReadFile("setup/generic.counters.xml").find("Metal-Wrap_FramesCount"), std::string::npos);
    // Read back by display name although stored by count name. Metal Frames was not incremented
    // and must still be 0, which shows that the kinds do not spill into each other.
    NCounters again(nullptr, nullptr);
    EXPECT_EQ(again.mTraceCounters.GetCounter("Metal-Wrap Frames")->mCount.GetValue(), 2);
    EXPECT_EQ(again.mTraceCounters.GetCounter("Patterns")->mCount.GetValue(), 1);
    EXPECT_EQ(again.mTraceCounters.GetCounter("Metal Frames")->mCount.GetValue(), 0);
}

TEST_F(CountersTest, ATraceCounterIsResetByItsResetValue)
{
    NCounters counters(nullptr, nullptr);
    NGenericCounter* patterns = counters.mTraceCounters.GetCounter("Patterns");
    patterns->Increment();
    // Only 0 triggers a reset. Writing the resting value 1 leaves the count alone.
    patterns->mReset.SetValue(1);
    EXPECT_EQ(patterns->mCount.GetValue(), 1);
    // Clears the count and returns the parameter to 1, ready for the next press.
    patterns->mReset.SetValue(0);
    EXPECT_EQ(patterns->mCount.GetValue(), 0);
    EXPECT_EQ(patterns->mReset.GetValue(), 1);
}

TEST_F(CountersTest, UnknownCountersAreNamedAsAsked)
{
    NCounters counters(nullptr, nullptr);
    // The lookup is exact: the real name has an underscore, not a space. The error has to quote
    // the name as it was asked for.
    const std::string machine = ErrorText([&] { counters.mMachineCounters.GetCounter("total traces"); });
    EXPECT_NE(machine.find("ERR_UNKNOWN_COUNTER : Unable to access specified machine counter: total traces"),
              std::string::npos)
        << machine;
    // Differs from Metal Frames in case only and is still unknown. The trace list uses the same
    // wording as the machine list, including the words machine counter.
    const std::string trace = ErrorText([&] { counters.mTraceCounters.GetCounter("metal frames"); });
    EXPECT_NE(trace.find("ERR_UNKNOWN_COUNTER : Unable to access specified machine counter: metal frames"),
              std::string::npos)
        << trace;
}

TEST_F(CountersTest, MaterialCountersAverageAndReset)
{
    NMaterialCounter counter("CR39");
    counter.mFullCount.SetValue(4);
    counter.mTotalTime.SetValue(10);
    // The average is the total time over the full count: 10 / 4 = 2.5.
    counter.UpdateAverageTime();
    EXPECT_DOUBLE_EQ(counter.mAvgTime.GetValue(), 2.5);
    // Gives the remaining counts a value other than 0, so that the checks after the reset mean
    // something.
    counter.mStopCount.SetValue(3);
    counter.mRecutCount.SetValue(2);

    // One write clears the three counts, the total time and the average. The average must go too,
    // or it would describe jobs that are no longer counted.
    counter.mReset.SetValue(0);
    for (const NUIIntParam* count : {&counter.mFullCount, &counter.mRecutCount, &counter.mStopCount}) {
        EXPECT_EQ(count->GetValue(), 0);
    }
    EXPECT_DOUBLE_EQ(counter.mTotalTime.GetValue(), 0);
    EXPECT_DOUBLE_EQ(counter.mAvgTime.GetValue(), 0);
    EXPECT_EQ(counter.mReset.GetValue(), 1);
}

TEST_F(CountersTest, MaterialCountersComeBackFromTheirFile)
{
    {
        NMaterialCounterList list;
        NMaterialCounter* cr39 = list.GetMaterialCounter("CR39");
        // A second request for the same name returns the same object, so counts for one material
        // are not split.
        EXPECT_EQ(list.GetMaterialCounter("CR39"), cr39);
        cr39->mFullCount.SetValue(4);
        cr39->mTotalTime.SetValue(10);
        list.GetMaterialCounter("Poly")->mStopCount.SetValue(7);
        // The material named ? can be counted in memory but is left out of the file, which is why
        // two counters come back and not three.
        list.GetMaterialCounter("?");
        ASSERT_TRUE(list.Save());
    }
    const std::string file = ReadFile(NMaterialCounterList::mPath);
    EXPECT_NE(file.find("materialCounters"), std::string::npos) << file;
    EXPECT_NE(file.find("crc"), std::string::npos) << file;
    EXPECT_EQ(file.find(">?<"), std::string::npos) << file;

    NMaterialCounterList list;
    // Loading is an explicit step for a bare list; NCounters does it during construction. The file
    // keeps the order in which the counters were created.
    list.LoadFromFile();
    ASSERT_EQ(list.GetCounters().size(), 2u);
    EXPECT_EQ(list.GetCounters()[0]->mName.GetValue(), "CR39");
    EXPECT_EQ(list.GetCounters()[0]->mFullCount.GetValue(), 4);
    EXPECT_DOUBLE_EQ(list.GetCounters()[0]->mTotalTime.GetValue(), 10);
    EXPECT_EQ(list.GetCounters()[1]->mName.GetValue(), "Poly");
    EXPECT_EQ(list.GetCounters()[1]->mStopCount.GetValue(), 7);
    // A material new to the file starts at zero.
    NMaterialCounter* glass = list.GetMaterialCounter("Glass");
    EXPECT_EQ(glass->mFullCount.GetValue(), 0);
    EXPECT_EQ(list.GetCounters().size(), 3u);
}

TEST_F(CountersTest, MaterialCountersFollowTheLibraryAndKeepWhatTheFileHolds)
{
    {
        NMaterialCounterList stored;
        // Stored in the opposite order to the library below, with Glass absent from that library,
        // so the result shows which source decides the order.
        stored.GetMaterialCounter("Glass")->mFullCount.SetValue(5);
        stored.GetMaterialCounter("CR39")->mFullCount.SetValue(4);
        stored.GetMaterialCounter("CR39")->mTotalTime.SetValue(10);
        ASSERT_TRUE(stored.Save());
    }
    // Builds the smallest material entry these tests need, with the same text as name and default
    // name.
    auto material = [](const std::string& name, int type) {
        return "<Material><name>" + name + "</name><Default_Name>" + name + "</Default_Name><dcs_lmattype>" +
               std::to_string(type) + "</dcs_lmattype></Material>";
    };
    WriteFile("setup/materials.xml",
              "<?xml version=\"1.0\"?>\n<root>" + material("CR39", 1) + material("Poly", 2) + "</root>\n");
    NMaterialLibrary library("./setup/materials.xml", "");
    library.Load();
    // Stops here if the library did not load, since the counter checks below would then fail for
    // another reason.
    ASSERT_EQ(library.GetMaterials().size(), 2u);

    // Construction loads the stored counters first and then adds a counter for each library
    // material that has none.
    NCounters counters(nullptr, &library);

    const auto& list = counters.mMaterialCounters.GetCounters();
    // Glass and CR39 come from the file in file order, then Poly from the library. Glass stays
    // although the library no longer knows it, so its count is not lost.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->mName.GetValue(), "Glass");
    EXPECT_EQ(list[0]->mFullCount.GetValue(), 5);
    EXPECT_EQ(list[1]->mName.GetValue(), "CR39");
    // Nobody called UpdateAverageTime here, yet 10 / 4 = 2.5 is available once construction is
    // done.
    EXPECT_DOUBLE_EQ(list[1]->mAvgTime.GetValue(), 2.5);
    EXPECT_EQ(list[2]->mName.GetValue(), "Poly");
    EXPECT_EQ(list[2]->mFullCount.GetValue(), 0);
    // The test calls no save after building the counters, so construction itself must have written
    // the new material to the file.
    EXPECT_NE(ReadFile(NMaterialCounterList::mPath).find("Poly"), std::string::npos);
}

} // namespace
