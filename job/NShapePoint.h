#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NAngleParam.h"
#include "params/NDoubleParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

namespace NJob {

// One point of an outline: its polar position (R, A), its Cartesian position (X, Y)
// and its height Z, kept in step by the point itself. Whatever notifies the point, it
// then tells its own observers (its outline) with a null hint.
class NShapePoint : public NObservable, public NObserver, public NUtils::NWLanguage {
public:
    // A null parent gives a detached point whose group is linked nowhere.
    NShapePoint(const char* name, NSetupGroup* parent);
    // A detached copy: the source's group name, no parent, the source's five values.
    NShapePoint(const NShapePoint& other);
    ~NShapePoint() override;

    void Initialize();
    void UpdateObserver(NObservable* source, void* hint) override;

    // R := hypot(x, y), then A := atan2(y, x); X and Y follow.
    void SetXY(double x, double y);

    // R's stored value and valid state, A through its setter, then X, Y and Z quietly.
    NShapePoint& operator=(const NShapePoint& other);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    NSetupGroup* GetParent() const { return mParent; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

    // The shape moves its points between groups when it renumbers them.
    void SetParent(NSetupGroup* parent) { mParent = parent; }

private:
    NSetupGroup* mParent;
    NJobValidCheck mChecks;
    NJobGroup mGroup;

public:
    NDoubleParam R;
    NAngleParam A;
    NDoubleParam X;
    NDoubleParam Y;
    NDoubleParam Z;
};

} // namespace NJob
