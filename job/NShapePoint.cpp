/*
 * Holds one outline point as five values in which the polar pair R, A and the Cartesian pair X, Y
 * describe the same place. A change to one pair arrives in UpdateObserver, which works out the
 * other pair and passes the news on to the point's observers. The same rules exist a second time
 * as functions on NValues, the plain-number form of a point, so both forms must be changed
 * together. GetValues and LoadValues carry a point between the two forms, with its valid and
 * changed flags.
 */
#include "job/NShapePoint.h"

#include "job/NJobText.h"
#include "job/NShapePoint_Language.h"
#include "utils/NWException.h"

#include <cmath>

namespace NJob {

// The keys must be spelled as in VALUES, because the checks and Validate name their texts by those
// keys.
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

// The copy keeps the group's name but has no parent and none of the source's observers. Initialize
// must come first, since the assignment stores into parameters that need their limits.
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

// The order must match Values() and the NValues indexes, which are used side by side with this
// table. R's default of -1 lies below its minimum of 0, so a new point has an invalid radius until
// one is set, while the other four start valid at 0.
const NShapePoint::ValueSpec NShapePoint::VALUES[5] = {
    {-1.0, 0.0, 100.0, "R", "ERR_R_INVALID"},     {0.0, -FOUR_PI, FOUR_PI, "A", "ERR_A_INVALID"},
    {0.0, -100.0, 100.0, "X", "ERR_X_INVALID"},   {0.0, -100.0, 100.0, "Y", "ERR_Y_INVALID"},
    {0.0, -50.0, 50.0, "Z", "ERR_Z_INVALID"},
};

void NShapePoint::Initialize()
{
    const auto values = Values();
    mGroup.mParams.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        values[i]->Init(VALUES[i].defaultValue, VALUES[i].min, VALUES[i].max, VALUES[i].name);
    }
    for (NDoubleParam* value : values) {
        mGroup.AddParam(value);
    }
    // Observing starts only after every value has been through Init, so nothing done there can
    // reach UpdateObserver while other values are still unprepared.
    for (NDoubleParam* value : values) {
        value->AddObserver(this);
    }
    mChecks.SetLanguage(this);
    for (size_t i = 0; i < values.size(); ++i) {
        mChecks.AddCheck(values[i], POINT_CHECK_FLAGS, VALUES[i].key);
    }
}

// A point may be reused only when nobody else holds on to it: no observers, no parent, no linked
// value, and on each value just the one observer that Initialize added, the point itself.
bool NShapePoint::IsRenewable() const
{
    if (CountObservers() != 0 || mParent != nullptr) {
        return false;
    }
    for (const NDoubleParam* value : Values()) {
        if (value->CountObservers() != 1 || value->mLink != nullptr) {
            return false;
        }
    }
    return true;
}

// Expects a point that IsRenewable accepts, and does not check it. Fields are written directly, so
// no observer hears of it, and the observers and checks set up by Initialize stay in place.
void NShapePoint::Renew(const std::string& name, NSetupGroup* parent)
{
    // What Init leaves: the default stored as the value and validated against the
    // limits, the value not empty and set, no change pending.
    const auto values = Values();
    for (size_t i = 0; i < values.size(); ++i) {
        const ValueSpec& spec = VALUES[i];
        NDoubleParam& param = *values[i];
        const auto hold = param.LockState();
        param.mName = spec.name;
        param.mMin = spec.min;
        param.mMax = spec.max;
        param.mDefault = spec.defaultValue;
        param.mValue = spec.defaultValue;
        param.mValid = spec.min <= spec.defaultValue && spec.defaultValue <= spec.max;
        param.mEmpty = false;
        param.mSet = true;
        param.mLinkEnabled = false;
        param.mChanged = false;
        param.mHint = nullptr;
    }
    mChanged = false;
    mHint = nullptr;
    mGroup.Rename(name);
    mParent = parent;
    mGroup.AttachTo(mParent);
}

