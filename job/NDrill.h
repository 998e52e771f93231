#pragma once

#include "job/NDrillFeature.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NIntParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NObservable.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NJob {

class NShape;

// The drill features of one eye, in index order, each a sub-group "Feature" followed by
// its index. Only "NumFeatures" is stored with the group; a stored drill is rebuilt from
// it by AllocateStorage before the values are read. The drill tells its observers (the
// drill-feature manager) before it deletes its features, so that nobody keeps one.
//
// The lens renderers read the features on their own threads while a page empties the
// tray or a job loads: the list is guarded, and a reader on another thread takes whole
// copies (operator[]), never the pointers GetFeature hands to the owning thread.
class NDrill : public NUtils::NWLanguage, public NObservable {
public:
    explicit NDrill(NSetupGroup* parent);
    NDrill(const NDrill&) = delete;
    NDrill& operator=(const NDrill&) = delete;
    ~NDrill() override;

    int GetNumFeatures() const;
    // Both throw "ERR_DRILL_FEATURE_OUT_OF_RANGE" outside [0, count).
    NDrillFeature* GetFeature(int i);
    const NDrillFeature* GetFeature(int i) const;
    NDrillFeature operator[](int i) const;
    static std::string NameFeature(unsigned int i);

    // A new feature with the values of source, inserted at position (every caller
    // appends). A position beyond the count throws "ERR_DRILL_FEATURE_CANT_INSERT".
    void InsertFeature(unsigned int position, const NDrillFeature& source, bool observe);
    // Appends the mirror image of source for the other eye: centre X change sign, box and
    // edge positions are relative to the side and stay.
    void AddFlippedFeature(const NDrillFeature& source, bool observe);
    void UpdateNumFeatures();
    // As many default features as "NumFeatures" says, observing nothing.
    void AllocateStorage();
    // Every feature deleted and the count updated; the eye's reset.
    void RemoveAllFeatures();
    // Every feature and the drill's own values of other, the way the eye copies itself.
    void CopyFrom(const NDrill& other);
    // "ChemBridgeSize": DBL + 15 mm, or 30 mm without a DBL.
    void UpdateInitialBridgeSize(double dbl);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NShape* GetOutline() const { return mOutline; }
    // The outline goes to every feature already present as well.
    void SetOutline(NShape* outline);

    // The drill-feature manager announces here that the active feature's geometry changed.
    NObservable mFeatureChange;

private:
    void Insert(unsigned int position, const NDrillFeature& source, bool observe, bool mirrored);
    void CheckIndex(int i) const;
    void DeleteFeatures();

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    NShape* mOutline = nullptr;
    mutable std::recursive_mutex mFeaturesLock;
    std::vector<std::unique_ptr<NDrillFeature>> mFeatures;
    NSetupGroup* mParent;

public:
    NIntParam NumFeatures;
    NIntParam SelectedIndex;
    NUIListParam RecutPref;
    NUIBoolParam EdgeChemLens;
    NUIBoolParam EdgeChemClip;
    NUIStringParam ChemBridgeSize;
};

} // namespace NJob
