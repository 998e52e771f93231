#include "fuzz/XliffFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

// The translation files the fuzzer kept, read and exported in a scratch folder.
TEST(XliffFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    testing::internal::CaptureStdout();
    const size_t replayed = ZandorTest::ReplayCorpus(ZANDOR_XLIFF_FUZZ_CORPUS, ZandorFuzz::XliffFuzzOne);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(replayed, 0U);
}
