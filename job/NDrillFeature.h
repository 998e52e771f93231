#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NUIAngleParam.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

class NShape;

// One hole, slot or rectangle to be drilled into a lens. Y is measured from the
// outline's origin; X in the coordinate system the feature shows: from the origin
// (NONE, CENTER), inward from the box edge (BOX) or inward from the outline at the same
// height (EDGE), each on the feature's side. While the feature observes its own lists it
// converts its X positions itself when the coordinate system changes.
class NDrillFeature : public NObserver, public NUtils::NWLanguage {
public:
    enum TYPE { TYPE_NONE = 0, HOLE = 1, SLOT = 2, RECT = 3 };
    enum COORD_SYSTEM { COORD_NONE = 0, CENTER = 1, BOX = 2, EDGE = 3 };
    enum SIDE { SIDE_NONE = 0, NASAL = 1, TEMPORAL = 2 };
    enum ANGLE_MODE { ANGLE_NONE = 0, FRONT = 1, ANGLE = 2, BACK = 3 };
    enum DEPTH_TYPE { THROUGH = 0, REMOVE = 1, REMAIN = 2 };
    // ConvertToCenterCoords: the coordinate system the feature shows.
    static constexpr unsigned int CURRENT_SYSTEM = 0xFFFFFFFF;

    // A null parent gives a detached feature whose group is linked nowhere.
    NDrillFeature(const char* name, NSetupGroup* parent);
    // A detached copy that observes nothing; "Linked", "Edited" and "Increment" keep
    // their initial values.
    NDrillFeature(const NDrillFeature& other);
    NDrillFeature& operator=(const NDrillFeature&) = delete;
    ~NDrillFeature() override;

    void Initialize();
    // Rewrites StartX and EndX, given in the system from, as centre coordinates; the
    // list itself stays. Throws "ERR_DRILL_FEATURE_NO_OUTLINE" without an outline.
    void ConvertToCenterCoords(unsigned int from);
    // StartX in centre coordinates, the feature unchanged.
    double GetStartXFromCenter() const;
    void UpdateObserver(NObservable* source, void* hint) override;

    // The feature converts and shows its fields itself only while it observes its
    // coordinate system, angle mode and depth entry.
    void StartObserving();
    void StopObserving();
    bool IsObserving() const { return mObserving; }

    // Everything of other, "Linked", "Edited" and "Increment" included, the way the eye
    // copies its features; names, parent and observers stay.
    void CopyAllFrom(const NDrillFeature& other);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    NSetupGroup* GetParent() const { return mParent; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NShape* GetOutline() const { return mOutline; }
    void SetOutline(NShape* outline) { mOutline = outline; }
    int GetLastCoordSystem() const { return mLastCoordSystem; }
    void SetLastCoordSystem(int system) { mLastCoordSystem = system; }

    // Switched by the drill-feature manager for clip frames; nothing here reads it.
    bool mActive = true;

private:
    void CopyFrom(const NDrillFeature& other);
    void UpdateDepth();
    void UpdateAngleVisibility();
    void ChangeCoordSystem();
    bool OnPlusSide() const;
    const NShape& Outline() const;

    NSetupGroup* mParent;
    NJobValidCheck mChecks;
    NJobGroup mGroup;

public:
    NUIBoolParam Linked;
    NUIListParam Type;
    NUIListParam CoordSystem;
    NUIListParam Side;
    NUIDoubleParam StartX;
    NUIDoubleParam StartY;
    NUIDoubleParam EndX;
    NUIDoubleParam EndY;
    NUIDoubleParam Diameter;
    NUIDoubleParam Depth;
    NUIListParam AngleMode;
    NUIAngleParam Angle;
    NBoolParam Edited;
    NUIIntParam DrillTag;
    NUIListParam UIDepthType;
    NUIDoubleParam UIDepthEntry;
    NDoubleParam Increment;

private:
    NShape* mOutline = nullptr;
    int mLastCoordSystem = 0;
    bool mObserving = false;
};

} // namespace NJob
