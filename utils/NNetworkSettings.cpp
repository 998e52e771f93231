/*
 * Holds the interface list and the broadcast address in one record behind a single lock. The
 * getters hand out copies, so a caller keeps using the list it got even after another is set. The
 * reset registered with the process state goes through the same setters to bring both defaults
 * back.
 */
#include "utils/NNetworkSettings.h"

#include "utils/NProcessState.h"
#include "utils/NSystemInterfaceList.h"

#include <mutex>

namespace {

struct Settings {
    std::mutex mLock;
    std::shared_ptr<NInterfaceList> mInterfaces = std::make_shared<NSystemInterfaceList>();
    std::string mBroadcast = NNetworkSettings::DEFAULT_BROADCAST_ADDRESS;
};

Settings& Current()
{
    // Built at the first call, so a static initialiser of another file that gets here early still
    // finds it ready.
    static Settings settings;
    return settings;
}

const NProcessState::Registrar gNetworkState(NProcessState::UTILS, 30, "network settings", [] {
    NNetworkSettings::SetInterfaceList(nullptr);
    NNetworkSettings::SetBroadcastAddress(NNetworkSettings::DEFAULT_BROADCAST_ADDRESS);
});

} // namespace

std::shared_ptr<NInterfaceList> NNetworkSettings::GetInterfaceList()
{
    const std::lock_guard<std::mutex> hold(Current().mLock);
    return Current().mInterfaces;
}

void NNetworkSettings::SetInterfaceList(std::shared_ptr<NInterfaceList> list)
{
    // The replacement is built before the lock is taken, which keeps the locked part to a pointer
    // move.
    if (!list) {
        list = std::make_shared<NSystemInterfaceList>();
    }
    const std::lock_guard<std::mutex> hold(Current().mLock);
    Current().mInterfaces = std::move(list);
}

std::string NNetworkSettings::GetBroadcastAddress()
{
    const std::lock_guard<std::mutex> hold(Current().mLock);
    return Current().mBroadcast;
}

void NNetworkSettings::SetBroadcastAddress(const std::string& address)
{
    const std::lock_guard<std::mutex> hold(Current().mLock);
    Current().mBroadcast = address;
}
