/*
 * Overlays the default broker settings with environment variables and renders them for log lines.
 * The reconnect delays, the clock and the log sink have no variable here, so they keep their
 * defaults until the caller sets them.
 */
#include "libhmi/connector/KervantaServiceSettings.h"

#include "libhmi/connector/EnvironmentSetting.h"

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceSettings KervantaServiceSettings::FromEnvironment()
{
    KervantaServiceSettings settings;
    EnvironmentSetting::TakeText("ZANDOR_BROKER_HOST", settings.mHost);
    EnvironmentSetting::TakeNumber("ZANDOR_BROKER_PORT", settings.mPort, 1, 65535);
    EnvironmentSetting::TakeText("ZANDOR_BROKER_USER", settings.mUser);
    EnvironmentSetting::TakeText("ZANDOR_BROKER_PASSWORD", settings.mPassword);
    EnvironmentSetting::TakeText("ZANDOR_BROKER_VHOST", settings.mVirtualHost);
    // The range starts at 0 because that value switches heartbeats off.
    EnvironmentSetting::TakeNumber("ZANDOR_BROKER_HEARTBEAT", settings.mHeartbeatSeconds, 0, 3600);
    return settings;
}

std::string KervantaServiceSettings::Describe() const
{
    // The defaults give "plumo@localhost:5672 vhost /".
    return mUser + "@" + mHost + ":" + std::to_string(mPort) + " vhost " + mVirtualHost;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
