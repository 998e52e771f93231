#pragma once

#include <string>

#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/KervantaServiceMessageConsumer.h"

namespace Kervanta {
namespace Services {
namespace Connector {

// A consumer whose deliveries are one UX record each. Bodies come from other
// processes, so they are decoded within the codec's limits; a body that does not
// decode throws out of ProcessMessage and ProcessTMessage is not called.
template <class T>
class KervantaServiceTMessageConsumer : public KervantaServiceMessageConsumer {
public:
    explicit KervantaServiceTMessageConsumer(std::string name) : KervantaServiceMessageConsumer(std::move(name)) {}
    virtual ~KervantaServiceTMessageConsumer() = default;

    void ProcessMessage(std::string body) override
    {
        T record;
        UxRecordCodec::Decode(body, record);
        ProcessTMessage(&record);
    }

    // The decoded record, which lives only for the call.
    virtual void ProcessTMessage(T*) {}
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
