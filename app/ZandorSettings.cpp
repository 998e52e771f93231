/*
 * Starts from the struct's defaults and passes each folder and time to a reader that may overwrite
 * it, then replaces the broker's part whole.
 */
#include "app/ZandorSettings.h"

#include "libhmi/connector/EnvironmentSetting.h"

namespace {

using Kervanta::Services::Connector::EnvironmentSetting;

void TakeFolder(const char* name, std::string& folder)
{
    EnvironmentSetting::TakeText(name, folder);
    // An empty folder stays empty, as a lone "/" would name the root; "/srv/z" becomes "/srv/z/".
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
}

} // namespace

ZandorSettings ZandorSettings::FromEnvironment()
{
    ZandorSettings settings;
    TakeFolder("ZANDOR_INSTALL_DIR", settings.mInstallFolder);
    TakeFolder("ZANDOR_WORKING_DIR", settings.mWorkingFolder);
    TakeFolder("ZANDOR_OLD_SETUP_DIR", settings.mOldSetupFolder);
    EnvironmentSetting::TakeNumber("ZANDOR_START_DELAY_MS", settings.mStartDelayMs, 0, 60000);
    // The lower bound is 10 here, while the start delay may be 0.
    EnvironmentSetting::TakeNumber("ZANDOR_HEARTBEAT_PASS_MS", settings.mHeartbeatPassMs, 10, 60000);
    settings.mBroker = Kervanta::Services::Connector::KervantaServiceSettings::FromEnvironment();
    return settings;
}
