/*
 * Keeps a queue's name, its prefix flag and its stored answer behind one mutex, so that different
 * threads can read and replace them. The getters return copies made under the lock, so a caller's
 * string stays valid when another thread sets a new one. Handling a delivery is left to derived
 * classes.
 */
#include "libhmi/connector/KervantaServiceMessageConsumer.h"

#include "libhmi/UxRecordCodec.h"

#include <utility>

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceMessageConsumer::KervantaServiceMessageConsumer(std::string name) : mName(std::move(name)) {}

KervantaServiceMessageConsumer::~KervantaServiceMessageConsumer() = default;

std::string KervantaServiceMessageConsumer::GetName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mName;
}

std::string KervantaServiceMessageConsumer::GetResponse() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mResponse;
}

bool KervantaServiceMessageConsumer::HasResponse() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A flag of its own, not a test for text: an empty answer that was set still counts as one.
    return mHasResponse;
}

void KervantaServiceMessageConsumer::SetResponse(std::string response)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mResponse = std::move(response);
    mHasResponse = true;
}

std::string KervantaServiceMessageConsumer::GetFQN(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // With prefix "ux" and name "status" this gives "ux.status", or plain "status" when the flag
    // is clear.
    return mUseNamePrefix ? prefix + "." + mName : mName;
}

void KervantaServiceMessageConsumer::ProcesseMessageResponse(std::string, std::string) {}

uint32_t KervantaServiceMessageConsumer::GetMaxBodyBytes() const
{
    return UxRecordCodec::Limits().mMaxBodyBytes;
}

void KervantaServiceMessageConsumer::SetName(std::string name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mName = std::move(name);
}

void KervantaServiceMessageConsumer::SetUseNamePrefix(bool use)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUseNamePrefix = use;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
