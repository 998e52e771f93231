/*
 * Takes the time factor from the environment once, at the first call, and keeps it for the
 * process, so changing the variable later has no effect.
 */
#include "tests/support/TimeScale.h"

#include <cstdlib>

namespace ZandorTest {

namespace {

#ifdef ZANDOR_BUILD_TIME_SCALE
constexpr double BUILD_SCALE = ZANDOR_BUILD_TIME_SCALE >= 1 ? ZANDOR_BUILD_TIME_SCALE : 1;
#else
constexpr double BUILD_SCALE = 1.0;
#endif

} // namespace

double TimeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("ZANDOR_TEST_TIME_SCALE");
        if (text == nullptr) {
            return BUILD_SCALE;
        }
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The whole text must be a number: "4" gives 4, while "4x" and "0.5" give BUILD_SCALE.
        return (end != text && *end == '\0' && value >= 1.0) ? value : BUILD_SCALE;
    }();
    return scale;
}

} // namespace ZandorTest
