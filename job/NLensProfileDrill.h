#pragma once

#include "job/NLensProfileBase.h"
#include "job/NLensProfileReference.h"

#include <utility>
#include <vector>

namespace NJob {
class NDrillFeature;
}

namespace NEdgeProfile {

// The edge profile of an eye's drill features, for the lens drawing: each feature's
// centre and outline in lens-centre coordinates at the height where the drill enters
// the lens, with the tilt of the drilling axis, and the same points 10 mm further along Z.
class NLensProfileDrill : public NLensProfileBase {
public:
    NLensProfileDrill() = default;
    ~NLensProfileDrill() override = default;

    // Appends the points of the eye's feature index to both lists (never clears them):
    // the centre first, then the outline. An index outside the drill throws
    // "ERR_DRILL_FEATURE_OUT_OF_RANGE" before anything is appended.
    void GetEdgeProfile(int index, std::vector<NLensProfileReference>* first,
                        std::vector<NLensProfileReference>* second);
    using NLensProfileBase::GetEdgeProfile;

    // Turns every point counter-clockwise by angle (radians) about the centre's X and Y.
    void RotatePoints(std::vector<std::pair<double, double>>& points, NLensProfileReference& centre,
                      double angle) const;

private:
    double ToolRadius(const NJob::NDrillFeature& feature) const;
    NLensProfileReference Centre(const NJob::NDrillFeature& feature, const NJob::NDrillFeature& centred) const;
    double SurfaceSag(const NLensProfileReference& centre, bool front) const;
    std::vector<std::pair<double, double>> Outline(const NJob::NDrillFeature& feature,
                                                   const NJob::NDrillFeature& centred,
                                                   const NLensProfileReference& centre, double radius) const;
};

} // namespace NEdgeProfile
