/*
 * Maps a port type to its display text; a value outside the named ports gets the fallback.
 */
#include "dcs/NDcsOptionsType.h"

std::string NDcsOptionsTypeToString(const NDcsOptionsType& type)
{
    switch (type) {
    case DCS_OPTIONS_SERIAL:
        return "Serial";
    case DCS_OPTIONS_ETHERNET:
        return "Ethernet";
    case DCS_OPTIONS_USB_SERIAL:
        return "USB to Serial";
    default:
        return "DcsOptions";
    }
}
