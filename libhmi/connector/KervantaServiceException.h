#pragma once

#include <exception>
#include <string>

namespace Kervanta {
namespace Services {
namespace Connector {

// The one failure type of the connector. The shared library has no text tables
// of its own, so the message is the text itself, and what() gives it. Making one
// prints nothing: a broker that is away makes one for every call that fails, and
// the service client says once that the link went and once that it is back.
class KervantaServiceException : public std::exception {
public:
    enum ERROR_ID {
        NOT_CONNECTED = 0,    // no connection to the broker
        NOT_READY = 1,        // the connection or one of its parts could not be made in time
        OPERATION_FAILED = 2, // an operation on the broker or the socket failed
    };

    KervantaServiceException(ERROR_ID id, std::string message);

    ERROR_ID GetErrorId() const { return mErrorId; }
    const std::string& GetMessage() const { return mMessage; }
    const char* what() const noexcept override;

private:
    ERROR_ID mErrorId;
    std::string mMessage;
};

} // namespace Connector
} // namespace Services
} // namespace Kervanta
