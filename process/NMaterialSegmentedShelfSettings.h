#pragma once

#include "process/NMaterialSettings.h"

// "SegmentedShelfSettings": a shelf cut in clockwise and counter-clockwise segments.
class NMaterialSegmentedShelfSettings : public NMaterialSettings {
public:
    NMaterialSegmentedShelfSettings();

    NUIDoubleParam mCwFeed;
    NUIDoubleParam mCwSpeed;
    NUIDoubleParam mFeedZOffset;
    NUIDoubleParam mCcwFeed;
    NUIDoubleParam mCcwSpeed;
    NUIDoubleParam mPathExtension;
};
