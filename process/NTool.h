#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "process/NToolPoint.h"
#include "process/NToolProcessData.h"
#include "process/NToolProfile.h"

#include <memory>
#include <string>

class NToolStoreLocation;

// One cutting element of a tool assembly: its identity, its dimensions and its back-off
// distances as named parameters, and the store location of its assembly while that is
// installed. Only the kinds of tool (bevel, angled, cylinder) are built; they choose the
// geometry name, the extra dimensions and the cutting contour.
class NTool {
public:
    NTool(const NTool&) = delete;
    NTool& operator=(const NTool&) = delete;
    virtual ~NTool() = default;

    // The cutting contour from the tool's dimensions; independent of the tool.
    virtual NToolProfile GetToolProfile() const = 0;
    // A new tool of the same kind named name, with this tool's identity texts, process
    // tool type and dimensions; not its counter id, status or location.
    virtual std::unique_ptr<NTool> CreateNew(std::string name) const = 0;

    // The store location of the tool's assembly; a tool whose assembly is not installed
    // has none and cannot be asked where it is.
    NToolStoreLocation* GetLocation() const;
    bool HasLocation() const { return mLocation != nullptr; }
    // Set by the tool's assembly when it is installed at a location (null: removed);
    // the two status flags follow.
    void SetLocation(NToolStoreLocation* location);

    NUtils::NParamGroup mToolGroup;
    NUtils::NParamGroup mDimensions;
    NUtils::NParamGroup mBackOffSafety;

    NUIStringParam mName;
    NUIStringParam mGeometry;
    NUIIntParam mUid;
    NUIStringParam mProcessData;
    NUIStringParam mCounterID;
    NUIStringParam mImage;

    NUIDoubleParam mZ;
    // The cutting radius (mm).
    NUIDoubleParam mRadius;
    NUIDoubleParam mLength;

    NUIDoubleParam mBackOffX;
    NUIDoubleParam mBackOffZ;
    NUIDoubleParam mBackOffB;
    NUIDoubleParam mBackOffC;

    // Status of the assembly, in no group and never stored.
    NUIBoolParam mInstalled;
    NUIBoolParam mNotInstalled;

    NToolProcessData mToolProcessData;

protected:
    NTool(std::string geometry, std::string name);
    // What CreateNew carries over from this tool into a new one; the kinds add theirs.
    void CopyInto(NTool& tool) const;
    // Appends one point (R, Z, type) to the profile through the scratch point.
    static void AddPoint(NToolProfile& profile, NToolPoint& scratch, double r, double z, int type);

private:
    NToolStoreLocation* mLocation = nullptr;
};
