/*
 * Writes log lines to one file per category. Log queues a line and a writer takes the queue in
 * passes, so the tests log, wait until the text turns up in the file and then check it. They rely
 * on the order within a file: once the last line is there, the earlier ones have been handled. The
 * minimum level is static state, which a test that changes it has to put back.
 */
#include "utils/NLog.h"

#include "tests/support/ScratchDir.h"
#include "tests/utils/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using ZandorTest::ReadFile;
using ZandorTest::WaitUntil;

// The lines of a log file with their time stamps checked ("MM/DD/YYYY hh:mm:ss.mmm ")
// and taken off; a line without a proper stamp comes back whole, marked "BAD STAMP".
std::vector<std::string> Unstamped(const std::string& text)
{
    // In this pattern a 0 stands for any digit, and every other character has to match exactly.
    const std::string form = "00/00/0000 00:00:00.000 ";
    std::vector<std::string> lines;
    size_t start = 0;
    // A line counts once its newline is there, so a half-written one at the end is not returned.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        bool stamped = line.size() >= form.size();
        for (size_t i = 0; stamped && i < form.size(); ++i) {
            // The length was checked above, so both indexes are in range. The cast keeps bytes
            // above 7F from reaching isdigit as negative numbers, which it does not allow.
            stamped = form[i] == '0' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == form[i];
        }
        lines.push_back(stamped ? line.substr(form.size()) : "BAD STAMP " + line);
    }
    return lines;
}

size_t CountLines(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(NLogTest, LinesOfSeveralThreadsLandInTheirCategoryFilesInOrder)
{
    ZandorTest::ScratchDir scratch;
    const NLogSource source("Tester");
    std::vector<std::thread> threads;
    // Threads 0 and 2 write to comm and 1 and 3 to dcs, 50 lines each, so each file ends up with
    // 100.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&source, t] {
            for (int i = 0; i < 50; ++i) {
                NLog::Log(&source, t % 2 == 0 ? NLog::LOG_COMM : NLog::LOG_DCS, NLog::LOG_LEVEL_4, "thread %d line %d",
                          t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Joining shows that the lines were handed over, not that they were written, so the files have
    // to be waited for.
    ASSERT_TRUE(WaitUntil([] {
        return CountLines(ReadFile("logs/comm.log"), "\n") == 100 && CountLines(ReadFile("logs/dcs.log"), "\n") == 100;
    }));
    const std::string comm = ReadFile("logs/comm.log");
    const std::vector<std::string> lines = Unstamped(comm);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[USR] Tester: thread 0 line 0"), 1);
    // Each of the 100 lines starts with its own tag and source, so no line was written into the
    // middle of another.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("[USR] Tester: thread ", 0) == 0; }), 100);
    EXPECT_EQ(CountLines(comm, "thread 1 "), 0u);
    // One thread's lines keep their order.
    EXPECT_LT(comm.find("thread 2 line 9\n"), comm.find("thread 2 line 10\n"));
    EXPECT_EQ(CountLines(ReadFile("logs/dcs.log"), "thread 3 line"), 50u);
    // Nothing was logged to this category. Its file exists because it comes before the ones in
    // use.
    EXPECT_TRUE(std::filesystem::exists("logs/init.log"));
    // Only categories up to the last one with lines are opened, when a pass starts with
    // all its lines queued. A marker in the last category ends a pass; a single line
    // queued right after it is the whole of the next pass, whatever the threads' speed.
    NLog::Log(&source, NLog::LOG_PVT_SENDER, NLog::LOG_LEVEL_4, "end of pass");
    const std::string last = NLog::GetLogFileName(NLog::LOG_PVT_SENDER);
    ASSERT_TRUE(WaitUntil([&last] { return CountLines(ReadFile(last), "end of pass") == 1; }));
    // The file is removed between two passes, so it can come back only if the next one opens
    // categories beyond the last that has lines.
    std::filesystem::remove("logs/tpl.log");
    NLog::Log(&source, NLog::LOG_DCS, NLog::LOG_LEVEL_4, "last line");
    ASSERT_TRUE(WaitUntil([] { return CountLines(ReadFile("logs/dcs.log"), "last line") == 1; }));
    EXPECT_FALSE(std::filesystem::exists("logs/tpl.log"));
}

TEST(NLogTest, TagsLevelsAndLongMessagesFollowTheLineFormat)
{
    ZandorTest::ScratchDir scratch;
    const NLogSource source("Src");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_0, "zero");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_2, "two");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_6, "six");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_7, "seven");
    // The form that takes a text as source tags differently: level 7 is USR here, but DBG with an
    // NLogSource.
    NLog::Log(std::string("Text"), NLog::LOG_SYS, NLog::LOG_LEVEL_7, "text seven");
    NLog::Log(std::string("Text"), NLog::LOG_SYS, NLog::LOG_LEVEL_5, "text five");
    // A null source is accepted, and the line is dropped without a trace in the expected list.
    NLog::Log(static_cast<const NLogSource*>(nullptr), NLog::LOG_SYS, NLog::LOG_LEVEL_0, "no source");
    // The message is cut to 2046 characters, and the next line still starts on a line of its own.
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_1, "%s", std::string(3000, 'm').c_str());
    // The limit itself still passes: level 4 is kept and level 5 is dropped.
    NLog::mMinLogLevel = 4;
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_5, "dropped");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_4, "kept");
    // Put back without waiting for the writer, so the test relies on Log judging the level when it
    // is called.
    NLog::mMinLogLevel = 7;

    // "kept" is logged last, so once it can be read the lines before it are in the file as well.
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/sys.log").find("kept") != std::string::npos; }));
    const std::string sys = ReadFile("logs/sys.log");
    const std::vector<std::string> expected = {
        "[ERR] Src: zero", "[WRN] Src: two", "[SWD] Src: six", "[DBG] Src: seven", "[USR] Text: text seven",
        "[SWD] Text: text five", "[ERR] Src: " + std::string(2046, 'm'), "[USR] Src: kept",
    };
    EXPECT_EQ(Unstamped(sys), expected);
    EXPECT_EQ(sys.back(), '\n');
}

