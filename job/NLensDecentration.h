#pragma once

#include "utils/NLogSource.h"

#include <string>

class NDoubleParam;

namespace NJob {

// The decentration inputs of one lens, handed to the lens drawing: pointers to the
// lens's own parameters and to the frame's bridge. The lens fills them once it has
// built its parameters; none of them is owned.
class NLensDecentration {
public:
    // The side follows the lens's group name ("RightLens", "LeftLens").
    explicit NLensDecentration(const std::string& lensGroupName);
    NLensDecentration(const NLensDecentration&) = delete;
    NLensDecentration& operator=(const NLensDecentration&) = delete;
    virtual ~NLensDecentration() = default;

    bool mRightSide;
    bool mFlagA = false;
    bool mFlagB = false;

    NDoubleParam* mBlankToBlockX = nullptr;
    NDoubleParam* mBlankToBlockY = nullptr;
    NDoubleParam* mIPD = nullptr;
    NDoubleParam* mNPD = nullptr;
    NDoubleParam* mDBL = nullptr;
    NDoubleParam* mOCHT = nullptr;
    NDoubleParam* mSEGHT = nullptr;
    NDoubleParam* mBCSGIN = nullptr;
    NDoubleParam* mBCSGUP = nullptr;
    NDoubleParam* mBCOCIN = nullptr;
    NDoubleParam* mBCOCUP = nullptr;
    NDoubleParam* mFBOCIN = nullptr;
    NDoubleParam* mFBOCUP = nullptr;
    NDoubleParam* mFBSGIN = nullptr;
    NDoubleParam* mFBSGUP = nullptr;

    NLogSource mLogSource{"LensDecentration"};
};

} // namespace NJob
