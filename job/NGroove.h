#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NUIDoubleParam.h"
#include "utils/NWLanguage.h"

namespace NJob {

// The groove of one eye. Its values are shown only while the eye's edge type is GROOVE.
class NGroove : public NUtils::NWLanguage {
public:
    explicit NGroove(NSetupGroup* eyeGroup);
    NGroove(const NGroove&) = delete;
    NGroove& operator=(const NGroove&) = delete;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    NJobGroup mGroup;
    NJobValidCheck mChecks;

public:
    NUIDoubleParam Width;
    NUIDoubleParam Depth;
};

} // namespace NJob
