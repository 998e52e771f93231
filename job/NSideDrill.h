#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NSideDrillFeature.h"
#include "params/NIntParam.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <vector>

namespace NJob {

class NShape;

// The side drills of one eye, in index order, each a sub-group "Feature" followed by its
// index; "NumFeatures" is the group's only parameter.
class NSideDrill : public NUtils::NWLanguage {
public:
    explicit NSideDrill(NSetupGroup* parent);
    NSideDrill(const NSideDrill&) = delete;
    NSideDrill& operator=(const NSideDrill&) = delete;
    ~NSideDrill() override;

    int GetNumFeatures() const { return static_cast<int>(mFeatures.size()); }
    // Throws "ERR_DRILL_FEATURE_OUT_OF_RANGE" outside [0, count).
    NSideDrillFeature operator[](int i) const;
    NSideDrillFeature* GetFeature(int i);

    // Appends a new feature with the values of source.
    void InsertFeature(const NSideDrillFeature& source);
    void UpdateNumFeatures();
    // As many default features as "NumFeatures" says.
    void AllocateStorage();
    void RemoveAllFeatures();
    // Every feature of other, the way the eye copies itself.
    void CopyFrom(const NSideDrill& other);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NShape* GetOutline() const { return mOutline; }
    void SetOutline(NShape* outline);

private:
    void CheckIndex(int i) const;
    std::unique_ptr<NSideDrillFeature> NewFeature();

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    NShape* mOutline = nullptr;
    std::vector<std::unique_ptr<NSideDrillFeature>> mFeatures;

public:
    NIntParam NumFeatures;
};

} // namespace NJob
