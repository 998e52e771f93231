/*
 * Matches replies to waiting senders through a table from correlation id to producer. AddMessage
 * enters a producer; its reply or its destructor, through Forget, takes it out. The table and the
 * producer's link back to it change together under one static lock. The table does not own the
 * producers.
 */
#include "libhmi/connector/KervantaServiceResponseProcessor.h"

#include "libhmi/connector/KervantaServiceMessageProducer.h"

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceResponseProcessor::KervantaServiceResponseProcessor(std::string name)
    : KervantaServiceMessageConsumer(std::move(name))
{
    SetUseNamePrefix(false);
}

KervantaServiceResponseProcessor::~KervantaServiceResponseProcessor()
{
    std::lock_guard<std::mutex> lock(TableMutex());
    for (auto& entry : mWaiting) {
        // A producer may outlive this table; with its link cleared, its own Forget returns early
        // instead of searching a destroyed map.
        entry.second->mTracker = nullptr;
    }
}

std::mutex& KervantaServiceResponseProcessor::TableMutex()
{
    static std::mutex mutex;
    return mutex;
}

void KervantaServiceResponseProcessor::AddMessage(KervantaServiceMessageProducer* producer)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    if (mWaiting.emplace(producer->GetCorrelationId(), producer).second) {
        producer->mTracker = this;
    }
}

void KervantaServiceResponseProcessor::ProcessMessage(std::string) {}

void KervantaServiceResponseProcessor::ProcesseMessageResponse(std::string body, std::string correlationId)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    auto found = mWaiting.find(correlationId);
    if (found == mWaiting.end()) {
        // The sender is already gone or has had its reply, so this one is dropped.
        return;
    }
    // Still under the table lock, so the producer cannot be destroyed meanwhile. Lock order: table
    // first, then the producer's response mutex.
    found->second->SetResponse(std::move(body));
    found->second->mTracker = nullptr;
    mWaiting.erase(found);
}

void KervantaServiceResponseProcessor::Forget(KervantaServiceMessageProducer& producer)
{
    std::lock_guard<std::mutex> lock(TableMutex());
    if (producer.mTracker == nullptr) {
        return;
    }
    auto& table = producer.mTracker->mWaiting;
    // Compares addresses, not ids, so only this producer's own entry goes.
    for (auto entry = table.begin(); entry != table.end();) {
        entry = entry->second == &producer ? table.erase(entry) : std::next(entry);
    }
    producer.mTracker = nullptr;
}

size_t KervantaServiceResponseProcessor::PendingCount() const
{
    std::lock_guard<std::mutex> lock(TableMutex());
    return mWaiting.size();
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
