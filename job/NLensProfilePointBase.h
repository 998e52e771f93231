#pragma once

#include "job/NShapePoint.h"
#include "params/NAngleParam.h"
#include "params/NDoubleParam.h"
#include "utils/NObserver.h"

namespace NEdgeProfile {

// A point of a lens cross-section: radius and polar angle, X and Y, and the height Z
// along the lens axis. The point keeps the polar and the Cartesian pair in step.
class NLensProfilePointBase : public NObserver {
public:
    NLensProfilePointBase();
    NLensProfilePointBase(const NLensProfilePointBase&) = delete;
    NLensProfilePointBase& operator=(const NLensProfilePointBase&) = delete;
    ~NLensProfilePointBase() override;

    void UpdateObserver(NObservable* changed, void* hint) override;
    // A detached outline point with this point's five values.
    NJob::NShapePoint GetShapePoint() const;

    NDoubleParam R;
    NAngleParam A;
    NDoubleParam X;
    NDoubleParam Y;
    NDoubleParam Z;

protected:
    // Takes other's five values as they are stored, without any reaction.
    void CopyPosition(const NLensProfilePointBase& other);
};

} // namespace NEdgeProfile
