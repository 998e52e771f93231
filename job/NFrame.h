#pragma once

#include "job/NChemistrieHelper.h"
#include "job/NDrillFeatureMgr.h"
#include "job/NEye.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

// The spectacle frame of the job and everything that belongs to both eyes: the two
// eyes, the drill-feature manager and the clip-bridge helper. The right eye's edge type
// and the lab's edge and frame type codes follow each other.
class NFrame : public NObserver, public NUtils::NWLanguage {
public:
    // The frame's group joins parent as soon as the frame's own values exist.
    explicit NFrame(NSetupGroup* parent);
    NFrame(const NFrame&) = delete;
    NFrame& operator=(const NFrame&) = delete;
    ~NFrame() override;

    void UpdateObserver(NObservable* source, void* hint) override;

    // The lab's codes of an edge type, or false for an edge type without codes.
    static bool CodesOfEdgeType(int edgeType, int& etyp, int& ftyp);
    // The edge type of a pair of codes; 0 ("?") for a pair without one.
    static int EdgeTypeOfCodes(int etyp, int ftyp);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    void FollowEdgeType();
    void FollowCodes();
    void ShowClipFields();

    NJobGroup mGroup;
    NJobValidCheck mChecks;

public:
    NEye RightEye;
    NEye LeftEye;
    NDrillFeatureMgr mDrillFeatureMgr;
    NChemistrieHelper mChemistrieHelper;
    NUIStringParam Manufacturer;
    NUIStringParam Model;
    NUIIntParam EyeSize;
    // The bridge, shared with both lenses and the clip-bridge helper.
    NUIDoubleParam DBL;
    NUIStringParam UPC;
    NIntParam Etyp;
    NIntParam Ftyp;
    NBoolParam DBFileLoaded;
    NBoolParam AttempToLoadChem;
};

} // namespace NJob
