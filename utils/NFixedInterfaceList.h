#pragma once

#include "utils/NInterfaceList.h"

#include <cerrno>
#include <mutex>

// An interface list given by hand, for tests and for machines whose interfaces must
// not be looked at; it can be told to fail like a broken system query.
class NFixedInterfaceList : public NInterfaceList {
public:
    explicit NFixedInterfaceList(std::vector<NInterfaceAddress> addresses = {}) : mAddresses(std::move(addresses)) {}

    bool Read(std::vector<NInterfaceAddress>& addresses) const override;

    void Set(std::vector<NInterfaceAddress> addresses);
    void SetFailure(int error) { mError = error; }

private:
    mutable std::mutex mLock;
    std::vector<NInterfaceAddress> mAddresses;
    int mError = 0;
};
