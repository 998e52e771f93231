#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NAngleParam.h"
#include "params/NDoubleParam.h"
#include "params/NListParam.h"
#include "utils/NWLanguage.h"

namespace NJob {

class NShape;

// One hole drilled into the lens edge, given by a start and an end angle around the
// outline, each with a distance, plus diameter, depth and two tilts. Side drills convert
// nothing and observe nothing.
class NSideDrillFeature : public NUtils::NWLanguage {
public:
    // A null parent gives a detached feature whose group is linked nowhere.
    NSideDrillFeature(const char* name, NSetupGroup* parent);
    // A detached copy without outline.
    NSideDrillFeature(const NSideDrillFeature& other);
    NSideDrillFeature& operator=(const NSideDrillFeature&) = delete;
    ~NSideDrillFeature() override;

    void Initialize();
    // The mirror image for the other eye: start and end angle become pi minus
    // themselves, the rotational angle changes sign.
    void FlipFeature();
    // Everything of other, as the eye copies its features; names, parent and outline stay.
    void CopyAllFrom(const NSideDrillFeature& other);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    NSetupGroup* GetParent() const { return mParent; }
    const NJobValidCheck& GetChecks() const { return mChecks; }
    NShape* GetOutline() const { return mOutline; }
    void SetOutline(NShape* outline) { mOutline = outline; }

private:
    NSetupGroup* mParent;
    NJobValidCheck mChecks;
    NShape* mOutline = nullptr;
    NJobGroup mGroup;

public:
    NListParam Type;
    NAngleParam StartAngle;
    NDoubleParam StartDistance;
    NAngleParam EndAngle;
    NDoubleParam EndDistance;
    NDoubleParam Diameter;
    NDoubleParam Depth;
    NAngleParam LateralAngle;
    NAngleParam RotationalAngle;
};

} // namespace NJob
