#pragma once

#include "utils/NInterfaceList.h"

// The real interface list, from the operating system (getifaddrs).
class NSystemInterfaceList : public NInterfaceList {
public:
    bool Read(std::vector<NInterfaceAddress>& addresses) const override;
};
