// The log files page's command handling: which file a value opens in the viewer.
#include "pages/PageLogFiles.h"
#include "tests/hmi/HmiTestSupport.h"
#include "utils/NFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using Argv = std::vector<std::string>;

class PageLogFilesTest : public testing::Test {
protected:
    HmiTest::HmiRig rig;
    PageLogFiles page;
};

TEST_F(PageLogFilesTest, EachButtonOpensItsFileBelowTheWorkingFolder)
{
    const std::string here = NFolder::GetCurrentWorkingDirectory();
    const struct {
        const char* value;
        std::string path;
    } buttons[] = {{"machine.log", here + "/logs/machine.log"},
                   {"cycle.log", here + "/logs/cycle.log"},
                   {"comm.log", here + "/logs/comm.log"},
                   {"LAST_JOB", here + "/temp/LastSentJob.job"}};
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.value);
        const Argv viewer = {"xdg-open", button.path};
        // Not scripted: the viewer cannot start, which the page does not report.
        page.Command.SetValue(button.value);
        EXPECT_EQ(rig.mRunner->CountCalls(viewer), 1);
        EXPECT_EQ(page.Command.GetValue(), button.value) << "the value stays";
        // Pressed again, the same value opens the file again.
        page.Command.SetValue(button.value);
        EXPECT_EQ(rig.mRunner->CountCalls(viewer), 2);
    }
    EXPECT_EQ(rig.mRunner->GetCalls().size(), 8u);
}

TEST_F(PageLogFilesTest, AValueThatIsNoButtonsOpensNothing)
{
    const char* const values[] = {
        "",
        "other.log",
        "segfault.log",
        "../setup/password.xml",
        "..",
        "logs/machine.log",
        "/etc/passwd",
        "machine.log; rm -rf /",
        "machine.log ",
        " machine.log",
        "machine.log\n",
        "MACHINE.LOG",
        "last_job",
        "LAST_JOB/../../setup/password.xml",
        "temp/LastSentJob.job",
    };
    for (const char* value : values) {
        page.Command.SetValue(value);
    }
    EXPECT_TRUE(rig.mRunner->GetCalls().empty());
    EXPECT_EQ(PageLogFiles::FileFor("comm.log"), "logs/comm.log");
    EXPECT_EQ(PageLogFiles::FileFor("../comm.log"), "");
}

// The viewer follows links: a link planted at a log's name would show the operator
// any file the program's user may read. Such a name is no log; its button stays and
// opens nothing, and the log says why. The plain file beside it still opens.
TEST_F(PageLogFilesTest, ALinkOrOtherNoPlainFileAtAButtonsNameIsNotOpened)
{
    namespace fs = std::filesystem;
    fs::create_directories("logs");
    fs::create_directories("temp");
    std::ofstream("secret.txt") << "not a log";
    std::ofstream("logs/cycle.log") << "a log";
    fs::create_symlink(fs::absolute("secret.txt"), "logs/machine.log");
    fs::create_directory("logs/comm.log");
    // Not at a log's name: the log writer itself would wait on it.
    ASSERT_EQ(::mkfifo("temp/LastSentJob.job", 0600), 0);
    const std::string here = NFolder::GetCurrentWorkingDirectory();

    for (const char* value : {"machine.log", "comm.log", "LAST_JOB", "cycle.log"}) {
        page.Command.SetValue(value);
    }

    EXPECT_EQ(rig.mRunner->GetCalls(), (std::vector<Argv>{{"xdg-open", here + "/logs/cycle.log"}}));
    for (const char* file : {"logs/machine.log", "logs/comm.log", "temp/LastSentJob.job"}) {
        EXPECT_TRUE(HmiTest::LogHas(std::string("Log file ") + file + " is a link or no plain file; not opened"))
            << file;
    }
}

} // namespace
