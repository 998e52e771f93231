#pragma once

#include "job/NLensProfileReference.h"
#include "job/NLensProfileSegment.h"
#include "utils/NAngle.h"

class NTool;

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

namespace NEdgeProfile {

class NLensCurveProbed;
class NLensCurveProbedBySector;
class NLensProfileOptions;

// The context of one profile calculation: the eye whose features are profiled, the lens
// of the same side, the machining options, probed surfaces and the tool. Nothing here is
// owned; a profile is a short-lived value.
class NLensProfileBase {
public:
    NLensProfileBase() = default;
    NLensProfileBase(const NLensProfileBase&) = delete;
    NLensProfileBase& operator=(const NLensProfileBase&) = delete;

    // Turns the segment in the R-Z plane about the reference point at position by the
    // reference's tilt; only a tool at a four-axes location can cut it tilted. A tool
    // that is not installed (or no tool) fails with "Tool not installed".
    virtual void TiltProfile(NLensProfileSegment* segment, double position);
    virtual ~NLensProfileBase() = default;
    virtual void SetOptions(NLensProfileOptions* options) { mOptions = options; }
    // With both surfaces and a lens, the lens's thickness and z offset follow the probes.
    virtual void SetInitProbeData(NLensCurveProbed* front, NLensCurveProbed* back);
    virtual void SetProbeData(NLensCurveProbedBySector* front, NLensCurveProbedBySector* back);
    virtual void SetTool(NTool* tool) { mTool = tool; }
    virtual NLensProfileReference GetRefPoint(double position);
    virtual NLensProfileReference GetRefPoint(double position, const NAngle& angle);
    virtual NLensProfileSegment GetEdgeProfile(double position);

    void SetEye(NJob::NEye* eye) { mEye = eye; }
    void SetLens(NJob::NLens* lens) { mLens = lens; }
    NJob::NEye* GetEye() const { return mEye; }
    NJob::NLens* GetLens() const { return mLens; }
    NLensProfileOptions* GetOptions() const { return mOptions; }
    NTool* GetTool() const { return mTool; }

protected:
    NJob::NEye* mEye = nullptr;
    NJob::NLens* mLens = nullptr;
    NLensProfileOptions* mOptions = nullptr;
    NLensCurveProbed* mInitProbeFront = nullptr;
    NLensCurveProbed* mInitProbeBack = nullptr;
    NLensCurveProbedBySector* mProbeFront = nullptr;
    NLensCurveProbedBySector* mProbeBack = nullptr;
    NTool* mTool = nullptr;
};

} // namespace NEdgeProfile
