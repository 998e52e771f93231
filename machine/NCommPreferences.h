#pragma once

#include "dcs/NDcsOptions.h"
#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "utils/NWLanguage.h"

// The lens-data communication ports: the serial line, Ethernet and the USB serial
// adapter, each an options block stored parameter by parameter in its own section of
// "commPreferences.xml". Only the Ethernet section stores the connection choice; the
// two serial blocks fix theirs to serial.
class NCommPreferences : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* FILE_NAME = "commPreferences.xml";

    NCommPreferences();
    ~NCommPreferences() override;

    // Registers the stored parameters of the three sections and loads them.
    void AddToSetupSystem();

    NDcsOptions mSerial{DCS_OPTIONS_SERIAL};
    NDcsOptions mEthernet{DCS_OPTIONS_ETHERNET};
    NDcsOptions mUsbSerial{DCS_OPTIONS_USB_SERIAL};

private:
    NSetupAddress mSerialAddress{"commPreferences.xml:/Serial/"};
    NSetupAddress mEthernetAddress{"commPreferences.xml:/Ethernet/"};
    NSetupAddress mUsbSerialAddress{"commPreferences.xml:/USBSerial/"};
    bool mRegistered = false;
};
