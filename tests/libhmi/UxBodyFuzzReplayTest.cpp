#include "fuzz/UxBodyFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"

#include <gtest/gtest.h>

// The broker bodies the fuzzer kept, read through the record codec.
TEST(UxBodyFuzzCorpus, ReplaysClean)
{
    EXPECT_GT(ZandorTest::ReplayCorpus(ZANDOR_UX_BODY_FUZZ_CORPUS, ZandorFuzz::UxBodyFuzzOne), 0U);
}
