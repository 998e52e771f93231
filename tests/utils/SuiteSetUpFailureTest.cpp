// The test programs' own main (tests/support/TestMain.cpp): a suite whose set-up
// fails has its tests fail, never pass as skipped.
#include "tests/support/SelfProgram.h"
#include "utils/NProcessCommandRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

const char* const CHILD_VARIABLE = "ZANDOR_TEST_FAILING_SUITE_SET_UP";

// Exists only in the child started below, so the ordinary run never sees it. The
// factory's type names the fixture whose SetUpTestSuite gtest runs.
class FailingSuiteSetUp : public testing::Test {
public:
    static void SetUpTestSuite() { throw std::runtime_error("no test key"); }
    void TestBody() override {}
};

[[maybe_unused]] const bool gChildRegistered = [] {
    if (std::getenv(CHILD_VARIABLE) == nullptr) {
        return false;
    }
    for (const char* name : {"First", "Second"}) {
        testing::RegisterTest("FailingSuiteSetUpChild", name, nullptr, nullptr, __FILE__, __LINE__,
                              []() -> FailingSuiteSetUp* { return new FailingSuiteSetUp; });
    }
    return true;
}();

TEST(SuiteSetUpFailure, CountsEveryTestOfTheSuiteAsFailedNotSkipped)
{
    std::vector<std::string> command = {"env", std::string(CHILD_VARIABLE) + "=1"};
    for (const std::string& part : ZandorTest::SelfProgram()) {
        command.push_back(part);
    }
    command.push_back("--gtest_filter=FailingSuiteSetUpChild.*");
    const NCommandResult result = NProcessCommandRunner().Run(command);

    ASSERT_TRUE(result.mStarted);
    EXPECT_NE(result.mExitCode, 0);
    EXPECT_NE(result.mOutput.find("[  FAILED  ] FailingSuiteSetUpChild.First"), std::string::npos) << result.mOutput;
    EXPECT_NE(result.mOutput.find("[  FAILED  ] FailingSuiteSetUpChild.Second"), std::string::npos) << result.mOutput;
    // CTest counts a test whose output says so as skipped, whatever its status.
    EXPECT_EQ(result.mOutput.find("[  SKIPPED ]"), std::string::npos) << result.mOutput;
}

} // namespace
