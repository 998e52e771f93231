#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NAngleParam.h"
#include "params/NListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

// One angular stretch of an edge style: a bevel kind between a start and an end angle.
// Once both angles are valid the end must not lie before the start, and the stretch
// must stay below a full turn; a setter that breaks this gets the check's exception.
class NEdgeStyleSegment : public NObserver, public NUtils::NWLanguage {
public:
    // Ids of the segment's Type list.
    enum SEGMENT_TYPE {
        SEGMENT_UNKNOWN = 0,
        SEGMENT_PLASTIC = 1,
        SEGMENT_METAL = 2,
        SEGMENT_RIMLESS = 3,
        SEGMENT_GROOVE = 4,
        SEGMENT_CUSTOM = 5,
        SEGMENT_BACK_SB = 6,
        SEGMENT_FRONT_SB = 7,
    };

    // An empty name and a null parent give a free-standing segment.
    NEdgeStyleSegment(const char* name, NSetupGroup* parent);
    // A detached copy: same group name, no parent, the source's type and angles.
    NEdgeStyleSegment(const NEdgeStyleSegment& other);
    NEdgeStyleSegment& operator=(const NEdgeStyleSegment&) = delete;
    ~NEdgeStyleSegment() override;

    void Initialize();
    void UpdateObserver(NObservable* source, void* hint) override;

    // Mirrors the segment for the other eye: [start, end] becomes [pi - end, pi - start].
    // Only the mirrored pair is checked, not the state between the two assignments.
    void FlipSegment();

    // The check on the present angles, without changing anything.
    void Check() const;
    // The check on a pair of angles in radians, in the segment's text table.
    void CheckAngles(double start, double end) const;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    NSetupGroup* mParent;
    NJobValidCheck mChecks;
    NJobGroup mGroup;
    bool mCheckSuspended = false;

public:
    NListParam Type;
    NAngleParam StartAngle;
    NAngleParam EndAngle;
};

} // namespace NJob
