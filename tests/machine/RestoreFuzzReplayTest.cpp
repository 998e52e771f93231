#include "fuzz/RestoreFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"
#include "tests/support/ScratchDir.h"
#include "utils/NLog.h"

#include <gtest/gtest.h>

// The backup archives the fuzzer kept, restored in a scratch folder; the entry itself
// checks that nothing outside the working folder changed.
TEST(RestoreFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    NLog::mMinLogLevel = 0;
    testing::internal::CaptureStdout();
    const size_t replayed = ZandorTest::ReplayCorpus(ZANDOR_RESTORE_FUZZ_CORPUS, ZandorFuzz::RestoreArchiveFuzzOne);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(replayed, 0U);
}
