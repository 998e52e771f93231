#include "utils/NLog.h"
#include "utils/NProcessState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// GoogleTest skips every test of a suite whose SetUpTestSuite failed (threw, or
// asserted), and CTest then counts them as skipped: a missing tool looked like a
// test nobody needed. Here each of those tests fails instead, with the reason.
class SuiteSetUpFailureFailsItsTests : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& /*test*/) override
    {
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite != nullptr && suite->ad_hoc_test_result().Failed()) {
            ADD_FAILURE() << "the set-up of test suite " << suite->name() << " failed (see above)";
        }
    }
};

// A test program runs all its tests in one process (tools/test-whole), in any order:
// every test starts from the process's first state, whatever the one before it left
// installed or registered. This runs before the test's fixture is built; what the
// program's objects register with NProcessState is all brought back here.
class EveryTestStartsAfresh : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& /*test*/) override
    {
        // What the last test logged is written now, into the folder of the test
        // program, not into the next test's scratch folder where it would check its own.
        // Only a log that exists: making it here would start its thread in every test
        // program, and a death test that forks (under an emulator) then ends a child
        // whose exit joins a thread the child does not have.
        if (NLog::Exists()) {
            NLog* log = NLog::GetInstance();
            for (int category = 0; category < NLog::CATEGORY_COUNT; ++category) {
                log->WriteLog(static_cast<NLog::LOG_CATEGORY>(category));
            }
        }
        NProcessState::ResetAll();
    }

    // And once more after the last test: what it left runs down in the registry's
    // order, not in whatever order the exit destroys the statics that hold it.
    void OnTestProgramEnd(const testing::UnitTest& /*test*/) override { NProcessState::ResetAll(); }
};

// The test run's brokers are a pool, one folder each under ZANDOR_BROKER_DIR, and CTest
// hands a broker test one of them (tests/support/BrokerTests.cmake). From here on the
// test, the scripts it runs and the programs it starts see that broker's folder alone.
// Run by hand outside CTest, a test takes the first broker of a pool.
void TakeTheBrokerCTestGave()
{
    const char* base = std::getenv("ZANDOR_BROKER_DIR");
    if (base == nullptr) {
        return;
    }
    std::string id;
    if (const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_BROKERS")) {
        const std::string text = given;
        const std::string::size_type start = text.find("id:");
        if (start != std::string::npos) {
            id = text.substr(start + 3, text.find(',', start) - start - 3);
        }
    } else if (std::getenv("CTEST_RESOURCE_GROUP_COUNT") == nullptr &&
               access((std::string(base) + "/pool").c_str(), F_OK) == 0) {
        id = "1";
    }
    if (!id.empty()) {
        setenv("ZANDOR_BROKER_DIR", (std::string(base) + "/" + id).c_str(), 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TakeTheBrokerCTestGave();
    // A peer that closes a socket must show as an error code, never end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    // gtest owns the listeners it is given.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new SuiteSetUpFailureFailsItsTests);
    listeners.Append(new EveryTestStartsAfresh);
    return RUN_ALL_TESTS();
}
