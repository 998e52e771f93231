// The limit of repeated lines, on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "libhmi/connector/LineRateLimiter.h"
#include "utils/NManualTickClock.h"

using Kervanta::Services::Connector::LineRateLimiter;

TEST(LineRateLimiter, OneLineOfAKindAMinuteWithTheCountItHeldBack)
{
    auto clock = std::make_shared<NManualTickClock>();
    LineRateLimiter limiter([clock] { return clock->NowNs() / 1000000; });
    struct Step {
        int64_t mAtMs;
        const char* mKind;
        bool mAdmitted;
        uint64_t mLeftOut; // of an admitted line
    };
    const std::vector<Step> steps = {
        {0, "a", true, 0},
        {1, "a", false, 0},
        {59999, "a", false, 0},
        {59999, "b", true, 0}, // another kind has its own minute
        {60000, "a", true, 2},
        {60001, "a", false, 0},
        {120000, "a", true, 1},
        {120000, "a", false, 0},
        {5, "a", true, 1}, // the clock started again: a line goes out at once
        {6, "b", true, 0},
    };
    for (const Step& step : steps) {
        clock->SetNs(step.mAtMs * 1000000);
        uint64_t leftOut = 99;
        EXPECT_EQ(limiter.Admit(step.mKind, leftOut), step.mAdmitted) << step.mKind << " at " << step.mAtMs;
        if (step.mAdmitted) {
            EXPECT_EQ(leftOut, step.mLeftOut) << step.mKind << " at " << step.mAtMs;
        }
    }
}
