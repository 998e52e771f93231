#pragma once

#include "utils/NWStringID.h"

class NParam;

// One editable row of a part on the diagnostics page: its label and the part's
// parameter edited in it.
class NPartSetting {
public:
    NPartSetting(const NUtils::NWStringID& label, NParam* param) : mLabel(label), mParam(param) {}
    virtual ~NPartSetting() = default;

    NUtils::NWStringID mLabel;
    // Owned by the part.
    NParam* mParam;
};
