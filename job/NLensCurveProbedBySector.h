#pragma once

#include "job/NLensCurveSector.h"
#include "utils/NAngle.h"

#include <vector>

namespace NEdgeProfile {

// A lens surface known from probing sector by sector.
class NLensCurveProbedBySector {
public:
    virtual ~NLensCurveProbedBySector() = default;

    // The mean height of the sectors' spheres at the centre; 0 without sectors.
    double GetZoffset() const;
    // Height above the surface's vertex, from the first sector that holds the angle; 0
    // outside every sector.
    double GetSag(const NAngle& angle, double radius) const;
    bool HasSectors() const { return !mSectors.empty(); }

    std::vector<NLensCurveSector> mSectors;
};

} // namespace NEdgeProfile
