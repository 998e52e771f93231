// The program's tests run the whole program under the build's emulator when there is
// one; their time-outs must know it, whatever environment CTest gives them.
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

TEST(ProgramTimeScale, TheTestsWaitAtLeastTheBuildsFactorLonger)
{
    EXPECT_GE(ZandorTest::TimeScale(), ZANDOR_BUILD_TIME_SCALE);
    EXPECT_GE(ZandorTest::Scaled(std::chrono::seconds(1)).count(), 1000 * ZANDOR_BUILD_TIME_SCALE);
}
