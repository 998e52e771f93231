/*
 * Holds the shared steps of a profile calculation: turning a segment about a reference point and
 * passing probed heights on to the lens. The reference points and profile returned here are
 * default ones; a derived class overrides GetRefPoint to give TiltProfile a real pivot. The lens
 * must be set before the probe data, because the probe setters write to it at once and SetLens
 * does not repeat that.
 */
#include "job/NLensProfileBase.h"

#include "job/NLens.h"
#include "job/NLensCurveProbed.h"
#include "job/NLensCurveProbedBySector.h"
#include "process/NTool.h"
#include "process/NToolStoreLocation.h"
#include "utils/NWException.h"

#include <cmath>

namespace NEdgeProfile {

void NLensProfileBase::TiltProfile(NLensProfileSegment* segment, double position)
{
    if (mTool == nullptr) {
        throw NUtils::NWException(std::string("Tool not installed"));
    }
    if (!mTool->GetLocation()->mCanDoFourAxes.GetValue()) {
        return;
    }
    const NLensProfileReference reference = GetRefPoint(position);
    const double tilt = reference.Tilt.mValue;
    const double refR = reference.R.GetValue();
    const double refZ = reference.Z.GetValue();
    for (NLensProfilePoint& point : segment->mPoints) {
        // Both offsets are taken before either coordinate is written, because the new Z needs the
        // old R. With a tilt of 90 degrees, a point 1 mm out in R lands 1 mm up in Z.
        const double dR = point.R.GetValue() - refR;
        const double dZ = point.Z.GetValue() - refZ;
        point.R.SetValue(refR + dR * std::cos(tilt) - dZ * std::sin(tilt));
        point.Z.SetValue(refZ + dR * std::sin(tilt) + dZ * std::cos(tilt));
    }
}

void NLensProfileBase::SetInitProbeData(NLensCurveProbed* front, NLensCurveProbed* back)
{
    // The pointers are kept even when the lens stays unchanged, so passing null drops an earlier
    // probe.
    mInitProbeFront = front;
    mInitProbeBack = back;
    if (front == nullptr || back == nullptr || mLens == nullptr) {
        return;
    }
    mLens->Thickness.SetValue(back->GetZoffset() - front->GetZoffset());
    mLens->ZOffset.SetValue(front->GetZoffset());
}

void NLensProfileBase::SetProbeData(NLensCurveProbedBySector* front, NLensCurveProbedBySector* back)
{
    mProbeFront = front;
    mProbeBack = back;
    // A surface without sectors has no measured height to give the lens.
    if (front == nullptr || back == nullptr || mLens == nullptr || !front->HasSectors() || !back->HasSectors()) {
        return;
    }
    mLens->Thickness.SetValue(back->GetZoffset() - front->GetZoffset());
    mLens->ZOffset.SetValue(front->GetZoffset());
}

NLensProfileReference NLensProfileBase::GetRefPoint(double /*position*/)
{
    return NLensProfileReference();
}

NLensProfileReference NLensProfileBase::GetRefPoint(double /*position*/, const NAngle& /*angle*/)
{
    return NLensProfileReference();
}

NLensProfileSegment NLensProfileBase::GetEdgeProfile(double /*position*/)
{
    return NLensProfileSegment();
}

} // namespace NEdgeProfile
