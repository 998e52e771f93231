/*
 * Ties a text table to the class name NSerialPort in NUtils; DefineText supplies its entries.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NUtils {

class NSerialPort_Language : public NWLanguageDefinition {
public:
    NSerialPort_Language() : NWLanguageDefinition("NUtils", "NSerialPort") {}

protected:
    void DefineText() override;
};

} // namespace NUtils
