#include "fuzz/TracerRecordFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

// The record files the fuzzer kept, read by the core's start-up in a scratch folder.
TEST(TracerRecordFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    EXPECT_GT(ZandorTest::ReplayCorpus(ZANDOR_TRACER_RECORD_FUZZ_CORPUS, ZandorFuzz::TracerRecordFuzzOne), 0U);
}
