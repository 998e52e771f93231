#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NUtils {

class NTcpConnection_Language : public NWLanguageDefinition {
public:
    NTcpConnection_Language() : NWLanguageDefinition("NUtils", "NTcpConnection") {}

    // The table's class id, with the texts defined: what the TCP classes build on.
    static const NWClassID& LoadedClass();

protected:
    explicit NTcpConnection_Language(const char* className) : NWLanguageDefinition("NUtils", className) {}
    void DefineText() override;
};

} // namespace NUtils
