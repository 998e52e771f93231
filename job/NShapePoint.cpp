#include "job/NShapePoint.h"

#include "job/NJobText.h"
#include "job/NShapePoint_Language.h"

#include <cmath>

namespace NJob {

void NShapePoint_Language::DefineText()
{
    SetText("ERR_R_INVALID", "The shape point's (R)adius value is invalid.");
    SetText("ERR_A_INVALID", "The shape point's (A)ngle value is invalid.");
    SetText("ERR_X_INVALID", "The shape point's (X) value is invalid.");
    SetText("ERR_Y_INVALID", "The shape point's (Y) value is invalid.");
    SetText("ERR_Z_INVALID", "The shape point's (Z) value is invalid.");
}

namespace {

constexpr unsigned int POINT_CHECK_FLAGS = 21;
constexpr double FOUR_PI = 2.0 * NAngle::TWO_PI;

} // namespace

NShapePoint::NShapePoint(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NShapePoint_Language>::ClassID()), mParent(parent), mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(mParent);
    Initialize();
}

NShapePoint::NShapePoint(const NShapePoint& other)
    : NObservable(), NObserver(), NUtils::NWLanguage(other), mParent(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NShapePoint::~NShapePoint()
{
    if (!mGroup.GetName().empty()) {
        mGroup.DetachFrom(mParent);
    }
    for (NParam* param : {static_cast<NParam*>(&R), static_cast<NParam*>(&A), static_cast<NParam*>(&X),
                          static_cast<NParam*>(&Y), static_cast<NParam*>(&Z)}) {
        param->RemoveObserver(this);
    }
}

void NShapePoint::Initialize()
{
    R.Init(-1.0, 0.0, 100.0, "R");
    A.InitAngle(NAngle(0.0), NAngle(-FOUR_PI), NAngle(FOUR_PI), "A");
    X.Init(0.0, -100.0, 100.0, "X");
    Y.Init(0.0, -100.0, 100.0, "Y");
    Z.Init(0.0, -50.0, 50.0, "Z");

    const struct {
        NParam* param;
        const char* key;
    } members[] = {{&R, "ERR_R_INVALID"}, {&A, "ERR_A_INVALID"}, {&X, "ERR_X_INVALID"}, {&Y, "ERR_Y_INVALID"},
                   {&Z, "ERR_Z_INVALID"}};
    for (const auto& member : members) {
        mGroup.AddParam(member.param);
    }
    for (const auto& member : members) {
        member.param->AddObserver(this);
    }
    mChecks.SetLanguage(this);
    for (const auto& member : members) {
        mChecks.AddCheck(member.param, POINT_CHECK_FLAGS, member.key);
    }
}

void NShapePoint::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &X || source == &Y) {
        const double x = X.GetValue();
        const double y = Y.GetValue();
        R.SetValue(std::hypot(x, y), false, nullptr, false, true);
        A.SetValue(std::atan2(y, x));
    } else if (source == &R || source == &A) {
        // The stored pair, valid or not: a radius out of its limits still places X and Y.
        X.SetValue(R.mValue * std::cos(A.mValue), false, nullptr, false, true);
        Y.SetValue(R.mValue * std::sin(A.mValue), false, nullptr, false, true);
    }
    mChanged = true;
    NotifyObservers(this, nullptr);
}

void NShapePoint::SetXY(double x, double y)
{
    R.SetValue(std::hypot(x, y));
    A.SetValue(std::atan2(y, x));
}

NShapePoint& NShapePoint::operator=(const NShapePoint& other)
{
    if (this == &other) {
        return *this;
    }
    // The raw radius and its validity are taken together: another thread may be setting it.
    double radius = 0.0;
    bool valid = false;
    {
        const auto hold = other.R.LockState();
        radius = other.R.mValue;
        valid = other.R.mValid;
    }
    R.SetValue(radius, false, nullptr, false, true);
    {
        const auto hold = R.LockState();
        R.mValid = valid;
    }
    A.SetValue(other.A.GetValue());
    X.SetValue(other.X.GetValue(), false, nullptr, false, true);
    Y.SetValue(other.Y.GetValue(), false, nullptr, false, true);
    Z.SetValue(other.Z.GetValue(), false, nullptr, false, true);
    return *this;
}

} // namespace NJob
