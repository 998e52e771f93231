#pragma once

#include <cstdint>
#include <string>

// The port a block of communication options is for.
enum NDcsOptionsType : int32_t {
    DCS_OPTIONS_NONE = 0,
    DCS_OPTIONS_SERIAL = 1,
    DCS_OPTIONS_ETHERNET = 2,
    DCS_OPTIONS_USB_SERIAL = 3,
};

// "DcsOptions", "Serial", "Ethernet" or "USB to Serial"; "DcsOptions" for any other
// value. The options' group name, title and button actions are built from it.
std::string NDcsOptionsTypeToString(const NDcsOptionsType& type);
