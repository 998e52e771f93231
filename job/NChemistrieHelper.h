#pragma once

#include "job/NDrillFeature.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObserver.h"

class NDoubleParam;

namespace NJob {

class NDrillFeatureMgr;

// The bridge size a magnetic clip will have, from the clip's inner hole, the lens
// outline and the frame's bridge; shown as text, and the inner hole moved when the
// operator asks for another size.
class NChemistrieHelper : public NObserver {
public:
    // Both pointers are not owned; either may be null, which leaves the size unknown.
    NChemistrieHelper(NDoubleParam* bridge, NDrillFeatureMgr* manager);
    NChemistrieHelper(const NChemistrieHelper&) = delete;
    NChemistrieHelper& operator=(const NChemistrieHelper&) = delete;
    ~NChemistrieHelper() override;

    // A copy of the clip hole of the active eye nearer to the centre; the eye must hold
    // exactly two clip holes, else "No Inner Bridge Hole".
    NDrillFeature GetInnerBridgeHole() const;
    double GetClipInnerEdge() const;
    double GetClipShapeOffset() const;
    // Millimetres rounded to hundredths; 0 when it cannot be computed.
    double CalcBridgeSize() const;
    void UpdateBridgeSize();
    void UpdateObserver(NObservable* source, void* hint) override;

    // The right lens's "UserBoxSize" before and after the clip adjustment.
    void SetBoxSizes(double before, double after);
    double GetBoxBefore() const { return mBoxBefore; }
    double GetBoxAfter() const { return mBoxAfter; }

private:
    bool ActiveDrillEdgesClip() const;

    NDoubleParam* mBridge;
    NDrillFeatureMgr* mManager;
    double mBoxBefore = 0.0;
    double mBoxAfter = 0.0;

public:
    NUIStringParam BridgeSize;
    NUIDoubleParam ActualBridgeSize;
};

} // namespace NJob
