#include "params/NDynamicSetupSystem.h"
#include "params/NSetupSystem.h"
#include "utils/NCommandRunner.h"
#include "utils/NLog.h"
#include "utils/NTickClock.h"
#include "utils/NWTranslator.h"

#include <gtest/gtest.h>

#include <csignal>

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
// installed or registered. This runs before the test's fixture is built.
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
        NSetupSystem::ResetInstance();
        NDynamicSetupSystem::Destroy();
        NCommandRunner::Install(nullptr);
        NTickClock::Install(nullptr);
        NLog::mMinLogLevel = mLogLevel;
        // The translator with its language: what the last test read from a file, or
        // found without one, is not this one's.
        NUtils::NWTranslator::ResetTables();
    }

private:
    const int32_t mLogLevel = NLog::mMinLogLevel.load();
};

} // namespace

int main(int argc, char** argv)
{
    // A peer that closes a socket must show as an error code, never end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    // gtest owns the listeners it is given.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new SuiteSetUpFailureFailsItsTests);
    listeners.Append(new EveryTestStartsAfresh);
    return RUN_ALL_TESTS();
}
