/*
 * Fills a ZandorSettings from environment variables over the defaults it is constructed with.
 * FromEnvironment hands each variable to TakeFolder or TakeNumber, which leave the default alone
 * when it is unset or empty; the broker settings read their own.
 */
#include "cycle/app/ZandorSettings.h"

#include <cerrno>
#include <cstdlib>

namespace {

void TakeFolder(const char* name, std::string& folder)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return;
    }
    folder = text;
    // The stored path ends in a slash: /opt/x becomes /opt/x/, and /opt/x/ stays.
    if (folder.back() != '/') {
        folder += '/';
    }
}

// A number that is not one, or outside the range, keeps the default.
void TakeNumber(const char* name, int& value, long low, long high)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return;
    }
    char* end = nullptr;
    // strtol reports overflow through errno but never clears it.
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno == 0 && *end == '\0' && number >= low && number <= high) {
        value = static_cast<int>(number);
    }
}

} // namespace

ZandorSettings ZandorSettings::FromEnvironment()
{
    ZandorSettings settings;
    TakeFolder("ZANDOR_INSTALL_DIR", settings.mInstallFolder);
    TakeFolder("ZANDOR_OLD_SETUP_DIR", settings.mOldSetupFolder);
    TakeNumber("ZANDOR_START_DELAY_MS", settings.mStartDelayMs, 0, 60000);
    TakeNumber("ZANDOR_HEARTBEAT_PASS_MS", settings.mHeartbeatPassMs, 10, 60000);
    settings.mBroker = Kervanta::Services::Connector::KervantaServiceSettings::FromEnvironment();
    return settings;
}
