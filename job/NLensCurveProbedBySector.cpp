/*
 * Combines spheres fitted to separate angular sectors into one surface: the offset is the mean of
 * their centre heights, and a sag is one sector's height less that shared mean.
 */
#include "job/NLensCurveProbedBySector.h"

namespace NEdgeProfile {

namespace {

double CentreHeight(const NLensCurveSector& sector)
{
    return sector.mSphere != nullptr ? sector.mSphere->GetZ(NUtils::NPoint2D(NAngle(0.0), 0.0)) : 0.0;
}

} // namespace

double NLensCurveProbedBySector::GetZoffset() const
{
    // The mean over no sector would be 0/0, and that would reach the lens's thickness.
    if (mSectors.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const NLensCurveSector& sector : mSectors) {
        // A sector without a sphere adds 0 but still counts in the divisor.
        sum += CentreHeight(sector);
    }
    return sum / static_cast<double>(mSectors.size());
}

double NLensCurveProbedBySector::GetSag(const NAngle& angle, double radius) const
{
    // Sectors hold angles in [0, 2 pi), so a negative one moves up a turn: -0.5 becomes about
    // 5.78.
    double wrapped = angle.GetRadians();
    if (wrapped < 0.0) {
        wrapped += NAngle::TWO_PI;
    }
    if (wrapped >= NAngle::TWO_PI) {
        wrapped -= NAngle::TWO_PI;
    }
    for (const NLensCurveSector& sector : mSectors) {
        if (sector.mStart <= wrapped && wrapped <= sector.mEnd) {
            if (sector.mSphere == nullptr) {
                return 0.0;
            }
            return sector.mSphere->GetZ(NUtils::NPoint2D(angle, radius)) - GetZoffset();
        }
    }
    return 0.0;
}

} // namespace NEdgeProfile
