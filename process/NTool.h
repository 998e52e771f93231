#pragma once

#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"

#include <string>

class NToolStoreLocation;

// One cutting element of a tool assembly: its identity, its dimensions and its back-off
// distances as named parameters, and the store location of its assembly while that is
// installed. Only the kinds of tool (bevel, angled, cylinder) are built; they choose the
// geometry name.
class NTool {
public:
    NTool(const NTool&) = delete;
    NTool& operator=(const NTool&) = delete;
    virtual ~NTool() = default;

    // The store location of the tool's assembly; a tool whose assembly is not installed
    // has none and cannot be asked where it is.
    NToolStoreLocation* GetLocation() const;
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

protected:
    NTool(std::string geometry, std::string name);

private:
    NToolStoreLocation* mLocation = nullptr;
};
