#include "fuzz/SetupFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"
#include "tests/support/ScratchDir.h"
#include "utils/NLog.h"

#include <gtest/gtest.h>

// The settings files the fuzzer kept, read and saved in a scratch folder as the fuzz
// target does.
TEST(SetupFileFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    NLog::mMinLogLevel = 0;
    EXPECT_GT(ZandorTest::ReplayCorpus(ZANDOR_SETUP_FUZZ_CORPUS, ZandorFuzz::SetupFileFuzzOne), 0U);
}
