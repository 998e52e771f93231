/*
 * Carries an error id and a message as one exception; the text from what() stays valid while the
 * exception object lives unchanged.
 */
#include "libhmi/connector/KervantaServiceException.h"

#include <utility>

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceException::KervantaServiceException(ERROR_ID id, std::string message)
    : mErrorId(id), mMessage(std::move(message))
{
}

const char* KervantaServiceException::what() const noexcept
{
    return mMessage.c_str();
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