// X = 3 and Y = 4 give R = 5 and A = 0.927 radians. A change of Z touches no other value and only
// marks the point and notifies.
void NShapePoint::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (source == &X || source == &Y) {
        const double x = X.GetValue();
        const double y = Y.GetValue();
        SetPointValue(R, std::hypot(x, y), false);
        SetPointValue(A, std::atan2(y, x));
    } else if (source == &R || source == &A) {
        FollowPolar();
    }
    mChanged = true;
    NotifyObservers(this, nullptr);
}

bool NShapePoint::SetPointValueIfOther(NDoubleParam& value, double number)
{
    {
        // The lock ends with this block, before SetPointValue runs. An equal number is still
        // stored when the valid flag disagrees with the limits, or when the value is unset, empty
        // or linked.
        const auto hold = value.LockState();
        const bool valid = value.mMin <= number && number <= value.mMax;
        if (value.mValue == number && value.mValid == valid && value.mSet && !value.mEmpty &&
            value.mLink == nullptr) {
            return false;
        }
    }
    SetPointValue(value, number);
    return true;
}

bool NShapePoint::SetPolarForOutline(NDoubleParam& value, double number)
{
    // Only the point observes its values and only its outline observes the point, each
    // from the moment it is built: one observer each is the chain of the setter alone.
    if (value.mLink != nullptr || value.CountObservers() != 1 || CountObservers() != 1) {
        // The full setter lets every observer hear the change, so false tells the caller that no
        // mark is left to make.
        value.SetValue(number);
        return false;
    }
    value.SetValue(number, false, nullptr, false, false);
    // What the value's notification and the point's own reaction leave: both flags
    // lowered, X and Y placed; the outline's mark is the caller's.
    if (!value.mChanged.exchange(false)) {
        return false;
    }
    FollowPolar();
    mChanged = false;
    return true;
}

// Goes through R and A, so X and Y are placed from them. Between the two calls the point has its
// new radius at the old angle. The origin needs no special case: atan2(0, 0) is 0.
void NShapePoint::SetXY(double x, double y)
{
    R.SetValue(std::hypot(x, y));
    A.SetValue(std::atan2(y, x));
}

void NShapePoint::FollowPolar()
{
    const double r = R.GetStoredValue();
    const double a = A.GetStoredValue();
    SetPointValue(X, r * std::cos(a), false);
    SetPointValue(Y, r * std::sin(a), false);
}

// Copies the valid state along with the number, so a radius marked invalid although within its
// limits stays invalid in the copy. The two locks are held one after the other, never together.
void NShapePoint::StoreRadiusOf(const NShapePoint& from, NShapePoint& to)
{
    double radius = 0.0;
    bool valid = false;
    {
        const auto hold = from.R.LockState();
        radius = from.R.mValue;
        valid = from.R.mValid;
    }
    SetPointValue(to.R, radius, false);
    const auto hold = to.R.LockState();
    to.R.mValid = valid;
}

NShapePoint& NShapePoint::operator=(const NShapePoint& other)
{
    if (this == &other) {
        return *this;
    }
    StoreRadiusOf(other, *this);
    SetPointValue(A, other.A.GetValue());
    // X and Y come after A, so the source's own coordinates replace any placed from R and A.
    SetPointValue(X, other.X.GetValue(), false);
    SetPointValue(Y, other.Y.GetValue(), false);
    SetPointValue(Z, other.Z.GetValue(), false);
    return *this;
}

void NShapePoint::Validate(const NValues& values, uint32_t mask)
{
    // Mask 4 shares a bit with 21 and is checked; mask 10 shares none, so even invalid values
    // pass. The first invalid value in table order is the one reported.
    if ((POINT_CHECK_FLAGS & mask) == 0) {
        return;
    }
    for (int i = 0; i < NValues::COUNT; ++i) {
        if (!values.valid[i]) {
            throw NUtils::NWException(NUtils::NWStringID(&NJobText<NShapePoint_Language>::ClassID(), VALUES[i].key));
        }
    }
}

// A stored R of 120 is invalid and reads as -1, while 35 reads as 35.
double NShapePoint::NValues::Get(int index) const
{
    return valid[index] ? number[index] : VALUES[index].defaultValue;
}

