#pragma once

#include "libhmi/connector/KervantaServiceSettings.h"

#include <string>

// Where the program lives and whom it talks to. The defaults are the instrument's;
// a test or a run from a scratch folder replaces them through the environment:
//   ZANDOR_INSTALL_DIR     the install folder (default "/opt/kervanta/zandor/")
//   ZANDOR_WORKING_DIR     the installed working folder, taken when started in the
//                          install folder (default "/var/lib/zandor/")
//   ZANDOR_OLD_SETUP_DIR   the folder of the older tracer records (default "/home/kervanta/SetupFiles/")
//   ZANDOR_START_DELAY_MS  the pause after the greeting (default 3000; a stop signal ends it)
//   ZANDOR_HEARTBEAT_PASS_MS  one pass of the heartbeat loop (default 1000; a pulse every tenth pass)
// and the broker's ZANDOR_BROKER_* variables (KervantaServiceSettings::FromEnvironment).
struct ZandorSettings {
    static constexpr const char* INSTALL_FOLDER = "/opt/kervanta/zandor/";
    static constexpr const char* WORKING_FOLDER = "/var/lib/zandor/";
    static constexpr const char* OLD_SETUP_FOLDER = "/home/kervanta/SetupFiles/";

    std::string mInstallFolder = INSTALL_FOLDER;
    std::string mWorkingFolder = WORKING_FOLDER;
    std::string mOldSetupFolder = OLD_SETUP_FOLDER;
    int mStartDelayMs = 3000;
    int mHeartbeatPassMs = 1000;
    Kervanta::Services::Connector::KervantaServiceSettings mBroker;

    static ZandorSettings FromEnvironment();
};
