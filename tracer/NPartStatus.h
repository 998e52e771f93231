#pragma once

#include "utils/NWStringID.h"

class NParam;

// One read-only row of a part on the diagnostics page: its label and the part's
// parameter shown in it.
class NPartStatus {
public:
    NPartStatus(const NUtils::NWStringID& label, NParam* param) : mLabel(label), mParam(param) {}
    virtual ~NPartStatus() = default;

    NUtils::NWStringID mLabel;
    // Owned by the part.
    NParam* mParam;
};
