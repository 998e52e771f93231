/*
 * Gives the front options their own type, with NSBOptions' behaviour unchanged.
 */
#pragma once

#include "job/NSBOptions.h"

namespace NEdgeProfile {

class NFrontSBOptions : public NSBOptions {
public:
    NFrontSBOptions(const char* name, NUtils::NParamGroup* parent) : NSBOptions(name, parent) {}
};

} // namespace NEdgeProfile
