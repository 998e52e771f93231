#include "utils/NCommandRunner.h"
#include "utils/NProcessCommandRunner.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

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

TEST(NProcessCommandRunnerTest, VariablesGivenForOneCommandReachItAloneAndReplaceTheProgramsOwn)
{
    ::setenv("ZANDOR_RUNNER_TEST", "program's", 1);
    ::setenv("ZANDOR_RUNNER_KEPT", "kept", 1);
    NProcessCommandRunner runner;
    const NCommandResult given = runner.RunInEnvironment(
        {"/bin/sh", "-c", "printf '%s|%s|%s' \"$ZANDOR_RUNNER_TEST\" \"$LC_ALL\" \"$ZANDOR_RUNNER_KEPT\""},
        {"ZANDOR_RUNNER_TEST=given", "LC_ALL=C"});
    EXPECT_EQ(given.mOutput, "given|C|kept");
    const NCommandResult plain = runner.Run({"/bin/sh", "-c", "printf '%s' \"$ZANDOR_RUNNER_TEST\""});
    EXPECT_EQ(plain.mOutput, "program's");
    ::unsetenv("ZANDOR_RUNNER_TEST");
    ::unsetenv("ZANDOR_RUNNER_KEPT");
}

TEST(NProcessCommandRunnerTest, ErrorOutputIsCollectedApartOnlyWhenAskedFor)
{
    NProcessCommandRunner runner;
    const std::vector<std::string> command = {"/bin/sh", "-c", "printf out; printf err >&2; exit 3"};

    testing::internal::CaptureStderr();
    const NCommandResult collected = runner.RunCollectingErrors(command);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(collected.mStarted);
    EXPECT_EQ(collected.mExitCode, 3);
    EXPECT_EQ(collected.mOutput, "out");
    EXPECT_EQ(collected.mErrorOutput, "err");

    // Every other call leaves a command's complaints on this program's standard error.
    testing::internal::CaptureStderr();
    const NCommandResult plain = runner.Run(command);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "err");
    EXPECT_EQ(plain.mOutput, "out");
    EXPECT_EQ(plain.mErrorOutput, "");

    EXPECT_FALSE(runner.RunCollectingErrors({"zandor-no-such-program"}).mStarted);
}

TEST(NProcessCommandRunnerTest, AChildThatFillsItsErrorPipeFirstIsStillReadToTheEnd)
{
    // More than a pipe holds on standard error before anything on standard output: a
    // reader that waited on the output alone would wait for ever.
    NProcessCommandRunner runner(20000);
    const NCommandResult result =
        runner.RunCollectingErrors({"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; printf done"});
    EXPECT_EQ(result.mExitCode, 0);
    EXPECT_EQ(result.mOutput, "done");
    EXPECT_EQ(result.mErrorOutput, std::string(300000, 'e'));
}

TEST(NScriptedCommandRunnerTest, ScriptedErrorOutputGoesWhereARealProgramsWould)
{
    NScriptedCommandRunner runner;
    runner.SetResult({"ls", "/dev/input"}, NCommandResult{true, 2, "", "ls: cannot access '/dev/input'\n"});

    testing::internal::CaptureStderr();
    const NCommandResult plain = runner.Run({"ls", "/dev/input"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ls: cannot access '/dev/input'\n");
    EXPECT_EQ(plain.mErrorOutput, "");
    EXPECT_EQ(plain.mExitCode, 2);

    testing::internal::CaptureStderr();
    const NCommandResult collected = runner.RunCollectingErrors({"ls", "/dev/input"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(collected.mErrorOutput, "ls: cannot access '/dev/input'\n");
    EXPECT_EQ(runner.CountCalls({"ls", "/dev/input"}), 2);
}

TEST(NScriptedCommandRunnerTest, TheVariablesOfACallArePartOfItsScriptAndRecord)
{
    NScriptedCommandRunner runner;
    runner.SetResult({"apt", "install"}, {"LC_ALL=C"}, NCommandResult{true, 0, "in English"});
    EXPECT_EQ(runner.RunInEnvironment({"apt", "install"}, {"LC_ALL=C"}).mOutput, "in English");
    // The same command line without the variable is another command.
    EXPECT_FALSE(runner.Run({"apt", "install"}).mStarted);
    EXPECT_EQ(runner.GetCallEnvironments(), (std::vector<NCommandEnvironment>{{"LC_ALL=C"}, {}}));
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
