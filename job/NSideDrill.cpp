/*
 * Owns a list of drill features and keeps their count parameter and their group names in step with
 * it. Code that changes the list ends in UpdateNumFeatures, which publishes the new count and
 * renames the groups by index. New features come from NewFeature, already attached to this drill's
 * group but not yet in the list.
 */
#include "job/NSideDrill.h"

#include "job/NDrill.h"
#include "job/NJobText.h"
#include "job/NSideDrill_Language.h"
#include "utils/NWException.h"

#include <climits>

namespace NJob {

void NSideDrill_Language::DefineText()
{
    SetText("ERR_DRILL_FEATURE_OUT_OF_RANGE", "The requested drill feature index is out of range.");
    SetText("ERR_DRILL_FEATURE_CANT_INSERT", "The drill feature cannot be inserted at the requested location.");
    SetText("ERR_DRILL_FEATURE_CANT_DELETE", "The drill feature cannot be deleted from the requested location.");
}

NSideDrill::NSideDrill(NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NSideDrill_Language>::ClassID()), mGroup("SideDrill")
{
    mGroup.AttachTo(parent);
    mChecks.SetLanguage(this);
    NumFeatures.Init(0, 0, INT_MAX, "NumFeatures");
    mGroup.AddParam(&NumFeatures);
}

// Clearing in the body lets the count still drop to 0: NumFeatures is declared last and would be
// the first member destroyed.
NSideDrill::~NSideDrill()
{
    mFeatures.clear();
    UpdateNumFeatures();
}

void NSideDrill::CheckIndex(int i) const
{
    if (i < 0 || i >= GetNumFeatures()) {
        throw NUtils::NWException(this, "ERR_DRILL_FEATURE_OUT_OF_RANGE");
    }
}

// Gives a detached copy, so changes to it do not reach the drill; GetFeature gives the stored
// feature itself.
NSideDrillFeature NSideDrill::operator[](int i) const
{
    CheckIndex(i);
    return NSideDrillFeature(*mFeatures[i]);
}

NSideDrillFeature* NSideDrill::GetFeature(int i)
{
    CheckIndex(i);
    return mFeatures[i].get();
}

void NSideDrill::SetOutline(NShape* outline)
{
    mOutline = outline;
    for (auto& feature : mFeatures) {
        feature->SetOutline(outline);
    }
}

// Takes the name from the current count, so it must run before the push_back: with three features
// stored, the new one is named for index 3.
std::unique_ptr<NSideDrillFeature> NSideDrill::NewFeature()
{
    const std::string name = NDrill::NameFeature(static_cast<unsigned int>(mFeatures.size()));
    return std::make_unique<NSideDrillFeature>(name.c_str(), &mGroup);
}

void NSideDrill::InsertFeature(const NSideDrillFeature& source)
{
    auto feature = NewFeature();
    // Selects by id, not by position; a source without items falls back to id 0.
    feature->Type.GoToID(source.Type.GetItemCount() > 0 ? source.Type.GetId() : 0);
    feature->StartAngle.SetValue(source.StartAngle.GetValue());
    feature->StartDistance.SetValue(source.StartDistance.GetValue());
    feature->EndAngle.SetValue(source.EndAngle.GetValue());
    feature->EndDistance.SetValue(source.EndDistance.GetValue());
    feature->Diameter.SetValue(source.Diameter.GetValue());
    feature->Depth.SetValue(source.Depth.GetValue());
    feature->LateralAngle.SetValue(source.LateralAngle.GetValue());
    feature->RotationalAngle.SetValue(source.RotationalAngle.GetValue());
    feature->SetOutline(mOutline);
    mFeatures.push_back(std::move(feature));
    UpdateNumFeatures();
}

void NSideDrill::UpdateNumFeatures()
{
    NumFeatures.SetValue(GetNumFeatures());
    for (size_t i = 0; i < mFeatures.size(); ++i) {
        mFeatures[i]->GetGroup().Rename(NDrill::NameFeature(static_cast<unsigned int>(i)));
    }
}

void NSideDrill::RemoveAllFeatures()
{
    mFeatures.clear();
    UpdateNumFeatures();
}

void NSideDrill::AllocateStorage()
{
    // Read before RemoveAllFeatures, which sets NumFeatures to 0 and would leave nothing to
    // allocate.
    const int count = NumFeatures.GetValue();
    RemoveAllFeatures();
    mFeatures.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        mFeatures.push_back(NewFeature());
    }
    UpdateNumFeatures();
}

// Copies whole parameters, where InsertFeature passes on only their values; this drill's own
// outline is kept.
void NSideDrill::CopyFrom(const NSideDrill& other)
{
    RemoveAllFeatures();
    for (const auto& source : other.mFeatures) {
        auto feature = NewFeature();
        feature->CopyAllFrom(*source);
        feature->SetOutline(mOutline);
        mFeatures.push_back(std::move(feature));
    }
    UpdateNumFeatures();
}

} // namespace NJob
