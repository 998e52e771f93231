/*
 * Keeps the polar and Cartesian values in step by observing the point's own R, A, X and Y; Z is
 * independent and not observed. Quiet writes store a derived value without starting another
 * update.
 */
#include "job/NLensProfilePointBase.h"

#include <cmath>

namespace NEdgeProfile {

namespace {

constexpr double FOUR_PI = 2.0 * NAngle::TWO_PI;

void Quietly(NDoubleParam& param, double value)
{
    param.SetValue(value, false, nullptr, false, true);
}

} // namespace

NLensProfilePointBase::NLensProfilePointBase()
{
    R.Init(0.0, 0.0, 100.0, "R");
    A.InitAngle(NAngle(0.0), NAngle(-FOUR_PI), NAngle(FOUR_PI), "A");
    X.Init(0.0, -100.0, 100.0, "X");
    Y.Init(0.0, -100.0, 100.0, "Y");
    Z.Init(0.0, -50.0, 50.0, "Z");
    for (NParam* param : {static_cast<NParam*>(&R), static_cast<NParam*>(&A), static_cast<NParam*>(&X),
                          static_cast<NParam*>(&Y)}) {
        // Observing begins after the Init calls, so the set-up itself triggers no conversion.
        param->AddObserver(this);
    }
}

NLensProfilePointBase::~NLensProfilePointBase()
{
    for (NParam* param : {static_cast<NParam*>(&R), static_cast<NParam*>(&A), static_cast<NParam*>(&X),
                          static_cast<NParam*>(&Y)}) {
        param->RemoveObserver(this);
    }
}

void NLensProfilePointBase::UpdateObserver(NObservable* changed, void* /*hint*/)
{
    if (changed == &X || changed == &Y) {
        const double x = X.GetValue();
        const double y = Y.GetValue();
        // R is written first, because setting A can lead back here and recompute X and Y from R.
        // For X = 3 and Y = 4, R becomes 5 and A about 0.927.
        Quietly(R, std::hypot(x, y));
        A.SetValue(std::atan2(y, x));
    } else if (changed == &R || changed == &A) {
        Quietly(X, R.mValue * std::cos(A.mValue));
        Quietly(Y, R.mValue * std::sin(A.mValue));
    }
}

NJob::NShapePoint NLensProfilePointBase::GetShapePoint() const
{
    NJob::NShapePoint point("", nullptr);
    point.R.SetValue(R.GetValue());
    point.A.SetValue(A.GetValue());
    point.X.SetValue(X.GetValue());
    point.Y.SetValue(Y.GetValue());
    point.Z.SetValue(Z.GetValue());
    return point;
}

void NLensProfilePointBase::CopyPosition(const NLensProfilePointBase& other)
{
    Quietly(R, other.R.mValue);
    // The angle is copied, not recomputed from X and Y, so one beyond half a turn is not folded
    // into the range of atan2.
    Quietly(A, other.A.GetValue());
    Quietly(X, other.X.GetValue());
    Quietly(Y, other.Y.GetValue());
    Quietly(Z, other.Z.GetValue());
}

} // namespace NEdgeProfile
