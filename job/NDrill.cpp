/*
 * Holds a lens's drill features in order, with their count, the selected index and the recut and
 * clip settings. Insertion, removal and copying change mFeatures under mFeaturesLock and end in
 * UpdateNumFeatures, which brings the count, the names and the selection into line with the list.
 * InsertFeature and AddFlippedFeature share Insert, which builds a feature field by field, while
 * CopyFrom takes over another drill whole. The lock is recursive because locked methods call
 * others that lock again.
 */
#include "job/NDrill.h"

#include "job/NDrill_Language.h"
#include "job/NJobText.h"
#include "job/NParamCopy.h"
#include "utils/NWException.h"

#include <climits>
#include <cstdio>

namespace NJob {

void NDrill_Language::DefineText()
{
    SetText("ERR_DRILL_FEATURE_OUT_OF_RANGE", "The requested drill feature index is out of range.");
    SetText("ERR_DRILL_FEATURE_CANT_INSERT", "The drill feature cannot be inserted at the requested location.");
    SetText("ERR_DRILL_FEATURE_CANT_DELETE", "The drill feature cannot be deleted from the requested location.");
    SetText("ALL_FEATURES", "All Features");
    SetText("MODIFIED_FEATURES", "Modified Features");
}

namespace {

constexpr int MODIFIED_FEATURES = 0;
constexpr int ALL_FEATURES = 1;

double RoundToHundredths(double value)
{
    // The cast cuts off the decimals, so the half added first rounds values from zero up: 17.456
    // gives 1746.1, then 17.46.
    return static_cast<int>(value * 100.0 + 0.5) / 100.0;
}

} // namespace

NDrill::NDrill(NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NDrill_Language>::ClassID()), mGroup("Drill"), mParent(parent)
{
    mGroup.AttachTo(parent);
    mChecks.SetLanguage(this);

    NumFeatures.Init(0, 0, INT_MAX, "NumFeatures");
    // -1 stands for no selection; UpdateNumFeatures replaces it once there is a feature.
    SelectedIndex.Init(-1, -1, 1000, "SelectedIndex");
    RecutPref.mName = "RecutPref";
    RecutPref.SetUILabel("RecutPref");
    RecutPref.AddItem(GetTranslatedText("MODIFIED_FEATURES").ToString(), "", MODIFIED_FEATURES, true, nullptr);
    RecutPref.AddItem(GetTranslatedText("ALL_FEATURES").ToString(), "", ALL_FEATURES, true, nullptr);
    RecutPref.GoToID(ALL_FEATURES);
    EdgeChemLens.Init(true, "EdgeChemLens");
    EdgeChemLens.mDefault = true;
    EdgeChemLens.SetUILabel("EdgeLens");
    EdgeChemLens.SetVisible(false);
    EdgeChemClip.Init(false, "EdgeChemClip");
    EdgeChemClip.SetUILabel("EdgeChemClip");
    EdgeChemClip.SetVisible(false);
    ChemBridgeSize.Init("", "ChemBridgeSize");

    mGroup.AddParam(&NumFeatures);
}

NDrill::~NDrill()
{
    // The features were built with a pointer to mGroup, so they are destroyed here while the group
    // still exists.
    DeleteFeatures();
    UpdateNumFeatures();
}

int NDrill::GetNumFeatures() const
{
    const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
    return static_cast<int>(mFeatures.size());
}

void NDrill::CheckIndex(int i) const
{
    // Callers hold the features lock across this check and the access that follows, so the index
    // cannot go stale in between.
    if (i < 0 || i >= GetNumFeatures()) {
        throw NUtils::NWException(this, "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    }
}

NDrillFeature* NDrill::GetFeature(int i)
{
    const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
    CheckIndex(i);
    // The lock covers the lookup alone: the pointer is good until the drill removes that feature.
    // operator[] gives a copy that does not depend on it.
    return mFeatures[i].get();
}

const NDrillFeature* NDrill::GetFeature(int i) const
{
    const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
    CheckIndex(i);
    return mFeatures[i].get();
}

NDrillFeature NDrill::operator[](int i) const
{
    // The copy is taken whole before another thread can take the feature away.
    const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
    CheckIndex(i);
    return NDrillFeature(*mFeatures[i]);
}

std::string NDrill::NameFeature(unsigned int i)
{
    // Names count from zero, so the first feature is "Feature0".
    return "Feature" + std::to_string(i);
}

void NDrill::SetOutline(NShape* outline)
{
    const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
    // Kept as well as passed on, because Insert and CopyFrom give it to features that come later.
    mOutline = outline;
    for (auto& feature : mFeatures) {
        feature->SetOutline(outline);
    }
}

void NDrill::InsertFeature(unsigned int position, const NDrillFeature& source, bool observe)
{
    Insert(position, source, observe, false);
}

void NDrill::AddFlippedFeature(const NDrillFeature& source, bool observe)
{
    // The current count as position puts the mirrored feature at the end.
    Insert(static_cast<unsigned int>(GetNumFeatures()), source, observe, true);
}

// A mirror takes what a copy of the source gives, without building the copy: it starts
// unlinked, as every copy of a feature does, and X measured from the centre changes sign.
void NDrill::Insert(unsigned int position, const NDrillFeature& source, bool observe, bool mirrored)
{
    // A position equal to the count is allowed and appends.
    if (position > static_cast<unsigned int>(GetNumFeatures())) {
        throw NUtils::NWException(this, "ERR_DRILL_FEATURE_CANT_INSERT");
    }
    // The name is provisional: a feature put at 0 in a drill of three starts as "Feature3", and
    // UpdateNumFeatures then names all four by position.
    auto feature = std::make_unique<NDrillFeature>(NameFeature(static_cast<unsigned int>(GetNumFeatures())).c_str(),
                                                   &mGroup);
    NDrillFeature& f = *feature;
    f.Linked.SetValue(!mirrored && source.Linked.GetValue());
    f.DrillTag.SetValue(source.DrillTag.GetValue());
    // A source list without items yields id 0 instead of being asked for its current id; the other
    // lists copied below are treated alike.
    f.Type.GoToID(source.Type.GetItemCount() > 0 ? source.Type.GetId() : 0);
    f.CoordSystem.GoToID(source.CoordSystem.GetItemCount() > 0 ? source.CoordSystem.GetId() : 0);
    f.SetLastCoordSystem(f.CoordSystem.GetId());
    f.Side.GoToID(source.Side.GetItemCount() > 0 ? source.Side.GetId() : 0);
    // Only X measured from the centre is mirrored: 12.5 becomes -12.5 there, while in another
    // coordinate system the number is kept.
    const bool flipped = mirrored && source.CoordSystem.GetId() == NDrillFeature::CENTER;
    const auto x = [flipped](const NUIDoubleParam& value) { return flipped ? -value.GetValue() : value.GetValue(); };
    f.StartX.SetValue(x(source.StartX));
    f.StartY.SetValue(source.StartY.GetValue());
    f.EndX.SetValue(x(source.EndX));
    f.EndY.SetValue(source.EndY.GetValue());
    f.Diameter.SetValue(source.Diameter.GetValue());
    f.UIDepthType.GoToID(source.UIDepthType.GetItemCount() > 0 ? source.UIDepthType.GetId() : 0);
    f.UIDepthEntry.SetValue(source.UIDepthEntry.GetValue());
    // The feature is not observing yet, so the depth entry is shown here by hand for types other
    // than THROUGH; the angle below is handled likewise.
    if (f.UIDepthType.GetItemCount() > 0 && f.UIDepthType.GetId() != NDrillFeature::THROUGH) {
        f.UIDepthEntry.SetVisible(true);
    }
    f.Depth.SetValue(source.Depth.GetValue());
    f.AngleMode.GoToID(source.AngleMode.GetItemCount() > 0 ? source.AngleMode.GetId() : 0);
    if (f.AngleMode.GetItemCount() > 0 && f.AngleMode.GetId() == NDrillFeature::ANGLE) {
        f.Angle.SetVisible(true);
    }
    f.Angle.SetValue(source.Angle.mValue);
    f.SetOutline(mOutline);
    f.mActive = source.mActive;

    {
        const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
        // Checked again under the lock, since another thread may have removed features while this
        // one was being built.
        if (position > mFeatures.size()) {
            throw NUtils::NWException(this, "ERR_DRILL_FEATURE_CANT_INSERT");
        }
        // The move hands over the pointer and not the feature, so the reference f stays good
        // below.
        mFeatures.insert(mFeatures.begin() + position, std::move(feature));
    }
    // Observing starts after the fields are filled, so the feature does not react to its own
    // copying.
    if (observe) {
        f.StartObserving();
    }
    UpdateNumFeatures();
}

void NDrill::UpdateNumFeatures()
{
    // Set outside the lock held below, so whoever observes the count is not called from within
    // that block.
    NumFeatures.SetValue(GetNumFeatures());
    {
        const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
        // Names follow positions, so after an insertion in the middle the later features each move
        // up by one.
        for (size_t i = 0; i < mFeatures.size(); ++i) {
            mFeatures[i]->GetGroup().Rename(NameFeature(static_cast<unsigned int>(i)));
        }
    }
    // The first feature to arrive becomes the selected one; a selection already made is kept.
    if (SelectedIndex.GetValue() == -1 && GetNumFeatures() > 0) {
        SelectedIndex.SetValue(0);
    }
}

// Does not touch NumFeatures, so both callers follow it with UpdateNumFeatures.
void NDrill::DeleteFeatures()
{
    // Taken out under the lock, deleted after it, in the order they always went.
    std::vector<std::unique_ptr<NDrillFeature>> gone;
    {
        const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
        gone.swap(mFeatures);
    }
    // Removes from last to first explicitly, as the vector's own destructor promises no order.
    while (!gone.empty()) {
        gone.pop_back();
    }
}

void NDrill::RemoveAllFeatures()
{
    if (GetNumFeatures() > 0) {
        mChanged = true;
        // Observers are told while the features still exist; a drill that is already empty tells
        // nobody.
        NotifyObservers(this, nullptr);
    }
    DeleteFeatures();
    UpdateNumFeatures();
}

void NDrill::AllocateStorage()
{
    // Read first, because RemoveAllFeatures sets NumFeatures to 0. A count of 3 thus becomes three
    // blank features that do not observe.
    const int count = NumFeatures.GetValue();
    RemoveAllFeatures();
    for (int i = 0; i < count; ++i) {
        const NDrillFeature blank(NameFeature(static_cast<unsigned int>(i)).c_str(), &mGroup);
        InsertFeature(static_cast<unsigned int>(GetNumFeatures()), blank, false);
    }
    UpdateNumFeatures();
}

void NDrill::CopyFrom(const NDrill& other)
{
    // The source must be another drill, since this one's features go before anything is copied.
    RemoveAllFeatures();
    // Built under the source's lock alone and put in under this one's: two drills
    // copied into each other on two threads never wait for each other.
    std::vector<std::unique_ptr<NDrillFeature>> copies;
    {
        const std::lock_guard<std::recursive_mutex> source(other.mFeaturesLock);
        for (const auto& from : other.mFeatures) {
            auto feature = std::make_unique<NDrillFeature>(NameFeature(static_cast<unsigned int>(copies.size())).c_str(),
                                                           &mGroup);
            feature->CopyAllFrom(*from);
            // The copies get this drill's outline, not the source's, and have it before they start
            // observing.
            feature->SetOutline(mOutline);
            if (from->IsObserving()) {
                feature->StartObserving();
            }
            copies.push_back(std::move(feature));
        }
    }
    {
        const std::lock_guard<std::recursive_mutex> hold(mFeaturesLock);
        for (auto& feature : copies) {
            mFeatures.push_back(std::move(feature));
        }
    }
    // Runs before the selection is copied: it may select 0 in a drill that had none, and the
    // source's index then replaces that.
    UpdateNumFeatures();
    NParamCopy::Whole(SelectedIndex, other.SelectedIndex);
    NParamCopy::Whole(RecutPref, other.RecutPref);
    NParamCopy::Whole(EdgeChemLens, other.EdgeChemLens);
    NParamCopy::Whole(EdgeChemClip, other.EdgeChemClip);
    ChemBridgeSize = other.ChemBridgeSize;
}

void NDrill::UpdateInitialBridgeSize(double dbl)
{
    // Zero gives the fixed 30.00mm; other values get 15 added, so 17.456 is shown as 32.46mm.
    const double size = dbl == 0.0 ? 30.0 : RoundToHundredths(dbl + 15.0);
    char text[32];
    std::snprintf(text, sizeof(text), "%.2fmm", size);
    ChemBridgeSize.SetValue(text);
}

} // namespace NJob
