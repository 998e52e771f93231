#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NAngleParam.h"
#include "params/NListParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

// One angular stretch of an edge angle, with its own tilt type and modifier and four
// boundaries: along the edge StartAngleMin <= StartAngleMax <= EndAngleMax <=
// EndAngleMin, spanning less than a full turn. Once all four are valid, a setter that
// breaks the order gets the check's exception.
class NEdgeAngleSegment : public NObserver, public NUtils::NWLanguage {
public:
    // An empty name and a null parent give a free-standing segment.
    NEdgeAngleSegment(const char* name, NSetupGroup* parent);
    // A detached copy: same group name, no parent, the source's values.
    NEdgeAngleSegment(const NEdgeAngleSegment& other);
    NEdgeAngleSegment& operator=(const NEdgeAngleSegment&) = delete;
    ~NEdgeAngleSegment() override;

    void Initialize();
    void UpdateObserver(NObservable* source, void* hint) override;

    // The check on the present boundaries, without changing anything.
    void Check() const;

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    bool IsBoundary(const NObservable* source) const;

    NSetupGroup* mParent;
    NJobValidCheck mChecks;
    NJobGroup mGroup;

public:
    NListParam Type;
    NAngleParam Modifier;
    NAngleParam StartAngleMin;
    NAngleParam StartAngleMax;
    NAngleParam EndAngleMax;
    NAngleParam EndAngleMin;
};

} // namespace NJob
