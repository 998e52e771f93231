/*
 * Lets one log line of each kind through per period and reports how many were held back. A manual
 * clock stands in for real time, so the edges of a period can be hit to the millisecond. The
 * throttle hands its lines to the log, and the tests then read the tools log back once a marker
 * has arrived in it.
 */
#include "utils/NLineThrottle.h"

#include "utils/NManualTickClock.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ZandorTest::ReadFile;
using ZandorTest::WaitUntil;

size_t Count(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// The log's lines up to a marker logged last, which the log writes after them.
std::string LinesUpToMarker(const NLogSource& source)
{
    // The marker goes straight to the log, so the throttle cannot hold it back. The wait is for
    // exactly one, so this works once per log file.
    NLog::Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_1, "marker");
    const std::string file = NLog::GetLogFileName(NLog::LOG_TOOLS);
    WaitUntil([&] { return Count(ReadFile(file), "marker") == 1; });
    return ReadFile(file);
}

TEST(NLineThrottle, OneLineOfEachKindAPeriodThatCountsTheOnesHeldBack)
{
    ZandorTest::ScratchDir scratch;
    const auto clock = std::make_shared<NManualTickClock>(1000000000);
    NTickClock::Install(clock);
    const NLogSource source("Throttled");
    NLineThrottle throttle;
    // The kind is the format text, not the finished line: "caller 0 came" and "caller 1 came" are
    // one kind, "left" is another. Of each kind the first is written and four are held.
    for (int i = 0; i < 5; ++i) {
        throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "caller %d came", i);
        throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "caller %d left", i);
    }
    clock->AdvanceMs(NLineThrottle::PERIOD_MS - 1);
    // One millisecond before the period ends this line is still held, which makes five.
    throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "caller %d came", 5);
    // A line the log's level drops is neither written nor counted.
    NLog::mMinLogLevel = 3;
    throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "caller %d came", 6);
    // The level is shared by the whole log, so it is put back at once.
    NLog::mMinLogLevel = 7;
    clock->AdvanceMs(1);
    // Exactly one full period after the first line the next gets through, with the count of five
    // written ahead of it.
    throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "caller %d came", 7);

    const std::string lines = LinesUpToMarker(source);
    EXPECT_EQ(Count(lines, " came"), 2u) << lines;
    EXPECT_EQ(Count(lines, "caller 0 came\n"), 1u) << lines;
    EXPECT_NE(lines.find("5 more lines like the next were held back\n"), std::string::npos) << lines;
    EXPECT_LT(lines.find("5 more lines like the next were held back\n"), lines.find("caller 7 came\n")) << lines;
    // Four lines of this kind were held too, but no later one came to carry their count, so the
    // log does not mention them.
    EXPECT_EQ(Count(lines, " left"), 1u) << lines;
    EXPECT_EQ(Count(lines, "caller 0 left\n"), 1u) << lines;
}

TEST(NLineThrottle, APeriodOfNothingHoldsNothingBack)
{
    ZandorTest::ScratchDir scratch;
    const NLogSource source("Unthrottled");
    // With a period of 0 even lines logged at the same moment all pass, and no count is written.
    NLineThrottle throttle(0);
    for (int i = 0; i < 5; ++i) {
        throttle.Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "line %d", i);
    }
    const std::string lines = LinesUpToMarker(source);
    EXPECT_EQ(Count(lines, "Unthrottled: line "), 5u) << lines;
    EXPECT_EQ(Count(lines, "held back"), 0u) << lines;
}

} // namespace
