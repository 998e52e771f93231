#include "tests/cycle/app/ZandorChild.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The built program, started as the instrument starts it, in a scratch folder laid
// out for simulation. No broker listens on the port these runs are given.

namespace fs = std::filesystem;
using AppTest::ZandorChild;

namespace {

constexpr int NO_BROKER_PORT = 1;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ZandorProgram : public testing::Test {
protected:
    void SetUp() override
    {
        AppTest::PrepareSimulationFolder();
    }

    int Run(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        ZandorChild child(arguments, AppTest::SimulationEnvironment(NO_BROKER_PORT), input);
        const int status = child.Wait(ZandorTest::Scaled(std::chrono::seconds(120)));
        mOutput = child.Output();
        return status;
    }
    bool Printed(const std::string& text) const { return mOutput.find(text) != std::string::npos; }

    ZandorTest::ScratchDir mScratch;
    std::string mOutput;
};

} // namespace

TEST_F(ZandorProgram, CommandLineModesEndWithTheirStatus)
{
    struct Case {
        std::vector<std::string> mArguments;
        std::string mInput;
        int mStatus;
        std::vector<std::string> mPrinted;
        std::vector<std::string> mNotPrinted;
    };
    const std::vector<Case> cases = {
        {{"--cmd"}, "7\n", 0, {"Arg : 1 --cmd", "Create Machine ", "Create Cycle ", "Test command line"},
         {"Create UI ", "Create Connector "}},
        {{"any", "CONSOLE"}, "", 1, {"Arg : 2 CONSOLE", "Starting Console App for testing Tracer"},
         {"Create Machine ", "Startup Count with Error"}},
        {{"CONSOLE", "--cmd"}, "", 1, {"Starting Console App for testing Tracer"}, {"Test command line"}},
        // "--cmd" counts only as the first argument: this is a full start, and without
        // a broker the HMI stage fails, which must not end as a success.
        {{"any", "--cmd"}, "", 2,
         {"Create UI ", "W6UI construction caught std exception: Unable to connect to server!",
          "a stage failed"},
         {"Test command line", "Start Cycle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mArguments.front() + (c.mArguments.size() > 1 ? " " + c.mArguments[1] : ""));
        EXPECT_EQ(Run(c.mArguments, c.mInput), c.mStatus) << mOutput;
        EXPECT_TRUE(Printed("Hello World!\n\n"));
        for (const std::string& text : c.mPrinted) {
            EXPECT_TRUE(Printed(text)) << text;
        }
        for (const std::string& text : c.mNotPrinted) {
            EXPECT_FALSE(Printed(text)) << text;
        }
    }
}

TEST_F(ZandorProgram, TranslationExportWritesEveryOtherLanguageOfEveryNamespace)
{
    ASSERT_EQ(Run({"--xliff"}), 0) << mOutput;
    EXPECT_TRUE(Printed("Updating XLiff files.\n"));
    EXPECT_TRUE(Printed("Done.\n"));
    EXPECT_TRUE(Printed("Create Cycle "));
    EXPECT_FALSE(Printed("Create UI "));

    const std::vector<std::string> namespaces = {"NUtils", "ZDR", "NJob", "NDcs", "NTool", "Q7"};
    const std::vector<std::string> languages = {"fr", "de", "it", "es", "pt", "zh", "ko", "el", "jp"};
    for (const std::string& name : namespaces) {
        EXPECT_FALSE(fs::exists("lang/" + name + ".en.xliff")) << name;
        for (const std::string& language : languages) {
            EXPECT_TRUE(fs::exists("lang/" + name + "." + language + ".xliff")) << name << " " << language;
        }
    }
    // The program's own tables are in "ZDR": the machine's texts are known by now.
    const std::string zdr = ReadFile("lang/ZDR.de.xliff");
    EXPECT_NE(zdr.find("<group id=\"NCommPreferences\""), std::string::npos);
    EXPECT_NE(zdr.find("target-language=\"de\""), std::string::npos);
    EXPECT_NE(zdr.find("Needs translation count = "), std::string::npos);
}

TEST_F(ZandorProgram, ANormalExitWritesTheLogsQueuedLastLine)
{
    // The line is queued just before main returns, well inside the log thread's second.
    ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
    EXPECT_NE(ReadFile("logs/init.log").find("Program ends with exit status 0"), std::string::npos);
}

TEST_F(ZandorProgram, EveryStartCountsUntilTheStartUpStateConfirmsIt)
{
    // "--cmd" never runs the cycle, so no start is confirmed.
    for (const char* expected : {"0", "1", "2"}) {
        ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
        EXPECT_EQ(ReadFile("logs//StartupLog.log"), expected);
    }
}

TEST_F(ZandorProgram, OlderTracerRecordsMoveIntoTheSetupFolder)
{
    fs::create_directories("old");
    std::ofstream("old/Setup.dat", std::ios::binary) << std::string(192, '\x11');
    std::ofstream("old/Constants.dat", std::ios::binary) << std::string(64, '\x22');
    ASSERT_EQ(Run({"--cmd"}, "1\n"), 0) << mOutput;
    EXPECT_FALSE(fs::exists("old/Setup.dat"));
    EXPECT_FALSE(fs::exists("old/Constants.dat"));
    EXPECT_TRUE(fs::exists("setup/Setup.dat"));
    EXPECT_TRUE(fs::exists("setup/Constants.dat"));
}
