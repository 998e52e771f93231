/*
 * Works out the bridge size of a clip from the frame's bridge, the box growth, the inner clip hole
 * and the lens outline, and shows it as text. CalcBridgeSize combines the parts and turns a
 * failure into 0, which UpdateBridgeSize shows as "Unknown". Changes of the wanted size or of a
 * hole's height arrive in UpdateObserver, which has the manager move the bridge holes to suit and
 * then refreshes the text.
 */
#include "job/NChemistrieHelper.h"

#include "job/NDrill.h"
#include "job/NDrillFeatureMgr.h"
#include "job/NShape.h"
#include "params/NDoubleParam.h"
#include "utils/NWException.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace NJob {

namespace {

constexpr int UNIT_MM = 1;
// The clip's magnet sits this far beyond the inner hole's centre.
constexpr double INNER_EDGE_ALLOWANCE = 1.75;
// Compared with half the size difference: a bridge 0.01 off gives 0.005 and moves nothing.
constexpr double SMALLEST_MOVE = 0.01;
const char* const UNKNOWN_SIZE = "Unknown";

} // namespace

NChemistrieHelper::NChemistrieHelper(NDoubleParam* bridge, NDrillFeatureMgr* manager)
    : mBridge(bridge), mManager(manager)
{
    BridgeSize.Init(UNKNOWN_SIZE, "BridgeSize");
    BridgeSize.SetVisible(false);
    ActualBridgeSize.Init(31.0, 26.0, 38.0, "ActualBridgeSize");
    ActualBridgeSize.SetPrecision(0);
    ActualBridgeSize.SetUnit(UNIT_MM);
    ActualBridgeSize.SetVisible(false);
    // Observed only after its set-up, so the starting 31 does not move any hole.
    ActualBridgeSize.AddObserver(this);
    if (mManager != nullptr) {
        mManager->AddObserver(this);
    }
}

NChemistrieHelper::~NChemistrieHelper()
{
    ActualBridgeSize.RemoveObserver(this);
    // The manager is called here, so it must outlive this helper.
    if (mManager != nullptr) {
        mManager->RemoveObserver(this);
    }
}

void NChemistrieHelper::SetBoxSizes(double before, double after)
{
    mBoxBefore = before;
    mBoxAfter = after;
}

bool NChemistrieHelper::ActiveDrillEdgesClip() const
{
    return mManager != nullptr && mManager->GetActiveDrill()->EdgeChemClip.GetValue();
}

NDrillFeature NChemistrieHelper::GetInnerBridgeHole() const
{
    if (mManager == nullptr) {
        throw NUtils::NWException(std::string("No Inner Bridge Hole"));
    }
    const NDrill& drill = *mManager->GetActiveDrill();
    std::vector<int> holes;
    for (int i = 0; i < drill.GetNumFeatures(); ++i) {
        if (drill.GetFeature(i)->DrillTag.GetValue() == NDrillFeatureMgr::CLIP_HOLE_TAG) {
            holes.push_back(i);
        }
    }
    if (holes.size() != 2) {
        throw NUtils::NWException(std::string("No Inner Bridge Hole"));
    }
    const NDrillFeature& first = *drill.GetFeature(holes[0]);
    const NDrillFeature& second = *drill.GetFeature(holes[1]);
    // Distances are compared without sign, as a hole may lie on either side of the centre: -12
    // wins over 15. On a tie the first hole is taken.
    const bool secondNearer = std::fabs(second.GetStartXFromCenter()) < std::fabs(first.GetStartXFromCenter());
    return NDrillFeature(secondNearer ? second : first);
}

double NChemistrieHelper::GetClipInnerEdge() const
{
    // This is a copy, so the switch to edge coordinates leaves the drill's own hole alone.
    // Observing and the outline are in place before the switch, and StartX is read after it.
    NDrillFeature hole = GetInnerBridgeHole();
    hole.StartObserving();
    hole.SetOutline(mManager->GetActiveOutline());
    hole.CoordSystem.GoToID(NDrillFeature::EDGE);
    double edge = std::fabs(hole.StartX.GetValue()) + INNER_EDGE_ALLOWANCE;
    // With the clip not edged, half the box growth is added: 50 before and 52 after give 1 mm
    // more.
    if (!ActiveDrillEdgesClip()) {
        edge += (mBoxAfter - mBoxBefore) / 2.0;
    }
    return edge;
}

double NChemistrieHelper::GetClipShapeOffset() const
{
    const NDrillFeature hole = GetInnerBridgeHole();
    NShape* outline = mManager->GetActiveOutline();
    if (outline == nullptr) {
        throw NUtils::NWException(std::string("No Inner Bridge Hole"));
    }
    // The outline is recalculated before its width and its X at the hole's height are read.
    outline->Recalculate();
    const double x = outline->GetXAtY(hole.StartY.GetValue(), NDrillFeature::NASAL);
    // Half the gap between the outline at the hole's height and half the box: X 24 with a width of
    // 50 gives -0.5, and 0 means the outline reaches the box there.
    return (std::fabs(x) - outline->GetBoxWidth() / 2.0) / 2.0;
}

double NChemistrieHelper::CalcBridgeSize() const
{
    if (mManager == nullptr || mBridge == nullptr) {
        return 0.0;
    }
    try {
        // The edge and the offset count twice. Bridge 18, box growth 2, inner edge 5.75 and offset
        // -0.5 give 18 + 2 + 11.5 + 1 = 32.5.
        const double size = mBridge->GetValue() + (mBoxAfter - mBoxBefore) + 2.0 * GetClipInnerEdge() -
                            2.0 * GetClipShapeOffset();
        // Adding a half before the cut rounds a positive size: 32.456 becomes 32.46.
        return static_cast<int>(size * 100.0 + 0.5) / 100.0;
    } catch (const std::exception&) {
        return 0.0;
    }
}

void NChemistrieHelper::UpdateBridgeSize()
{
    try {
        if (mManager == nullptr || mBridge == nullptr || !ActiveDrillEdgesClip()) {
            BridgeSize.SetValue(UNKNOWN_SIZE);
            return;
        }
        const double size = CalcBridgeSize();
        if (size == 0.0) {
            BridgeSize.SetValue(UNKNOWN_SIZE);
            return;
        }
        char text[32];
        std::snprintf(text, sizeof(text), "%.2fmm", size);
        BridgeSize.SetValue(text);
    } catch (const std::exception&) {
        // The size stays as it was shown; nothing of the job depends on its text.
    }
}

void NChemistrieHelper::UpdateObserver(NObservable* source, void* hint)
{
    // The hint carries a number in the pointer itself and is compared, not dereferenced.
    const bool heightMoved = source == mManager && reinterpret_cast<intptr_t>(hint) == NDrillFeatureMgr::START_Y_HINT;
    // A new hole height changes the outline's X there and so the size; the holes are then moved to
    // keep the size asked for.
    if ((source == &ActualBridgeSize || heightMoved) && ActiveDrillEdgesClip()) {
        // The inner edge enters the size twice, so half the difference is moved: 31 asked for at
        // 29 gives 1.
        const double dx = (ActualBridgeSize.GetValue() - CalcBridgeSize()) / 2.0;
        if (std::fabs(dx) >= SMALLEST_MOVE) {
            mManager->MoveBridgeHoles(dx);
        }
    }
    UpdateBridgeSize();
}

} // namespace NJob
