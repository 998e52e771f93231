#pragma once

#include "job/NBackSBOptions.h"
#include "job/NBevelOptions.h"
#include "job/NDrillOptions.h"
#include "job/NFrontSBOptions.h"
#include "job/NGrooveOptions.h"
#include "job/NRimlessOptions.h"
#include "job/NShelfOptions.h"
#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"

namespace NEdgeProfile {

// The machining options of the lens profiles, built with their defaults by the machine
// and never stored. Bevel, Rimless, Groove and BackSB hang in the tree; Shelf, FrontSB
// and Drill are reached only as members.
class NLensProfileOptions : public NUtils::NParamGroup {
public:
    NLensProfileOptions();

    NUIDoubleParam mTraceSizeAdjustment;
    NUIDoubleParam mFrameEdgeTraceSizeAdj;
    NUIDoubleParam mFrameShelfTraceSizeAdj;

    NBevelOptions mBevel;
    NRimlessOptions mRimless;
    NGrooveOptions mGroove;
    NShelfOptions mShelf;
    NFrontSBOptions mFrontSB;
    NBackSBOptions mBackSB;
    NDrillOptions mDrill;

    // How every option is set up before it joins its group: lengths in mm, angles shown
    // in degrees.
    static void InitLength(NUIDoubleParam& param, double defaultValue, double min, double max, const char* name,
                           const char* label);
    static void InitFlag(NUIBoolParam& param, bool value, const char* name, const char* label);
    static void InitAngle(NUIAngleParam& param, const NAngle& defaultValue, const NAngle& min, const NAngle& max,
                          const char* name);
};

} // namespace NEdgeProfile
