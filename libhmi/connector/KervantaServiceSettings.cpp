#include "libhmi/connector/KervantaServiceSettings.h"

#include <cerrno>
#include <cstdlib>

namespace Kervanta {
namespace Services {
namespace Connector {

namespace {

void TakeText(const char* name, std::string& value)
{
    const char* text = std::getenv(name);
    if (text != nullptr && *text != '\0') {
        value = text;
    }
}

// A number outside the range keeps the default.
void TakeNumber(const char* name, int& value, long low, long high)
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

} // namespace

KervantaServiceSettings KervantaServiceSettings::FromEnvironment()
{
    KervantaServiceSettings settings;
    TakeText("ZANDOR_BROKER_HOST", settings.mHost);
    TakeNumber("ZANDOR_BROKER_PORT", settings.mPort, 1, 65535);
    TakeText("ZANDOR_BROKER_USER", settings.mUser);
    TakeText("ZANDOR_BROKER_PASSWORD", settings.mPassword);
    TakeText("ZANDOR_BROKER_VHOST", settings.mVirtualHost);
    TakeNumber("ZANDOR_BROKER_HEARTBEAT", settings.mHeartbeatSeconds, 0, 3600);
    return settings;
}

std::string KervantaServiceSettings::Describe() const
{
    return mUser + "@" + mHost + ":" + std::to_string(mPort) + " vhost " + mVirtualHost;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
