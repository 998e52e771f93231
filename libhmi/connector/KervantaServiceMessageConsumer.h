#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

// The receiving end of one queue. The service client calls ProcessMessage on its
// reader thread for every delivery to the queue, after acknowledging it.
class KervantaServiceMessageConsumer {
public:
    explicit KervantaServiceMessageConsumer(std::string name);
    virtual ~KervantaServiceMessageConsumer();
    KervantaServiceMessageConsumer(const KervantaServiceMessageConsumer&) = delete;
    KervantaServiceMessageConsumer& operator=(const KervantaServiceMessageConsumer&) = delete;

    std::string GetName() const;
    std::string GetResponse() const;
    bool HasResponse() const;
    // The answer to requests to this queue; it stays until it is replaced.
    void SetResponse(std::string response);

    // prefix + "." + name, or the name alone when the name-prefix flag is clear.
    std::string GetFQN(const std::string& prefix) const;

    virtual void ProcessMessage(std::string body) = 0;
    // The longest body this consumer takes. A longer one is refused by the length
    // its header gives, unread, as the codec would refuse it; by default the
    // codec's own limit.
    virtual uint32_t GetMaxBodyBytes() const;
    // A delivery with a correlation id and no reply-to: a reply to a request of
    // this side. Nothing in the base.
    virtual void ProcesseMessageResponse(std::string body, std::string correlationId);

protected:
    void SetName(std::string name);
    void SetUseNamePrefix(bool use);

private:
    mutable std::mutex mMutex;
    std::string mName;
    bool mHasResponse = false;
    std::string mResponse;
    bool mUseNamePrefix = true;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
