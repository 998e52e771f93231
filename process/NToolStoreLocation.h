#pragma once

#include "params/NBoolParam.h"
#include "params/NParamGroup.h"
#include "params/NStringParam.h"

#include <string>

// One position of the tool store at which a tool assembly can be installed: the main
// spindle or the drill spindle. Locations are built at start-up and never stored.
class NToolStoreLocation {
public:
    NToolStoreLocation(std::string name, bool canDoFourAxes, unsigned number);
    NToolStoreLocation(const NToolStoreLocation&) = delete;
    NToolStoreLocation& operator=(const NToolStoreLocation&) = delete;
    virtual ~NToolStoreLocation() = default;

    // Always announced, also when the uid did not change.
    void SetToolUID(std::string uid);

    NUtils::NParamGroup mGroup;
    NStringParam mName;
    NStringParam mToolAssemblyUID;
    // Whether a tool here can be tilted: the lens profiles are tilted only at such a location.
    NBoolParam mCanDoFourAxes;
};
