#include "utils/NCommandRunner.h"
#include "utils/NProcessCommandRunner.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(NProcessCommandRunnerTest, RunsTheArgumentVectorWithoutAShell)
{
    NProcessCommandRunner runner;
    // Shell syntax inside an argument stays text: nothing is expanded or chained.
    const NCommandResult result = runner.Run({"printf", "%s|", "a b", "$HOME; echo hacked"});
    EXPECT_TRUE(result.mStarted);
    EXPECT_EQ(result.mExitCode, 0);
    EXPECT_EQ(result.mOutput, "a b|$HOME; echo hacked|");
}

TEST(NProcessCommandRunnerTest, ReportsExitCodesAndProgramsThatCannotStart)
{
    NProcessCommandRunner runner;
    EXPECT_EQ(runner.Run({"false"}).mExitCode, 1);
    // A path, a name found nowhere on PATH, and a folder: none can start, on every
    // C library and under an emulator too (where the child would only exit 127).
    for (const char* program : {"/nonexistent/program", "zandor-no-such-program", "/tmp"}) {
        EXPECT_FALSE(runner.Run({program}).mStarted) << program;
    }
    EXPECT_FALSE(runner.Run({}).mStarted);
}

TEST(NProcessCommandRunnerTest, KillsAProgramThatRunsPastTheLimit)
{
    NProcessCommandRunner runner(200);
    const auto start = std::chrono::steady_clock::now();
    const NCommandResult result = runner.Run({"sleep", "10"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(result.mStarted);
    EXPECT_EQ(result.mExitCode, -1);
}

TEST(NScriptedCommandRunnerTest, AnswersFromTheScriptAndRecordsEveryCall)
{
    auto runner = std::make_shared<NScriptedCommandRunner>();
    runner->SetOutput({"hostname", "-I"}, "10.1.2.3 \n");
    runner->SetResult({"/usr/bin/sync"}, NCommandResult{true, 0, ""});
    NCommandRunner::Install(runner);

    EXPECT_EQ(NCommandRunner::Get()->Run({"hostname", "-I"}).mOutput, "10.1.2.3 \n");
    EXPECT_TRUE(NCommandRunner::Get()->Run({"/usr/bin/sync"}).mStarted);
    EXPECT_TRUE(NCommandRunner::Get()->Run({"/usr/bin/sync"}).mStarted);
    EXPECT_FALSE(NCommandRunner::Get()->Run({"lsblk"}).mStarted);

    EXPECT_EQ(runner->CountCalls({"/usr/bin/sync"}), 2);
    const std::vector<std::vector<std::string>> expected = {
        {"hostname", "-I"}, {"/usr/bin/sync"}, {"/usr/bin/sync"}, {"lsblk"}};
    EXPECT_EQ(runner->GetCalls(), expected);

    NCommandRunner::Install(nullptr);
    EXPECT_EQ(NCommandRunner::Get()->Run({"printf", "real"}).mOutput, "real");
}

} // namespace
