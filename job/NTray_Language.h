/*
 * Holds the tray's texts under "NJob" and "NTray"; DefineText in NTray.cpp fills them.
 */
#pragma once

#include "utils/NWLanguageDefinition.h"

namespace NJob {

class NTray_Language : public NUtils::NWLanguageDefinition {
public:
    NTray_Language() : NUtils::NWLanguageDefinition("NJob", "NTray") {}

protected:
    void DefineText() override;
};

} // namespace NJob
