#pragma once

#include "job/NEdgeAngleSegment.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NNumberedSequence.h"
#include "params/NIntParam.h"
#include "params/NUIAngleParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <string>

namespace NJob {

// The tilt of a bevel, groove or shelf around the lens edge: dynamic or fixed, a fixed
// modifier angle, and an ordered list of segments with their own tilt and boundaries.
// Unlike the edge style, writing "NumSegments" builds nothing: only AllocateStorage and
// AppendSegment create segments.
class NEdgeAngle : public NObserver, public NUtils::NWLanguage {
public:
    // Ids of both Type lists: the character codes 'D' and 'F'.
    enum ANGLE_TYPE {
        TYPE_DYNAMIC = 68,
        TYPE_FIXED = 70,
    };
    static constexpr double MAX_MODIFIER_DEGREES = 55.0;

    // "parent" must not be null. A name containing "Groove" starts dynamic, any other
    // fixed.
    NEdgeAngle(const char* name, NSetupGroup* parent);
    NEdgeAngle(const NEdgeAngle&) = delete;
    NEdgeAngle& operator=(const NEdgeAngle&) = delete;
    ~NEdgeAngle() override;

    // "Segment" + index: the group name of every segment.
    std::string NameSegment(unsigned int index) const;
    void UpdateNumSegments();
    void AllocateStorage();
    // A default segment named after the current count, under this edge angle's group,
    // appended; the count is updated.
    NEdgeAngleSegment& AppendSegment();

    int GetNumSegments() const { return mSegments.Size(); }
    // A detached copy of segment i; "ERR_EDGE_ANGLE_OUT_OF_RANGE" outside the list.
    NEdgeAngleSegment operator[](int i) const;
    NEdgeAngleSegment& GetSegment(int i);

    // Every segment's boundary check, without changing anything.
    void CheckSegments() const;

    void UpdateObserver(NObservable* source, void* hint) override;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    void CheckIndex(int i) const;
    void ApplyTypeRules();

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    NNumberedSequence<NEdgeAngleSegment> mSegments{"Segment"};

public:
    NUIListParam Type;
    NUIAngleParam Modifier;
    NIntParam NumSegments;
};

} // namespace NJob
