/*
 * Names the text class of the barcode reader, whose labels DefineText supplies.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

class NBarcodeReader_Language : public NUtils::NWLanguageDefinition {
public:
    NBarcodeReader_Language() : NWLanguageDefinition("ZDR", "NBarcodeReader") {}

protected:
    void DefineText() override;
};
