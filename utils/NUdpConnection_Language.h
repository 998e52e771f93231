#pragma once

#include "utils/NTcpConnection_Language.h"

namespace NUtils {

// The same keys and English texts as the TCP table, under the UDP classes' own id.
class NUdpConnection_Language : public NTcpConnection_Language {
public:
    NUdpConnection_Language() : NTcpConnection_Language("NUdpConnection") {}

    static const NWClassID& LoadedClass();
};

} // namespace NUtils
