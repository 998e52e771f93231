#include "libhmi/connector/KervantaServiceException.h"

#include <cstdio>
#include <utility>

namespace Kervanta {
namespace Services {
namespace Connector {

KervantaServiceException::KervantaServiceException(ERROR_ID id, std::string message)
    : mErrorId(id), mMessage(std::move(message))
{
    std::printf("KervantaServiceException %s\n", mMessage.c_str());
    std::fflush(stdout);
}

} // namespace Connector
} // namespace Services
} // namespace Kervanta
