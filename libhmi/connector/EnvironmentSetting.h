#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

// Settings read from the environment: an unset or empty variable keeps the default,
// and so does a number that is not one or lies outside its range.
class EnvironmentSetting {
public:
    static void TakeText(const char* name, std::string& value)
    {
        const char* text = std::getenv(name);
        if (text != nullptr && *text != '\0') {
            value = text;
        }
    }

    static void TakeNumber(const char* name, int& value, long low, long high)
    {
        const char* text = std::getenv(name);
        if (text == nullptr || *text == '\0') {
            return;
        }
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(text, &end, 10);
        if (errno == 0 && *end == '\0' && number >= low && number <= high) {
            value = static_cast<int>(number);
        }
    }
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
