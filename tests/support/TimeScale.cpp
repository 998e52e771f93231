#include "tests/support/TimeScale.h"

#include <cstdlib>

namespace ZandorTest {

double TimeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("ZANDOR_TEST_TIME_SCALE");
        if (text == nullptr) {
            return 1.0;
        }
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return (end != text && *end == '\0' && value >= 1.0) ? value : 1.0;
    }();
    return scale;
}

} // namespace ZandorTest