NShapePoint::NValues NShapePoint::FreshValues()
{
    NValues values{};
    for (int i = 0; i < NValues::COUNT; ++i) {
        values.number[i] = VALUES[i].defaultValue;
        values.valid[i] = InLimits(i, VALUES[i].defaultValue);
        values.changed[i] = false;
    }
    return values;
}

// Each value is locked on its own, so a writer on another thread can get in between R and A;
// callers needing a matching set must keep writers out.
NShapePoint::NValues NShapePoint::GetValues() const
{
    NValues values{};
    const auto params = Values();
    for (int i = 0; i < NValues::COUNT; ++i) {
        const auto hold = params[i]->LockState();
        values.number[i] = params[i]->mValue;
        values.valid[i] = params[i]->mValid;
        values.changed[i] = params[i]->mChanged.load();
    }
    return values;
}

void NShapePoint::LoadValues(const NValues& values)
{
    const auto params = Values();
    for (int i = 0; i < NValues::COUNT; ++i) {
        const auto hold = params[i]->LockState();
        params[i]->mValue = values.number[i];
        params[i]->mValid = values.valid[i];
        params[i]->mChanged = values.changed[i];
    }
}

// A number outside its limits is kept and only marked invalid. The changed flag is raised here but
// never lowered, so an earlier pending change survives.
void NShapePoint::StoreQuietly(NValues& values, int index, double number)
{
    if (NDoubleParam::Differs(values.number[index], number)) {
        values.changed[index] = true;
    }
    values.number[index] = number;
    values.valid[index] = InLimits(index, number);
}

void NShapePoint::FollowPolar(NValues& values)
{
    const double r = values.number[NValues::R_VALUE];
    const double a = values.number[NValues::A_VALUE];
    StoreQuietly(values, NValues::X_VALUE, r * std::cos(a));
    StoreQuietly(values, NValues::Y_VALUE, r * std::sin(a));
}

// An earlier pending change counts too: storing 30 over 30 with the flag raised lowers it, places
// X and Y and returns true, where SetPolarAndFollow returns false and leaves it raised.
bool NShapePoint::SetPolarForOutline(NValues& values, int index, double number)
{
    StoreQuietly(values, index, number);
    if (!values.changed[index]) {
        return false;
    }
    values.changed[index] = false;
    FollowPolar(values);
    return true;
}

bool NShapePoint::SetPolarAndFollow(NValues& values, int index, double number)
{
    // A change is announced at once, which lowers its flag again; an equal number
    // leaves an earlier pending change as it was.
    const bool changed = NDoubleParam::Differs(values.number[index], number);
    values.number[index] = number;
    values.valid[index] = InLimits(index, number);
    if (!changed) {
        return false;
    }
    values.changed[index] = false;
    FollowPolar(values);
    return true;
}

bool NShapePoint::SetPolarIfOther(NValues& values, int index, double number, bool* told)
{
    *told = false;
    // With R = 30 marked invalid, storing 30 gets past this test and makes it valid again: the
    // result is true, but told stays false because the number did not change.
    if (values.number[index] == number && values.valid[index] == InLimits(index, number)) {
        return false;
    }
    *told = SetPolarAndFollow(values, index, number);
    return true;
}

// Counterpart of operator= for plain numbers, in the same order. R's changed flag stays raised,
// while A's is lowered because its change counts as announced.
void NShapePoint::AssignFresh(NValues& values, const NValues& from)
{
    StoreQuietly(values, NValues::R_VALUE, from.number[NValues::R_VALUE]);
    values.valid[NValues::R_VALUE] = from.valid[NValues::R_VALUE];
    StoreQuietly(values, NValues::A_VALUE, from.Get(NValues::A_VALUE));
    if (values.changed[NValues::A_VALUE]) {
        values.changed[NValues::A_VALUE] = false;
        // Not redundant, although X and Y are overwritten below: with R = 30 and A = 0.5, X moves
        // from 0 to about 26.3, and its changed flag stays raised even if the source's X puts it
        // back to 0.
        FollowPolar(values);
    }
    for (const int index : {NValues::X_VALUE, NValues::Y_VALUE, NValues::Z_VALUE}) {
        StoreQuietly(values, index, from.Get(index));
    }
}

} // namespace NJob
