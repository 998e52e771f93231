/*
 * Turns one drill feature into points for the lens drawing. GetEdgeProfile copies the feature and
 * makes a second, centred copy; Centre then sets the position, entry height and tilt, and Outline
 * traces a hole, slot or rectangle widened by the tool radius. Heights come from probed surfaces
 * if there are any, otherwise from the lens curves.
 */
#include "job/NLensProfileDrill.h"

#include "job/NDrillFeature.h"
#include "job/NEye.h"
#include "job/NLens.h"
#include "job/NLensCurveProbed.h"
#include "job/NLensCurveProbedBySector.h"
#include "process/NLensToolSelection.h"
#include "process/NTool.h"

#include <algorithm>
#include <cmath>

namespace NEdgeProfile {

namespace {

constexpr double PI = NAngle::TWO_PI / 2.0;
constexpr double SECOND_LIST_DEPTH = 10.0;
constexpr int HOLE_POINTS = 20;
// Ten steps of 18 degrees between eleven points span exactly a half circle, both ends included.
constexpr int CAP_POINTS = 11;
constexpr double CAP_STEP = PI / 10.0;
// Without a depth the drill enters 1 mm in front of the front surface.
constexpr double FRONT_CLEARANCE = 1.0;

void SetXY(NLensProfileReference& point, double x, double y)
{
    point.X.SetValue(x);
    point.Y.SetValue(y);
}

NLensProfileReference Deeper(const NLensProfileReference& point)
{
    NLensProfileReference deeper(point);
    deeper.Z.SetValue(point.Z.GetValue() + SECOND_LIST_DEPTH);
    return deeper;
}

// Positions in lens-centre coordinates, from a copy; without an outline to measure
// against, the feature's own values stand.
NJob::NDrillFeature CentredCopy(const NJob::NDrillFeature& feature)
{
    NJob::NDrillFeature copy(feature);
    if (copy.GetOutline() != nullptr) {
        copy.ConvertToCenterCoords(NJob::NDrillFeature::CURRENT_SYSTEM);
    }
    return copy;
}

} // namespace

void NLensProfileDrill::RotatePoints(std::vector<std::pair<double, double>>& points, NLensProfileReference& centre,
                                     double angle) const
{
    const double cx = centre.X.GetValue();
    const double cy = centre.Y.GetValue();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (auto& [x, y] : points) {
        // Both offsets are saved before x is overwritten, since the new y needs them: (1, 0)
        // turned a quarter turn about the origin becomes (0, 1).
        const double dx = x - cx;
        const double dy = y - cy;
        x = cx + c * dx - s * dy;
        y = cy + s * dx + c * dy;
    }
}

// The larger of half the feature's diameter and the radius of the drilling tool found in the eye's
// selection: diameter 2 with tool radius 1.5 gives 1.5. Without a usable tool, half the diameter
// stands. The eye must be set, which GetEdgeProfile checks.
double NLensProfileDrill::ToolRadius(const NJob::NDrillFeature& feature) const
{
    const double half = feature.Diameter.GetValue() / 2.0;
    const NLensToolSelection* selection = mEye->GetToolSelection();
    if (selection == nullptr) {
        return half;
    }
    const auto item = selection->GetList(NLensToolSelection::DRILLING).GetListItem(-1);
    if (item == nullptr || item->mId < 0 || !item->mSelectable || item->mData == nullptr) {
        return half;
    }
    // The cast relies on the drilling list's items carrying an NTool as their data.
    return std::max(half, static_cast<const NTool*>(item->mData)->mRadius.GetValue());
}

// Probed surfaces take precedence over the lens curves: by sector first, then the
// initial probe.
double NLensProfileDrill::SurfaceSag(const NLensProfileReference& centre, bool front) const
{
    const NAngle angle(centre.A.GetValue());
    const double radius = centre.R.GetValue();
    const NLensCurveProbedBySector* bySector = front ? mProbeFront : mProbeBack;
    const NLensCurveProbed* initial = front ? mInitProbeFront : mInitProbeBack;
    if (bySector != nullptr) {
        return bySector->GetSag(angle, radius);
    }
    if (initial != nullptr) {
        return initial->GetSag(angle, radius, front);
    }
    // The lens is dereferenced without a check; Centre returns before calling this when it is
    // null.
    return (front ? mLens->FrontCurve : mLens->BackCurve).GetLensSag(angle, radius, front);
}

// Without a lens, or when the drill reports no features, the default reference comes back and
// GetEdgeProfile still goes on with it.
NLensProfileReference NLensProfileDrill::Centre(const NJob::NDrillFeature& feature,
                                                const NJob::NDrillFeature& centred) const
{
    NLensProfileReference centre;
    if (mLens == nullptr || mEye->Drill.NumFeatures.GetValue() <= 0) {
        return centre;
    }
    // The sags below are looked up by R and A, which the point derives from X and Y, so the
    // position has to be set first.
    SetXY(centre, (centred.StartX.GetValue() + centred.EndX.GetValue()) / 2.0,
          (feature.StartY.GetValue() + feature.EndY.GetValue()) / 2.0);

    const double front = mLens->ZOffset.GetValue() - mLens->Thickness.GetValue() + SurfaceSag(centre, true);
    const double back = mLens->ZOffset.GetValue() + SurfaceSag(centre, false);
    const double depth = feature.Depth.GetValue();
    // A positive depth counts from the back surface, a negative one from the front: with front 2
    // and back 5, depth 2 gives Z 3, depth 0 gives 1, and depth -2 gives 0.
    if (depth > 0.0) {
        centre.Z.SetValue(back - depth);
    } else if (depth == 0.0) {
        centre.Z.SetValue(front - FRONT_CLEARANCE);
    } else {
        centre.Z.SetValue(front + depth);
    }

    // FRONT and BACK take the tilt of that surface at the point completed above; other modes use
    // the feature's own angle.
    switch (feature.AngleMode.GetId()) {
    case NJob::NDrillFeature::FRONT:
        centre.Tilt.SetValue(mLens->FrontCurve.GetLensAngle(centre.GetShapePoint()).GetRadians());
        break;
    case NJob::NDrillFeature::BACK:
        centre.Tilt.SetValue(mLens->BackCurve.GetLensAngle(centre.GetShapePoint()).GetRadians());
        break;
    default:
        centre.Tilt.SetValue(feature.Angle.GetValue());
        break;
    }
    return centre;
}

// Returns the points in order around the shape without repeating the first: 20 for a hole, 22 for
// a slot, 4 for a rectangle. Another type gives none, so only the centre is listed.
std::vector<std::pair<double, double>> NLensProfileDrill::Outline(const NJob::NDrillFeature& feature,
                                                                  const NJob::NDrillFeature& centred,
                                                                  const NLensProfileReference& centre,
                                                                  double radius) const
{
    std::vector<std::pair<double, double>> outline;
    switch (feature.Type.GetId()) {
    case NJob::NDrillFeature::HOLE: {
        const double cx = centre.X.GetValue();
        const double cy = centre.Y.GetValue();
        for (int k = 0; k < HOLE_POINTS; ++k) {
            const double phi = NAngle::TWO_PI * k / HOLE_POINTS;
            outline.emplace_back(cx + radius * std::cos(phi), cy + radius * std::sin(phi));
        }
        break;
    }
    case NJob::NDrillFeature::SLOT: {
        std::pair<double, double> p0{centred.StartX.GetValue(), feature.StartY.GetValue()};
        std::pair<double, double> p1{centred.EndX.GetValue(), feature.EndY.GetValue()};
        // p0 becomes the end with the larger distance from x = 0, so the direction runs outwards:
        // with x values 5 and -20 the ends are swapped.
        if (std::fabs(p0.first) < std::fabs(p1.first)) {
            std::swap(p0, p1);
        }
        // Ends that coincide give no direction: the slot then points away from the centre.
        double direction = std::atan2(p0.second - p1.second, p0.first - p1.first);
        if (p0 == p1) {
            direction = p0.first >= 0.0 ? 0.0 : PI;
        }
        // Before the turn, p0's cap runs from -90 to 90 degrees and p1's from 90 to 270. Each
        // bulges away from the other end, and joined they go once round the slot
        // counter-clockwise.
        for (const auto& [end, firstPhi] : {std::pair{p0, -PI / 2.0}, std::pair{p1, PI / 2.0}}) {
            std::vector<std::pair<double, double>> cap;
            for (int k = 0; k < CAP_POINTS; ++k) {
                const double phi = firstPhi + CAP_STEP * k;
                cap.emplace_back(end.first + radius * std::cos(phi), end.second + radius * std::sin(phi));
            }
            NLensProfileReference pivot;
            pivot.X.SetValue(end.first, false, nullptr, false);
            pivot.Y.SetValue(end.second, false, nullptr, false);
            RotatePoints(cap, pivot, direction);
            outline.insert(outline.end(), cap.begin(), cap.end());
        }
        break;
    }
    case NJob::NDrillFeature::RECT: {
        const double sx = centred.StartX.GetValue();
        const double ex = centred.EndX.GetValue();
        const double sy = feature.StartY.GetValue();
        const double ey = feature.EndY.GetValue();
        // Equal start and end leave no extent, so the radius is applied to both sides: sx = ex = 4
        // with radius 1 gives corners at x 5 and 3. Otherwise the feature's own values are the
        // corners.
        const double dx = sx == ex ? radius : 0.0;
        const double dy = sy == ey ? radius : 0.0;
        outline = {{sx + dx, sy + dy}, {sx + dx, ey - dy}, {ex - dx, ey - dy}, {ex - dx, sy + dy}};
        break;
    }
    default:
        break;
    }
    return outline;
}

void NLensProfileDrill::GetEdgeProfile(int index, std::vector<NLensProfileReference>* first,
                                       std::vector<NLensProfileReference>* second)
{
    if (mEye == nullptr) {
        return;
    }
    // A copy: the lens pictures come here on their own threads while a page may empty
    // the eye's drill.
    const NJob::NDrillFeature feature = static_cast<const NJob::NDrill&>(mEye->Drill)[index];
    const NJob::NDrillFeature centred = CentredCopy(feature);
    const double radius = ToolRadius(feature);
    const NLensProfileReference centre = Centre(feature, centred);

    first->push_back(centre);
    second->push_back(Deeper(centre));
    for (const auto& [x, y] : Outline(feature, centred, centre, radius)) {
        // Outline points start as copies of the centre, so they share its Z and tilt.
        NLensProfileReference point(centre);
        SetXY(point, x, y);
        first->push_back(point);
        second->push_back(Deeper(point));
    }
}

} // namespace NEdgeProfile
