#pragma once

#include "job/NEdgeStyleSegment.h"
#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "job/NNumberedSequence.h"
#include "params/NIntParam.h"
#include "params/NUIListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <memory>

namespace NJob {

// How the rim of one eye is finished: the edge type and an ordered list of angular
// segments, each with its own bevel kind. Writing "NumSegments" replaces the segments by
// that many default ones.
class NEdgeStyle : public NObserver, public NUtils::NWLanguage {
public:
    // Ids of the edge type list.
    enum EDGE_TYPE {
        EDGE_UNKNOWN = 0,
        EDGE_PLASTIC = 1,
        EDGE_METAL = 2,
        EDGE_RIMLESS = 3,
        EDGE_GROOVE = 4,
        EDGE_CUSTOM = 5,
    };

    // Builds the group "EdgeStyle" under the eye's group.
    explicit NEdgeStyle(NSetupGroup* eyeGroup);
    NEdgeStyle(const NEdgeStyle&) = delete;
    ~NEdgeStyle() override;

    // All or nothing: the source's segments are checked first, and an inconsistent one
    // throws its check before anything here has changed. Then the type list and every
    // segment are copied; the old segments are gone.
    NEdgeStyle& operator=(const NEdgeStyle& other);

    int GetNumSegments() const { return mSegments.Size(); }
    // A detached copy of segment i; "ERR_EDGE_STYLE_OUT_OF_RANGE" outside the list.
    NEdgeStyleSegment operator[](int i) const;
    // Segment i itself, for the writers that fill it; same range check.
    NEdgeStyleSegment& GetSegment(int i);

    // Appends a segment with segment's type and angles; every caller appends, so the
    // position is not used.
    void InsertSegment(unsigned int position, const NEdgeStyleSegment& segment);
    void UpdateNumSegments();
    void AllocateStorage();
    void UpdateObserver(NObservable* source, void* hint) override;

    // Every segment's angle check, without changing anything.
    void CheckSegments() const;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    void CheckIndex(int i) const;
    std::unique_ptr<NEdgeStyleSegment> NewSegment();

    NJobGroup mGroup;
    NJobValidCheck mChecks;
    NNumberedSequence<NEdgeStyleSegment> mSegments{"Segment"};

public:
    NUIListParam Type;
    NIntParam NumSegments;
};

} // namespace NJob
