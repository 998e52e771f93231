/*
 * Keeps a clamp's description and its installed state as public parameters, which the constructor
 * fills.
 */
#pragma once

#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NStringParam.h"

#include <string>

// A top-side clamp built into the program; never stored.
class NTopSideClamp {
public:
    NTopSideClamp(std::string name, int uid, int aSize, int bSize);
    // Copying is ruled out, so an installed flag belongs to one clamp object and cannot diverge in
    // a duplicate.
    NTopSideClamp(const NTopSideClamp&) = delete;
    NTopSideClamp& operator=(const NTopSideClamp&) = delete;
    virtual ~NTopSideClamp() = default;

    NStringParam mName;
    NIntParam mASize;
    NIntParam mBSize;
    NStringParam mImage;
    NIntParam mUid;
    NBoolParam mInstalled;
};
