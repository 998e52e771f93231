/*
 * Sets up the parameters common to the kinds of tool, sorts them into groups, and keeps the status
 * flags in step with the store location. The constructor initialises each parameter before it
 * joins a group. CopyInto and AddPoint are building blocks for the derived kinds, while
 * SetLocation is the one place that changes mLocation, a pointer the tool does not own.
 */
#include "process/NTool.h"

#include "utils/NWException.h"

namespace {

// The start value 0 lies inside each range used below. A null label skips SetUILabel, as for the
// back-off distances.
void InitLength(NUIDoubleParam& param, double min, double max, const char* name, const char* label)
{
    param.Init(0.0, min, max, name);
    if (label != nullptr) {
        param.SetUILabel(label);
    }
}

} // namespace

NTool::NTool(std::string geometry, std::string name)
    : mToolGroup("tool"), mDimensions("dimensions", &mToolGroup), mBackOffSafety("backoff_safety", &mToolGroup)
{
    mName.Init(name, "name");
    mGeometry.Init(geometry, "geometry");
    mUid.Init(0, 0, 1000, "uid");
    mProcessData.Init("", "processData");
    mCounterID.Init("", "counterID");
    mImage.Init("", "image");
    // The identity is shown, never edited.
    for (NUIParam* identity : {static_cast<NUIParam*>(&mName), static_cast<NUIParam*>(&mGeometry),
                               static_cast<NUIParam*>(&mUid), static_cast<NUIParam*>(&mProcessData),
                               static_cast<NUIParam*>(&mCounterID), static_cast<NUIParam*>(&mImage)}) {
        identity->SetEnabled(false);
    }

    InitLength(mZ, 0.0, 200.0, "z", "Z");
    InitLength(mRadius, 0.0, 11.0, "radius", "Radius");
    InitLength(mLength, 0.0, 25.3, "length", "Length");
    InitLength(mBackOffX, -20.0, 20.0, "BackOffX", nullptr);
    InitLength(mBackOffZ, -20.0, 20.0, "BackOffZ", nullptr);
    InitLength(mBackOffB, -20.0, 20.0, "BackOffB", nullptr);
    InitLength(mBackOffC, -20.0, 20.0, "BackOffC", nullptr);

    // These start values match the null mLocation of a new tool.
    mInstalled.Init(false, "Installed");
    mNotInstalled.Init(true, "NotInstalled");

    mDimensions.Add(&mZ);
    mDimensions.Add(&mRadius);
    mDimensions.Add(&mLength);
    mBackOffSafety.Add(&mBackOffX);
    mBackOffSafety.Add(&mBackOffZ);
    mBackOffSafety.Add(&mBackOffB);
    mBackOffSafety.Add(&mBackOffC);
    mToolGroup.Add(&mName);
    mToolGroup.Add(&mGeometry);
    mToolGroup.Add(&mUid);
    mToolGroup.Add(&mProcessData);
    mToolGroup.Add(&mCounterID);
    mToolGroup.Add(&mImage);
}

// Name and geometry are left out because the new tool's constructor has set them already. The tool
// type is taken over as it is, so both tools refer to the same machining data, or to none.
void NTool::CopyInto(NTool& tool) const
{
    tool.mImage = mImage;
    tool.mUid = mUid;
    tool.mProcessData = mProcessData;
    tool.mToolProcessData.mToolType = mToolProcessData.mToolType;
    tool.mZ = mZ;
    tool.mRadius = mRadius;
    tool.mLength = mLength;
    tool.mBackOffX = mBackOffX;
    tool.mBackOffZ = mBackOffZ;
    tool.mBackOffB = mBackOffB;
    tool.mBackOffC = mBackOffC;
}

// Each call overwrites all three values of scratch, so nothing carries over from the point before.
void NTool::AddPoint(NToolProfile& profile, NToolPoint& scratch, double r, double z, int type)
{
    scratch.mR.SetValue(r, false, nullptr, true, true);
    scratch.mZ.SetValue(z, false, nullptr, true, true);
    scratch.mType.SetValue(type);
    profile.NewNToolAddToolPoint(scratch);
}

NToolStoreLocation* NTool::GetLocation() const
{
    // Callers that cannot be sure of an installed tool ask HasLocation first.
    if (mLocation == nullptr) {
        throw NUtils::NWException(std::string("Tool not installed"));
    }
    return mLocation;
}

void NTool::SetLocation(NToolStoreLocation* location)
{
    // Set before the flags, so code that reacts to a flag already finds the new location.
    // Afterwards exactly one flag is true: with a null location, mNotInstalled.
    mLocation = location;
    mInstalled.SetValue(location != nullptr);
    mNotInstalled.SetValue(location == nullptr);
}
