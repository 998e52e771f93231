#pragma once

#include "job/NEdgeAngle.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NListItem.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <cstdint>
#include <memory>

namespace NJob {

// Where a bevel or a step sits across the thickness of the lens edge: a position type,
// a modifier (millimetres or percent, after the type), a curve for the types that follow
// a base curve, and an edge angle. Leaving a type remembers its modifier, so that coming
// back to a type of the same kind restores it. The types offered depend on the group
// name: a lens's "BevelPosition" or the base of its step bevel "ShelfPostion".
class NBevel : public NObserver, public NUtils::NWLanguage {
public:
    // Ids of the position list (there is no 9).
    enum POSITION_TYPE {
        POSITION_UNKNOWN = 0,
        POSITION_AUTOMATIC = 1,
        POSITION_BACK = 2,
        POSITION_CENTER = 3,
        POSITION_BASE = 4,
        POSITION_BASE_PERCENT = 5,
        POSITION_FIXED = 6,
        POSITION_PERCENT = 7,
        POSITION_BEVEL = 8,
        POSITION_FRONT = 10,
    };
    // Marks a remembered modifier that was never saved: the largest single-precision
    // number.
    static constexpr double UNSET_MODIFIER = 3.4028234663852886e38;

    NBevel(const char* name, NSetupGroup* parent);
    NBevel(const NBevel&) = delete;
    NBevel& operator=(const NBevel&) = delete;
    ~NBevel() override;

    // Reacts to this bevel's own Type list only.
    void UpdateObserver(NObservable* source, void* hint) override;
    // Type back to "Automatic" ("Fixed" for a shelf), modifier and curve 0, nothing
    // remembered.
    virtual void Clear();
    // Shows, hides and requires Curve and Modifier after the current type.
    void UpdateFieldVisibility();
    // The Type list takes the item when it is wanted; otherwise it is destroyed.
    void AddListItemIfNeeded(bool wanted, std::unique_ptr<NListItem> item);

    bool IsShelf() const;
    int GetLastType() const { return mLastType; }
    double GetSavedMillimetreModifier() const { return mSavedMillimetreModifier; }
    double GetSavedPercentModifier() const { return mSavedPercentModifier; }

    // The lens's own bevel, given to the base of its step bevel; not owned.
    void SetBevelPosition(NBevel* bevel) { mBevelPosition = bevel; }
    NBevel* GetBevelPosition() const { return mBevelPosition; }

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    void RememberModifier();
    void ApplyModifierRange(double min, double max, double remembered);

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    int32_t mLastType = 0;

public:
    NUIListParam Type;
    NUIDoubleParam Modifier;
    NUIDoubleParam Curve;
    NEdgeAngle EdgeAngle;

private:
    double mSavedMillimetreModifier = UNSET_MODIFIER;
    double mSavedPercentModifier = UNSET_MODIFIER;
    NBevel* mBevelPosition = nullptr;
};

} // namespace NJob