TEST(NLogTest, AFolderRemovedWhileTheLogRunsIsMadeAgain)
{
    ZandorTest::ScratchDir scratch;
    const NLogSource source("Src");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_0, "before");
    // The wait makes sure that the folder and the file exist and are in use before they are taken
    // away.
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/sys.log").find("before") != std::string::npos; }));
    std::filesystem::remove_all("logs");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_0, "after");
    // A file still held open from before would take the line without showing it under this name,
    // so the writer has to open it by name again.
    EXPECT_TRUE(WaitUntil([] { return ReadFile("logs/sys.log").find("after") != std::string::npos; }));
}

TEST(NLogTest, ALinkPlantedAtALogsNameIsNotFollowed)
{
    ZandorTest::ScratchDir scratch;
    std::filesystem::create_directories("logs");
    std::filesystem::create_directories("elsewhere");
    std::ofstream("elsewhere/victim") << "kept";
    // One link at a file that exists, one at a name that does not yet.
    std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/victim"), "logs/comm.log");
    // Opening this one for appending would create elsewhere/made through the link.
    std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/made"), "logs/sys.log");
    const NLogSource source("Link");
    NLog::Log(&source, NLog::LOG_COMM, NLog::LOG_LEVEL_0, "steered");
    NLog::Log(&source, NLog::LOG_SYS, NLog::LOG_LEVEL_0, "steered");
    NLog::Log(&source, NLog::LOG_UI, NLog::LOG_LEVEL_0, "first");
    // The two refused files must not stop the pass: a category after them still gets its line.
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/ui.log").find("first") != std::string::npos; }));
    // One more pass, so that whatever was queued before it has been handled.
    NLog::Log(&source, NLog::LOG_UI, NLog::LOG_LEVEL_0, "second");
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/ui.log").find("second") != std::string::npos; }));

    EXPECT_EQ(ReadFile("elsewhere/victim"), "kept");
    EXPECT_FALSE(std::filesystem::exists("elsewhere/made"));
    // The link is left where it is, neither replaced by a log file nor removed.
    EXPECT_TRUE(std::filesystem::is_symlink("logs/comm.log"));
}

TEST(NLogTest, FileOverItsLimitMovesToTheOlderGeneration)
{
    ZandorTest::ScratchDir scratch;
    std::filesystem::create_directory("logs");
    // tools: 61 KB is over its 60; comm: 512999 bytes is 512 KB, not over 512.
    std::ofstream("logs/tools.log") << std::string(61000, 't');
    std::ofstream("logs/tools0.log") << "stale";
    // Sizes count in thousands of bytes, rounded down: 61000 gives 61, which is more than 60, and
    // 512999 gives 512, which is not more than 512. With 1024 to the KB the first would come to 59
    // and stay.
    std::ofstream("logs/comm.log") << std::string(512999, 'c');
    const NLogSource source("Rot");
    NLog::Log(&source, NLog::LOG_TOOLS, NLog::LOG_LEVEL_4, "fresh");
    NLog::Log(&source, NLog::LOG_COMM, NLog::LOG_LEVEL_4, "appended");

    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/tools.log").find("fresh") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([] { return ReadFile("logs/comm.log").find("appended") != std::string::npos; }));
    // The old content arrives whole and replaces the stale file of the older generation.
    EXPECT_EQ(ReadFile("logs/tools0.log"), std::string(61000, 't'));
    // The 61000 letters had no newline, so a single one means that the new file starts with the
    // fresh line.
    EXPECT_EQ(CountLines(ReadFile("logs/tools.log"), "\n"), 1u);
    EXPECT_EQ(ReadFile("logs/comm.log").substr(0, 512999), std::string(512999, 'c'));
    EXPECT_FALSE(std::filesystem::exists("logs/comm0.log"));
    EXPECT_EQ(NLog::GetLogFileName(NLog::LOG_DCS), "logs/dcs.log");
    // A category's name may hold a space, and it goes into the file name as it is.
    EXPECT_EQ(NLog::GetLogFileName(NLog::LOG_TEST_SCREEN), "logs/test screen.log");
}

TEST(NLogTest, SafeStringMarksEveryNonPrintableByte)
{
    // E9 is negative where char is signed, so it has to be taken as unsigned to come out as two
    // digits.
    EXPECT_EQ(NLog::GetCStyleSafeString(std::string("A\x0D\x0A\xE9", 4)), "A<0D><0A><E9>");
    // The length is given because the text holds a zero byte, which would otherwise end it. Space
    // and ~ are the first and last printable characters and stay as they are, while 7F, right
    // after ~, is marked.
    EXPECT_EQ(NLog::GetCStyleSafeString(std::string("a b~\x7F\x00", 6)), "a b~<7F><00>");
}

} // namespace
