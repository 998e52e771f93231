/*
 * Gives the type its own class over NSBOptions, passing both arguments through.
 */
#pragma once

#include "job/NSBOptions.h"

namespace NEdgeProfile {

class NBackSBOptions : public NSBOptions {
public:
    NBackSBOptions(const char* name, NUtils::NParamGroup* parent) : NSBOptions(name, parent) {}
};

} // namespace NEdgeProfile
