#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

class KervantaServiceResponseProcessor;

// One outgoing message: its name, its body and, for a request, the correlation
// id under which its reply comes back. Lives for one send, on its sender's stack.
class KervantaServiceMessageProducer {
public:
    KervantaServiceMessageProducer(std::string name, std::string body, bool expectsReply);
    // Leaves the response processor's table, so that a late reply never reaches
    // a producer that is gone.
    ~KervantaServiceMessageProducer();
    KervantaServiceMessageProducer(const KervantaServiceMessageProducer&) = delete;
    KervantaServiceMessageProducer& operator=(const KervantaServiceMessageProducer&) = delete;

    std::string GetName() const { return mName; }
    std::string GetMessageBody() const { return mBody; }
    std::string GetCorrelationId() const { return mCorrelationId; }
    std::string GetResponse() const;

    bool HasCorrelationId() const { return !mCorrelationId.empty(); }
    bool IsCorrelationId(const std::string& id) const { return id == mCorrelationId; }

    // Written by the reader thread while the sender waits; wakes the sender.
    void SetResponse(std::string response);
    bool HasResponse() const;

    // True at once without a correlation id; else waits until the reply came or
    // the response time-out is used up, and says whether it came.
    bool WaitForResponse() const;

    // A random (version 4) UUID in its 36-character lower-case text form.
    std::string newGUID() const;

    // prefix + "." + name, or the name alone when the name-prefix flag is clear.
    std::string GetFQN(const std::string& prefix) const;

    int64_t GetResponseTimeoutMs() const { return mResponseTimeoutMs; }
    void SetResponseTimeoutMs(int64_t ms) { mResponseTimeoutMs = ms; }

protected:
    void SetMessageBody(std::string body) { mBody = std::move(body); }

private:
    friend class KervantaServiceResponseProcessor;

    int64_t mResponseTimeoutMs = 6000;
    std::string mName;
    std::string mCorrelationId;
    std::string mBody;
    mutable std::mutex mResponseMutex;
    mutable std::condition_variable mResponseArrived;
    std::string mResponse;
    bool mUseNamePrefix = true;
    // The table this producer waits in; set and cleared under that table's lock.
    KervantaServiceResponseProcessor* mTracker = nullptr;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
