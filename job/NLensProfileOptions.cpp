/*
 * Sets up the tree of machining options with their defaults, ranges, labels and units. The static
 * Init helpers give options of one kind the same set-up, and the constructor initialises its own
 * three lengths before adding them to the group.
 */
#include "job/NLensProfileOptions.h"

namespace NEdgeProfile {

namespace {

constexpr int UNIT_MM = 1;
constexpr int UNIT_DEGREES = 2;

} // namespace

// The base group is built before the members, so the sub-groups can already be given this object
// as their parent.
NLensProfileOptions::NLensProfileOptions()
    : NUtils::NParamGroup("root"),
      mBevel(this),
      mRimless(this),
      mGroove(this),
      mShelf(nullptr),
      mFrontSB("FrontSB", nullptr),
      mBackSB("BackSB", this),
      mDrill(nullptr)
{
    mLabel = "LensProfile";
    InitLength(mTraceSizeAdjustment, 0.0, -5.0, 5.0, "TraceSizeAdjustment", "Trace Size Adj");
    InitLength(mFrameEdgeTraceSizeAdj, 0.0, -5.0, 5.0, "FrameEdgeTraceSizeAdj.", "Frame Edge Trace Size Adj");
    // This length gets no label and is hidden, yet it still joins the group like the other two.
    InitLength(mFrameShelfTraceSizeAdj, 0.0, -5.0, 5.0, "FrameShelfTraceSizeAdj.", nullptr);
    mFrameShelfTraceSizeAdj.SetVisible(false);
    Add(&mTraceSizeAdjustment);
    Add(&mFrameEdgeTraceSizeAdj);
    Add(&mFrameShelfTraceSizeAdj);
}

void NLensProfileOptions::InitLength(NUIDoubleParam& param, double defaultValue, double min, double max,
                                     const char* name, const char* label)
{
    param.Init(defaultValue, min, max, name);
    // A null label leaves the parameter's label as Init set it up.
    if (label != nullptr) {
        param.SetUILabel(label);
    }
    param.SetUnit(UNIT_MM);
}

void NLensProfileOptions::InitFlag(NUIBoolParam& param, bool value, const char* name, const char* label)
{
    param.Init(value, name);
    // A flag's Init sets the value only; these options keep it as their default as well.
    param.mDefault = value;
    param.SetUILabel(label);
}

void NLensProfileOptions::InitAngle(NUIAngleParam& param, const NAngle& defaultValue, const NAngle& min,
                                    const NAngle& max, const char* name)
{
    param.InitAngle(defaultValue, min, max, name);
    param.SetUnit(UNIT_DEGREES);
}

} // namespace NEdgeProfile
