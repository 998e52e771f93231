#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "libhmi/connector/KervantaServiceLog.h"

namespace Kervanta {
namespace Services {
namespace Connector {

// Where the broker is and how to log in. The defaults are the account that the
// UX server's broker on this machine is set up with; an installation overrides
// them through the environment (FromEnvironment) rather than through code, so
// the password need not live in the program.
struct KervantaServiceSettings {
    std::string mHost = "localhost";
    int mPort = 5672; // the AMQP standard port
    std::string mUser = "plumo";
    std::string mPassword = "plumo";
    std::string mVirtualHost = "/";
    // AMQP heartbeat interval: a link on which nothing arrives for twice this
    // long counts as dead. 0 would switch the check off.
    int mHeartbeatSeconds = 10;
    // Waits between attempts to connect again after the link broke: the first,
    // then doubled up to the last.
    int mReconnectFirstDelayMs = 250;
    int mReconnectMaxDelayMs = 8000;
    // Milliseconds of the clock on which lines that repeat (a consumer's failures)
    // are limited to one a minute; none: the steady clock.
    std::function<int64_t()> mLogClockMs;
    // Where the connector's lines go; none: standard error.
    KervantaServiceLog::Sink mLog;

    // The defaults, each replaced by its variable when that is set:
    // ZANDOR_BROKER_HOST, ZANDOR_BROKER_PORT, ZANDOR_BROKER_USER,
    // ZANDOR_BROKER_PASSWORD, ZANDOR_BROKER_VHOST, ZANDOR_BROKER_HEARTBEAT.
    static KervantaServiceSettings FromEnvironment();

    // "user@host:port vhost" for printed lines: never the password.
    std::string Describe() const;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
