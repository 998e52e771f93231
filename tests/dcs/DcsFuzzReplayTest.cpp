#include "DcsTestSupport.h"
#include "fuzz/DcsFuzzEntry.h"
#include "tests/support/FuzzCorpus.h"
#include "utils/NLog.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Every input the fuzzer kept, replayed under the sanitizers of the test build: none
// may crash, hang or throw anything but the program's own exceptions.
TEST(DcsFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    const DcsTest::QuietConsole quiet;
    NLog::mMinLogLevel = 0;
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZANDOR_DCS_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(ZandorFuzz::DcsPacketFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0U);
}

// The corpus of the fast target, which reads the same bytes without the tray.
TEST(DcsFrameFuzzCorpus, ReplaysClean)
{
    ZandorTest::ScratchDir scratch;
    const DcsTest::QuietConsole quiet;
    NLog::mMinLogLevel = 0;
    EXPECT_GT(ZandorTest::ReplayCorpus(ZANDOR_DCS_FRAME_FUZZ_CORPUS, ZandorFuzz::DcsFrameFuzzOne), 0U);
}
