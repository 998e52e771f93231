#pragma once

#include <map>
#include <mutex>
#include <string>

#include "libhmi/connector/KervantaServiceMessageConsumer.h"

namespace Kervanta {
namespace Services {
namespace Connector {

class KervantaServiceMessageProducer;

// The consumer of the reply queue: hands each reply to the producer that waits
// for it under its correlation id. Filled by senders, emptied by the reader thread.
class KervantaServiceResponseProcessor : public KervantaServiceMessageConsumer {
public:
    // The name is the reply queue's, which the broker chose: no name prefix.
    explicit KervantaServiceResponseProcessor(std::string name);
    ~KervantaServiceResponseProcessor() override;

    // An entry that already exists for the producer's id stays unchanged.
    void AddMessage(KervantaServiceMessageProducer* producer);

    void ProcessMessage(std::string body) override;
    void ProcesseMessageResponse(std::string body, std::string correlationId) override;

    // The reply queue of a new connection has a new name.
    void Rename(std::string name) { SetName(std::move(name)); }

    // Removes the producer from whichever table holds it.
    static void Forget(KervantaServiceMessageProducer& producer);

    size_t PendingCount() const;

private:
    // One lock for every table and every producer's link to its table: a
    // producer's destructor must find its table alive or not at all.
    static std::mutex& TableMutex();
    std::map<std::string, KervantaServiceMessageProducer*> mWaiting;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
