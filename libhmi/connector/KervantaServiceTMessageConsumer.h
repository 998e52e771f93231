#pragma once

#include <string>

#include "libhmi/UxRecordCodec.h"
#include "libhmi/connector/KervantaServiceMessageConsumer.h"

namespace Kervanta {
namespace Services {
namespace Connector {

// A consumer whose deliveries are one UX record each. Bodies come from other
// processes, so they are decoded within the codec's limits, which a consumer may
// narrow to what its records can really hold; a body that does not decode, or is
// longer than the limit, throws out of ProcessMessage and ProcessTMessage is not
// called; the reader refuses a body over the limit before it reads it, so
// ProcessMessage never sees one.
template <class T>
class KervantaServiceTMessageConsumer : public KervantaServiceMessageConsumer {
public:
    explicit KervantaServiceTMessageConsumer(std::string name, UxRecordCodec::Limits limits = UxRecordCodec::Limits())
        : KervantaServiceMessageConsumer(std::move(name)), mLimits(limits)
    {
    }
    virtual ~KervantaServiceTMessageConsumer() = default;

    void ProcessMessage(std::string body) override
    {
        T record;
        UxRecordCodec::Decode(body, record, mLimits);
        ProcessTMessage(&record);
    }

    // The decoded record, which lives only for the call.
    virtual void ProcessTMessage(T*) {}

    const UxRecordCodec::Limits& GetLimits() const { return mLimits; }
    uint32_t GetMaxBodyBytes() const override { return mLimits.mMaxBodyBytes; }

private:
    const UxRecordCodec::Limits mLimits;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
