#include "utils/NCommandRunner.h"
#include "utils/NProcessCommandRunner.h"
#include "utils/NScriptedCommandRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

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

// An install takes longer than any probe: a command given a limit of its own runs
// past the runner's, and the runner's still holds for every other command.
TEST(NProcessCommandRunnerTest, ACommandGivenALongerLimitIsNotKilledAtTheRunnersOwn)
{
    NProcessCommandRunner runner(200);
    const std::vector<std::string> slow = {"/bin/sh", "-c", "sleep 1; printf done"};
    NCommandOptions options;
    options.mTimeLimit = std::chrono::seconds(30);
    const NCommandResult given = runner.RunWith(slow, options);
    EXPECT_EQ(given.mExitCode, 0);
    EXPECT_EQ(given.mOutput, "done");

    const NCommandResult plain = runner.Run(slow);
    EXPECT_TRUE(plain.mStarted);
    EXPECT_EQ(plain.mExitCode, -1);
    // The variables and the errors of the same options reach the command too.
    options.mEnvironment = {"ZANDOR_RUNNER_TEST=given"};
    options.mCollectErrors = true;
    const NCommandResult all =
        runner.RunWith({"/bin/sh", "-c", "sleep 1; printf \"$ZANDOR_RUNNER_TEST\"; printf err >&2"}, options);
    EXPECT_EQ(all.mExitCode, 0);
    EXPECT_EQ(all.mOutput, "given");
    EXPECT_EQ(all.mErrorOutput, "err");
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

TEST(NScriptedCommandRunnerTest, TheOptionsOfEveryCallAreRecordedAndTheLimitChangesNoAnswer)
{
    NScriptedCommandRunner runner;
    runner.SetResult({"apt", "install"}, {"LC_ALL=C"}, NCommandResult{true, 0, "in English", "W: slow\n"});
    NCommandOptions install;
    install.mEnvironment = {"LC_ALL=C"};
    install.mCollectErrors = true;
    install.mTimeLimit = std::chrono::hours(1);
    const NCommandResult answer = runner.RunWith({"apt", "install"}, install);
    EXPECT_EQ(answer.mOutput, "in English");
    EXPECT_EQ(answer.mErrorOutput, "W: slow\n");
    runner.Run({"apt", "list"});

    const std::vector<NCommandOptions> options = runner.GetCallOptions();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].mTimeLimit, std::chrono::milliseconds(std::chrono::hours(1)));
    EXPECT_EQ(options[0].mEnvironment, NCommandEnvironment{"LC_ALL=C"});
    EXPECT_TRUE(options[0].mCollectErrors);
    // A plain run asks for the runner's own limit.
    EXPECT_FALSE(options[1].mTimeLimit.has_value());
    EXPECT_FALSE(options[1].mCollectErrors);
}

// A runner that knows only Run still serves the other calls: without variables as Run
// does, with variables not at all (it cannot set them).
TEST(NCommandRunnerTest, ARunnerOfPlainCommandsOnlyStartsNothingItCannotSetUp)
{
    class PlainRunner : public NCommandRunner {
    public:
        NCommandResult Run(const std::vector<std::string>& argv) override
        {
            return NCommandResult{true, 0, argv.front()};
        }
    };
    PlainRunner runner;
    NCommandOptions limited;
    limited.mTimeLimit = std::chrono::hours(1);
    EXPECT_EQ(runner.RunWith({"apt"}, limited).mOutput, "apt");
    EXPECT_EQ(runner.RunCollectingErrors({"ls"}).mOutput, "ls");
    EXPECT_FALSE(runner.RunInEnvironment({"apt"}, {"LC_ALL=C"}).mStarted);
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

// A command that needs root goes through sudo exactly where the runner's commands
// lack root's rights, with the same command line behind it; as root it runs as it is.
TEST(NCommandRunnerTest, AsRootAddsSudoOnlyWhereTheCommandsDoNotRunAsRoot)
{
    const std::vector<std::string> reboot = {"/usr/bin/systemctl", "reboot"};
    auto runner = std::make_shared<NScriptedCommandRunner>();
    NCommandRunner::Install(runner);
    EXPECT_FALSE(runner->RunsAsRoot()) << "a scripted runner is the program's own user at first";
    EXPECT_EQ(NCommandRunner::AsRoot(reboot), (std::vector<std::string>{"sudo", "/usr/bin/systemctl", "reboot"}));
    runner->SetRunsAsRoot(true);
    EXPECT_EQ(NCommandRunner::AsRoot(reboot), reboot);
    EXPECT_TRUE(NCommandRunner::AsRoot({}).empty()) << "nothing to run stays nothing";

    NCommandRunner::Install(nullptr);
    EXPECT_EQ(NCommandRunner::Get()->RunsAsRoot(), ::geteuid() == 0);
    EXPECT_EQ(NCommandRunner::AsRoot(reboot).front(), ::geteuid() == 0 ? "/usr/bin/systemctl" : "sudo");
}

} // namespace
