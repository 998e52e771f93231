/*
 * Keeps one drill feature active and, while it is linked, carries its edits over to the feature at
 * the same index in the other eye. The manager observes both drills, their selections and the
 * params of the active feature; all of these arrive in UpdateObserver, which deals with a deletion
 * first and copies to the partner only after the active feature is settled. Geometry changes are
 * passed on to the active drill's mFeatureChange and to the manager's own observers. The remaining
 * methods add the holes for a clip, switch features with the clip and keep the clip holes a fixed
 * distance apart.
 */
#include "job/NDrillFeatureMgr.h"

#include "job/NDrill.h"
#include "job/NEye.h"
#include "job/NShape.h"

#include <cmath>

namespace NJob {

namespace {

using Feature = NDrillFeature;

constexpr double CLIP_DEPTH = 1.4;
constexpr double CLIP_HOLE_DIAMETER = 1.4;
constexpr double BRIDGE_HOLE_EDGE_X = 4.0;
constexpr double OUTER_CLIP_HOLE_EDGE_X = 6.0;
constexpr double INNER_CLIP_HOLE_EDGE_X = 3.0;

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// The bridge hole's size for the clip kind, square or round.
double BridgeHoleDiameter(bool rectangle, bool sun, bool reader)
{
    if (rectangle) {
        return sun ? 3.03 : reader ? 2.65 : 2.85;
    }
    return sun ? 3.08 : reader ? 2.55 : 2.7;
}

bool Selects(const NDrill& drill, const Feature* feature)
{
    // The range is tested before the lookup because the selection may be -1, for which GetFeature
    // throws.
    const int index = drill.SelectedIndex.GetValue();
    return index >= 0 && index < drill.GetNumFeatures() && drill.GetFeature(index) == feature;
}

} // namespace

// Both eyes must exist and outlive the manager: their drills are used without a test here and
// again in the destructor.
NDrillFeatureMgr::NDrillFeatureMgr(NEye* rightEye, NEye* leftEye)
    : mRightEye(rightEye), mLeftEye(leftEye), mRightDrill(&rightEye->Drill), mLeftDrill(&leftEye->Drill)
{
    for (NDrill* drill : {mRightDrill, mLeftDrill}) {
        drill->AddObserver(this);
        drill->SelectedIndex.AddObserver(this);
    }
}

NDrillFeatureMgr::~NDrillFeatureMgr()
{
    for (NDrill* drill : {mRightDrill, mLeftDrill}) {
        drill->SelectedIndex.RemoveObserver(this);
        drill->RemoveObserver(this);
    }
    RemoveFeatureObservers();
}

void NDrillFeatureMgr::SetOutlines(NShape* right, NShape* left)
{
    mRightOutline = right;
    mLeftOutline = left;
}

NDrill* NDrillFeatureMgr::GetActiveDrill() const
{
    return mActiveSide == 'L' ? mLeftDrill : mRightDrill;
}

NShape* NDrillFeatureMgr::GetActiveOutline() const
{
    return mActiveSide == 'L' ? mLeftOutline : mRightOutline;
}

// One list serves both adding and removing the observer, so the two cannot drift apart. It is
// empty without an active feature, which makes those loops do nothing. Depth is not in it, but the
// depth type and entry it is derived from are.
std::vector<NParam*> NDrillFeatureMgr::ActiveParams() const
{
    if (mActive == nullptr) {
        return {};
    }
    Feature& f = *mActive;
    return {&f.Linked, &f.Type,   &f.Side, &f.Diameter, &f.AngleMode,    &f.Angle,      &f.CoordSystem,
            &f.StartX, &f.EndX,   &f.StartY, &f.EndY,   &f.UIDepthEntry, &f.UIDepthType};
}

void NDrillFeatureMgr::RemoveFeatureObservers()
{
    for (NParam* param : ActiveParams()) {
        param->RemoveObserver(this);
    }
}

void NDrillFeatureMgr::ForgetFeatures()
{
    // Has to come before mActive is cleared, since the params to leave are found through it.
    RemoveFeatureObservers();
    mActive = nullptr;
    mPartner = nullptr;
}

void NDrillFeatureMgr::SetActiveFeature(char side, int index)
{
    RemoveFeatureObservers();
    mActiveSide = side;
    NDrill& drill = *GetActiveDrill();
    NDrill& other = side == 'L' ? *mRightDrill : *mLeftDrill;
    if (index >= 0 && index < drill.GetNumFeatures()) {
        mActive = drill.GetFeature(index);
    }
    // The partner is chosen by index alone; whether it receives any values is decided by Linked in
    // UpdateObserver.
    if (index >= 0 && index < other.GetNumFeatures()) {
        mPartner = other.GetFeature(index);
    }
    for (NParam* param : ActiveParams()) {
        param->AddObserver(this);
    }
}

// The hint is a number carried in a pointer: it tells which start position moved, or is 0 for a
// geometry change in general. It must not be dereferenced.
void NDrillFeatureMgr::Announce(intptr_t hint)
{
    mChanged = true;
    NotifyObservers(this, reinterpret_cast<void*>(hint));
}

// mActive is tested anew in each block because the steps before it set values and notify
// observers, which can re-enter this method and clear or replace it.
void NDrillFeatureMgr::UpdateObserver(NObservable* source, void* /*hint*/)
{
    // The drill is about to delete its features: nothing may keep one.
    if (source == mRightDrill || source == mLeftDrill) {
        // Features are forgotten before the selections are reset: a reset can re-enter this
        // method, which then finds no active feature to work on.
        ForgetFeatures();
        mRightDrill->SelectedIndex.SetValue(-1);
        mLeftDrill->SelectedIndex.SetValue(-1);
        mActiveSide = 'R';
    }
    if (source == &mRightDrill->SelectedIndex) {
        FollowSelection(*mRightDrill, *mLeftDrill);
    } else if (source == &mLeftDrill->SelectedIndex) {
        FollowSelection(*mLeftDrill, *mRightDrill);
    }
    if (mActive != nullptr && source == &mActive->Type && mActive->DrillTag.GetValue() == BRIDGE_HOLE_TAG) {
        ApplyClipType();
    }
    for (NDrill* drill : {mRightDrill, mLeftDrill}) {
        const char side = drill == mRightDrill ? 'R' : 'L';
        // A change in the eye that is not active is skipped here, so the index FollowSelection
        // sets in the other drill does not move the active feature over to that eye.
        if (source != &drill->SelectedIndex || mActiveSide != side) {
            continue;
        }
        const int index = drill->SelectedIndex.GetValue();
        if (index < 0) {
            ForgetFeatures();
        } else {
            SetActiveFeature(side, index);
        }
    }
    if (mActive != nullptr && source == &mActive->Linked) {
        LinkPartner();
    }
    if (mActive != nullptr && source == &mActive->StartX) {
        StartMoved(mActive->StartX, mActive->EndX, START_X_HINT);
    }
    if (mActive != nullptr && source == &mActive->StartY) {
        StartMoved(mActive->StartY, mActive->EndY, START_Y_HINT);
    }
    if (mActive != nullptr &&
        (source == &mActive->Diameter || source == &mActive->StartX || source == &mActive->StartY ||
         source == &mActive->EndX || source == &mActive->EndY || source == &mActive->Type)) {
        AnnounceGeometry();
    }
    // Runs for a new selection as well as for edits, so choosing a linked feature already writes
    // its values to the partner. After an unlink mPartner is null and nothing is copied.
    if (mPartner != nullptr && mActive != nullptr && mActive->Linked.GetValue()) {
        CopyToPartner();
    }
    if (mActive != nullptr && source == &mActive->Type) {
        // A new type makes the selection announce itself although its index is the same. The
        // manager observes it too, so this re-enters and activates the same feature again; the
        // source is then SelectedIndex, so that call does not reach this block.
        NIntParam& selected = GetActiveDrill()->SelectedIndex;
        selected.mChanged = true;
        selected.NotifyObservers(&selected, nullptr);
    }
}

// A hole has one position; the clip's holes keep their spacing.
void NDrillFeatureMgr::StartMoved(NUIDoubleParam& start, NUIDoubleParam& end, intptr_t hint)
{
    // Setting the end re-enters UpdateObserver for the end position, which is why mActive is
    // tested again below.
    if (mActive->Type.GetId() == Feature::HOLE) {
        end.SetValue(start.GetValue());
    }
    if (mActive != nullptr && mActive->DrillTag.GetValue() == CLIP_HOLE_TAG) {
        UpdateChemBridgeHole();
    }
    Announce(hint);
}

// A cleared selection (-1) is not passed on, and an index the other drill does not have is
// skipped, so the eyes may hold different numbers of features.
void NDrillFeatureMgr::FollowSelection(NDrill& from, NDrill& to)
{
    const int index = from.SelectedIndex.GetValue();
    if (index != -1 && to.GetNumFeatures() > 0 && index < to.GetNumFeatures()) {
        to.SelectedIndex.SetValue(index);
    }
}

void NDrillFeatureMgr::ApplyClipType()
{
    bool clip = false;
    if (Selects(*mRightDrill, mActive)) {
        clip = mRightDrill->EdgeChemClip.GetValue();
    } else if (Selects(*mLeftDrill, mActive)) {
        clip = mLeftDrill->EdgeChemClip.GetValue();
    }
    // Sets the bridge hole's diameter for its new type, so it has to run before half is taken from
    // that diameter.
    UpdateChemFeatures(clip);
    if (mActive == nullptr) {
        return;
    }
    Feature& f = *mActive;
    // The centre is taken before any corner is written. For a centre X of 4 and a diameter of
    // 2.85, RECT runs from 4 - 1.425 = 2.575 to 5.425; for HOLE, start and end both become 4.
    const double cx = (f.StartX.GetValue() + f.EndX.GetValue()) / 2.0;
    const double cy = (f.StartY.GetValue() + f.EndY.GetValue()) / 2.0;
    const double half = f.Diameter.GetValue() / 2.0;
    switch (f.Type.GetId()) {
    case Feature::RECT:
        f.StartX.SetValue(cx - half);
        f.StartY.SetValue(cy - half);
        f.EndX.SetValue(cx + half);
        f.EndY.SetValue(cy + half);
        break;
    case Feature::HOLE:
        f.StartX.SetValue(cx);
        f.StartY.SetValue(cy);
        f.EndX.SetValue(cx);
        f.EndY.SetValue(cy);
        break;
    default:
        break;
    }
}

void NDrillFeatureMgr::LinkPartner()
{
    if (mActive->Linked.GetValue()) {
        const int index = GetActiveDrill()->SelectedIndex.GetValue();
        NDrill& other = mActiveSide == 'L' ? *mRightDrill : *mLeftDrill;
        // Both the stored count and the features present are tested, as they can differ until
        // AllocateStorage has run.
        if (index >= 0 && index < other.NumFeatures.GetValue() && index < other.GetNumFeatures()) {
            mPartner = other.GetFeature(index);
        }
        return;
    }
    if (mPartner != nullptr) {
        mPartner->Linked.SetValue(false);
    }
    mPartner = nullptr;
}

void NDrillFeatureMgr::AnnounceGeometry()
{
    NObservable& featureChange = GetActiveDrill()->mFeatureChange;
    featureChange.mChanged = true;
    featureChange.NotifyObservers(&featureChange, nullptr);
    Announce(0);
}

// The partner may observe itself, so a new coordinate system or depth type can make it recompute
// its X positions or Depth. Depth is therefore written after the depth entry, and the X positions
// come last, once the system is settled. The manager does not observe the partner, so these writes
// do not come back to it.
void NDrillFeatureMgr::CopyToPartner()
{
    const Feature& a = *mActive;
    Feature& p = *mPartner;
    p.Linked.SetValue(true);
    p.Type.GoToID(a.Type.GetId());
    p.CoordSystem.GoToID(a.CoordSystem.GetId());
    p.Side.GoToID(a.Side.GetId());
    p.Diameter.SetValue(a.Diameter.GetValue());
    p.Angle.SetValue(a.Angle.GetValue());
    p.AngleMode.GoToID(a.AngleMode.GetId());
    p.UIDepthType.GoToID(a.UIDepthType.GetId());
    p.UIDepthEntry.SetValue(a.UIDepthEntry.GetValue());
    p.Depth.SetValue(a.Depth.GetValue());
    p.StartY.SetValue(a.StartY.GetValue());
    p.EndY.SetValue(a.EndY.GetValue());
    p.SetLastCoordSystem(a.GetLastCoordSystem());
    // Centre positions mirror between the eyes; box and edge positions are relative to
    // the side.
    const double mirror = p.CoordSystem.GetId() == Feature::CENTER ? -1.0 : 1.0;
    // In CENTER a StartX of 12 becomes -12 for the partner, while an EDGE value of 4 stays 4.
    p.StartX.SetValue(a.StartX.GetValue() * mirror);
    p.EndX.SetValue(a.EndX.GetValue() * mirror);
}

void NDrillFeatureMgr::UpdateChemFeatures(bool clip)
{
    // Both flags need the clip. Without it the bridge hole takes the plain size, 2.85 or 2.7,
    // whatever the model is called.
    const bool sun = clip && Contains(mClipModel, "Sun");
    const bool reader = clip && Contains(mClipModel, "Reader");
    for (NDrill* drill : {mRightDrill, mLeftDrill}) {
        for (int i = 0; i < drill->GetNumFeatures(); ++i) {
            Feature& f = *drill->GetFeature(i);
            const int tag = f.DrillTag.GetValue();
            // The clip's own holes are drilled only with the clip, the lens's plain holes
            // only without it.
            if (tag == CLIP_HOLE_TAG) {
                f.mActive = clip;
            } else if (tag == 0) {
                f.mActive = !clip;
            }
            if (tag != BRIDGE_HOLE_TAG) {
                continue;
            }
            f.Diameter.SetValue(BridgeHoleDiameter(f.Type.GetId() == Feature::RECT, sun, reader));
            // With a clip the bridge hole goes right through; without one it is CLIP_DEPTH deep.
            // An observing feature derives Depth from these fields itself.
            if (clip) {
                f.UIDepthType.GoToID(Feature::THROUGH);
            } else {
                f.UIDepthType.GoToID(Feature::REMOVE);
                f.UIDepthEntry.SetValue(CLIP_DEPTH);
            }
        }
    }
}

void NDrillFeatureMgr::AddClipFeatures(double diameter)
{
    // The holes sit at a third of the right outline's box height, in both eyes: a height of 30
    // gives Y 10. Without that outline Y is 0.
    double height = 0.0;
    if (mRightOutline != nullptr) {
        mRightOutline->Recalculate();
        height = mRightOutline->GetBoxHeight();
    }
    const struct {
        int tag;
        int side;
        double x;
        double diameter;
    } holes[] = {{BRIDGE_HOLE_TAG, Feature::TEMPORAL, BRIDGE_HOLE_EDGE_X, diameter},
                 {CLIP_HOLE_TAG, Feature::NASAL, OUTER_CLIP_HOLE_EDGE_X, CLIP_HOLE_DIAMETER},
                 {CLIP_HOLE_TAG, Feature::NASAL, INNER_CLIP_HOLE_EDGE_X, CLIP_HOLE_DIAMETER}};
    for (const auto& hole : holes) {
        // Detached and observing nothing, so choosing EDGE converts no position and needs no
        // outline. For the same reason Depth is set by hand below, next to the depth entry.
        Feature f("", nullptr);
        f.DrillTag.SetValue(hole.tag);
        f.Type.GoToID(Feature::HOLE);
        f.CoordSystem.GoToID(Feature::EDGE);
        f.Side.GoToID(hole.side);
        f.StartX.SetValue(hole.x);
        f.EndX.SetValue(hole.x);
        f.StartY.SetValue(height / 3.0);
        f.EndY.SetValue(height / 3.0);
        f.Diameter.SetValue(hole.diameter);
        if (hole.tag == BRIDGE_HOLE_TAG) {
            f.Depth.SetValue(CLIP_DEPTH);
            f.UIDepthType.GoToID(Feature::REMOVE);
            f.UIDepthEntry.SetValue(CLIP_DEPTH);
        }
        f.AngleMode.GoToID(Feature::FRONT);
        f.Angle.SetValue(0.0);
        f.Linked.SetValue(true);
        mRightDrill->InsertFeature(static_cast<unsigned int>(mRightDrill->GetNumFeatures()), f, true);
        mLeftDrill->AddFlippedFeature(f, true);
    }
    const int last = mRightDrill->GetNumFeatures() - 1;
    if (last < 0) {
        ForgetFeatures();
        return;
    }
    // The hole added last, 3.0 inward from the edge, becomes active on the right, with no change
    // to SelectedIndex.
    SetActiveFeature('R', last);
}

void NDrillFeatureMgr::MoveBridgeHoles(double dx)
{
    NDrill& drill = *GetActiveDrill();
    // Finds the clip hole nearest the centre, the lower index on a tie; -1 means none so far. With
    // the edge at 25, holes 6 and 3 inward lie at 19 and 22, so the one at 19 is taken.
    int inner = -1;
    double nearest = 0.0;
    for (int i = 0; i < drill.GetNumFeatures(); ++i) {
        const Feature& f = *drill.GetFeature(i);
        if (f.DrillTag.GetValue() != CLIP_HOLE_TAG) {
            continue;
        }
        const double distance = std::fabs(f.GetStartXFromCenter());
        if (inner < 0 || distance < nearest) {
            inner = i;
            nearest = distance;
        }
    }
    if (inner < 0) {
        return;
    }
    const int previous = drill.SelectedIndex.GetValue();
    // Selecting the hole makes it active through UpdateObserver, so that the move below also takes
    // the other clip holes along and reaches a linked partner. The earlier selection is put back
    // afterwards.
    drill.SelectedIndex.SetValue(inner);
    Feature& hole = *drill.GetFeature(inner);
    hole.StartX.SetValue(hole.StartX.GetValue() + dx);
    hole.EndX.SetValue(hole.StartX.GetValue());
    if (previous != inner) {
        drill.SelectedIndex.SetValue(previous);
    }
}

// The outline pointer tells which eye the feature belongs to. The null tests keep a feature
// without an outline from matching an outline that was not set.
void NDrillFeatureMgr::UpdateChemBridgeHole()
{
    if (mActive == nullptr) {
        return;
    }
    if (mActive->GetOutline() == mRightOutline && mRightOutline != nullptr) {
        KeepClipHoleSpacing(*mRightDrill, true);
    } else if (mActive->GetOutline() == mLeftOutline && mLeftOutline != nullptr) {
        KeepClipHoleSpacing(*mLeftDrill, false);
    }
}

void NDrillFeatureMgr::KeepClipHoleSpacing(NDrill& drill, bool mirror)
{
    Feature& active = *mActive;
    for (int i = 0; i < drill.GetNumFeatures(); ++i) {
        Feature& f = *drill.GetFeature(i);
        if (&f == &active || f.DrillTag.GetValue() != CLIP_HOLE_TAG) {
            continue;
        }
        // The height goes first: in EDGE the centre X is worked out from the outline at StartY, so
        // both holes must be at the same height before they are compared.
        f.StartY.SetValue(active.StartY.GetValue());
        f.EndY.SetValue(active.StartY.GetValue());
        // For nasal holes in EDGE, d is the other hole's inset minus the active one's. If the
        // active hole moves from 6 to 7 while the other is at 3, d is -4 and the other goes to 7
        // minus CLIP_HOLE_SPACING, so it stays on its own side of the active hole. A d of 0 counts
        // as positive.
        const double d = mirror ? active.GetStartXFromCenter() - f.GetStartXFromCenter()
                                : f.GetStartXFromCenter() - active.GetStartXFromCenter();
        if (std::fabs(d) == CLIP_HOLE_SPACING) {
            continue;
        }
        f.StartX.SetValue(active.StartX.GetValue() + (d < 0.0 ? -CLIP_HOLE_SPACING : CLIP_HOLE_SPACING));
        f.EndX.SetValue(f.StartX.GetValue());
        // Only a move in the right drill is passed on here, to the left feature at the same index;
        // equal counts make sure that index exists.
        if (mirror && mRightDrill->GetNumFeatures() == mLeftDrill->GetNumFeatures()) {
            Feature& twin = *mLeftDrill->GetFeature(i);
            twin.StartX.SetValue(f.StartX.GetValue());
            twin.EndX.SetValue(f.StartX.GetValue());
        }
    }
}

} // namespace NJob
