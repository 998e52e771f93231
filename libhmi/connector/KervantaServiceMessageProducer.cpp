/*
 * Holds one outgoing message and lets its sender block until the reply comes. Only a request draws
 * a correlation id, and the response processor finds the producer by it. A request must therefore
 * be in that table before it is sent, or a quick reply finds no entry and is dropped. An empty
 * response text means that no reply has come.
 */
#include "libhmi/connector/KervantaServiceMessageProducer.h"

#include <algorithm>
#include <chrono>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "libhmi/connector/KervantaServiceResponseProcessor.h"

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceMessageProducer::KervantaServiceMessageProducer(std::string name, std::string body, bool expectsReply)
    : mName(std::move(name)), mBody(std::move(body))
{
    if (expectsReply) {
        mCorrelationId = newGUID();
    }
}

KervantaServiceMessageProducer::~KervantaServiceMessageProducer()
{
    // Waits for the table lock, which the reader holds while it delivers, so the members outlive a
    // SetResponse call in progress.
    KervantaServiceResponseProcessor::Forget(*this);
}

std::string KervantaServiceMessageProducer::GetResponse() const
{
    std::lock_guard<std::mutex> lock(mResponseMutex);
    return mResponse;
}

void KervantaServiceMessageProducer::SetResponse(std::string response)
{
    {
        std::lock_guard<std::mutex> lock(mResponseMutex);
        mResponse = std::move(response);
    }
    mResponseArrived.notify_all();
}

bool KervantaServiceMessageProducer::HasResponse() const
{
    std::lock_guard<std::mutex> lock(mResponseMutex);
    return !mResponse.empty();
}

bool KervantaServiceMessageProducer::WaitForResponse() const
{
    if (!HasCorrelationId()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(mResponseMutex);
    // The condition is tested before sleeping, so a reply that came early returns at once and a
    // spurious wake-up goes on waiting. A negative time-out such as -5 becomes 0: one look, no
    // wait.
    return mResponseArrived.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(mResponseTimeoutMs, 0)),
                                     [this] { return !mResponse.empty(); });
}

std::string KervantaServiceMessageProducer::newGUID() const
{
    // One generator per thread: it is not safe to share, and seeding is costly.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

std::string KervantaServiceMessageProducer::GetFQN(const std::string& prefix) const
{
    return mUseNamePrefix ? prefix + "." + mName : mName;
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
