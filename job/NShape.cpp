/*
 * Keeps a closed outline as an ordered ring of points and derives its box, diameter and
 * circumference from them. The points exist in one of two forms, plain numbers in mLoose or built
 * objects in mPoints, with mIsLoose telling which; Unfold turns the first into the second when an
 * object is needed. Edits set mChanged, Recalculate uses that mark to compute the sizes anew, and
 * AnnounceSizes hands them to the size parameters. mPointsLock guards both lists and is recursive,
 * so methods can nest, while setters that may notify mostly run after it is released. Resize first
 * refreshes the outline from its source shape, if it has one, and then scales the radii.
 */
#include "job/NShape.h"

#include "job/NJobText.h"
#include "job/NShape_Language.h"
#include "utils/NWException.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <utility>

namespace NJob {

void NShape_Language::DefineText()
{
    SetText("ERR_SHAPE_POINT_OUT_OF_RANGE", "The requested shape point index is out of range.");
    SetText("ERR_SHAPE_POINT_CANT_INSERT", "The shape point cannot be inserted at the requested location.");
    SetText("ERR_SHAPE_POINT_CANT_DELETE", "");
    SetText("ERR_SHAPE_CANT_REALIGN", "The shape point cannot be deleted from the requested location.");
    SetText("ERR_SHAPE_NOT_DEFINED", "The shape has an unknown trace format");
    SetText("ERR_SHAPE_CIRCUM_INVALID", "The shape has a circumference too large to process");
}

namespace {

constexpr double TWO_PI = NAngle::TWO_PI;
constexpr double PI = 3.141592653589793;
// LinesIntersect compares this with differences of squared lengths and of their products, not with
// plain distances.
constexpr double INTERSECT_TOLERANCE = 1e-7;

// Brings value into [0, period) the way the outline code always has, by whole periods;
// a value far outside (a corrupt stored angle) is reduced with fmod instead, so the
// reduction always ends. NaN and infinities are returned as they are.
double Wrap(double value, double period)
{
    if (!std::isfinite(value)) {
        return value;
    }
    // Adding whole periods covers the usual case: with a period of 360, -725 becomes -365, -5 and
    // then 355 in three steps.
    for (int step = 0; step < 8 && value < 0.0; ++step) {
        value += period;
    }
    for (int step = 0; step < 8 && value >= period; ++step) {
        value -= period;
    }
    if (value < 0.0 || value >= period) {
        value = std::fmod(value, period);
        if (value < 0.0) {
            value += period;
        }
        // A tiny negative remainder such as -1e-20 plus 360 rounds to exactly 360, which lies
        // outside the half-open range, so it becomes 0.
        if (value >= period) {
            value = 0.0;
        }
    }
    return value;
}

std::string PointName(int number)
{
    return "Point" + std::to_string(number);
}

// Takes the given groups out of a parent's sub-groups in one pass, the others keeping
// their order: each point's own search of a thousand groups made a cleared outline cost
// its square.
void RemoveGroups(std::vector<NSetupGroup*>& groups, std::vector<const NSetupGroup*> leaving)
{
    // std::less gives a total order even for pointers to unrelated objects, which a plain < does
    // not promise. The sort and the binary search must use the same order.
    const std::less<const NSetupGroup*> order;
    std::sort(leaving.begin(), leaving.end(), order);
    // remove_if moves the staying groups forward and erase cuts off the rest. The vector holds
    // plain pointers, so no group is deleted here.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [&leaving, &order](const NSetupGroup* group) {
                                    return std::binary_search(leaving.begin(), leaving.end(), group, order);
                                }),
                 groups.end());
}

// The sizes are results of the points, not input, so their fields are disabled. The start value 0
// must lie within the limits given, as it does for BLower with -100 to 100.
void InitSize(NUIDoubleParam& param, const char* name, double min, double max, const char* label)
{
    param.Init(0.0, min, max, name);
    param.SetUILabel(label);
    param.SetUnit(1);
    param.SetEnabled(false);
}

} // namespace

NShape::NShape(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NShape_Language>::ClassID()), mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(parent);
    mGroup.SetUnfolder(this);
    Initialize();
}

// The points are cleared while mGroup and the other members still exist, because detaching a point
// uses its group, its observer list and the spare pool.
NShape::~NShape()
{
    ClearPoints();
}

void NShape::Initialize()
{
    if (mPoints.capacity() < RESERVED_POINTS) {
        mPoints.reserve(RESERVED_POINTS);
    }
    // The upper limit is the largest 32-bit int, matching the int that GetNumPoints returns.
    NumPoints.Init(0, 0, 2147483647, "NumPoints");
    EvenlySpaced.Init(false, "IsEvenlySpaced");
    InitSize(A, "A", 0.0, 100.0, "A:");
    InitSize(B, "B", 0.0, 100.0, "B:");
    InitSize(BUpper, "BUpper", 0.0, 100.0, "B (Upper):");
    InitSize(BLower, "BLower", -100.0, 100.0, "B (Lower):");
    InitSize(C, "C", 0.0, 300.0, "C:");
    // CEdit has the name and range of C and later gets the same value, but it does not go through
    // InitSize and so is not disabled here.
    CEdit.Init(0.0, 0.0, 300.0, "C");
    InitSize(ED, "ED", 0.0, 100.0, "ED:");
    mGroup.AddParam(&NumPoints);
}

// NewPoint registers this outline as observer of each built point. A notification only marks the
// sizes as stale; the work waits for the next Recalculate, so a run of many changes costs one
// calculation.
void NShape::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    mChanged = true;
}

// Callers hold mPointsLock across this check and the access that follows. Otherwise another thread
// could shorten the list in between and the checked index would no longer fit.
void NShape::CheckIndex(int i) const
{
    if (i < 0 || i >= GetNumPoints()) {
        throw NUtils::NWException(this, "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
}

int NShape::GetNumPoints() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    return static_cast<int>(mIsLoose ? mLoose.size() : mPoints.size());
}

// Must run before any code reaches into mPoints by index, since that list is empty while the
// outline is loose. A second call does nothing. Three plain points become objects named Point0 to
// Point2, as each is numbered by the size of the list built so far.
void NShape::Unfold() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (!mIsLoose) {
        return;
    }
    // Logically const: the outline stays the same, only its form changes.
    auto& self = const_cast<NShape&>(*this);
    // The objects gather in a local list, so mLoose remains the complete outline until the swap.
    std::vector<std::unique_ptr<NShapePoint>> points;
    points.reserve(mLoose.size());
    for (const NShapePoint::NValues& values : mLoose) {
        auto point = self.NewPoint(static_cast<int>(points.size()));
        point->LoadValues(values);
        points.push_back(std::move(point));
    }
    self.mPoints.swap(points);
    self.mLoose.clear();
    self.mIsLoose = false;
}

// Returns a snapshot in either form without building points. CopyPoints relies on it being a copy:
// the lock of the source is released before the target takes its own, so two outlines copying from
// each other cannot block one another here.
std::vector<NShapePoint::NValues> NShape::PointValues() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (mIsLoose) {
        return mLoose;
    }
    std::vector<NShapePoint::NValues> values;
    values.reserve(mPoints.size());
    for (const auto& point : mPoints) {
        values.push_back(point->GetValues());
    }
    return values;
}

// A reference needs a built object, hence Unfold. The lock ends with the call but the reference
// does not: it holds only until the point is removed or the list is cleared, after which the same
// object may come back from the spare pool as a different point.
NShapePoint& NShape::operator[](int i)
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    Unfold();
    CheckIndex(i);
    return *mPoints[i];
}

NShapePoint NShape::operator[](int i) const
{
    // The copy is taken whole before another thread can take the point away.
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    Unfold();
    CheckIndex(i);
    return NShapePoint(*mPoints[i]);
}

// Gives R and A as the getters report them, all from one state of the list. Plain numbers are read
// directly, so asking for them does not build any points.
std::vector<NShape::NPolar> NShape::GetPolarPoints() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    std::vector<NPolar> polar;
    if (mIsLoose) {
        polar.reserve(mLoose.size());
        for (const NShapePoint::NValues& values : mLoose) {
            polar.push_back({values.Get(NShapePoint::NValues::R_VALUE), values.Get(NShapePoint::NValues::A_VALUE)});
        }
        return polar;
    }
    polar.reserve(mPoints.size());
    for (const auto& point : mPoints) {
        polar.push_back({point->R.GetValue(), point->A.GetValue()});
    }
    return polar;
}

// The number only sets the name; the caller owns the point and decides its place. A spare point is
// renewed if there is one, otherwise a new one is made. The pool has its own lock, held just for
// taking the point out, not for the work on the group.
std::unique_ptr<NShapePoint> NShape::NewPoint(int number)
{
    std::unique_ptr<NShapePoint> point;
    {
        const std::lock_guard<std::mutex> hold(mSpareLock);
        if (!mSparePoints.empty()) {
            point = std::move(mSparePoints.back());
            mSparePoints.pop_back();
        }
    }
    if (point) {
        point->Renew(PointName(number), &mGroup);
    } else {
        point = std::make_unique<NShapePoint>(PointName(number).c_str(), &mGroup);
    }
    // Observing starts before the caller sets any values, so notifications from those setters
    // reach UpdateObserver.
    point->AddObserver(this);
    return point;
}

// The index is checked before the point is made, so a refused one leaves no stray point in the
// group. Inserting at 1 into three points first makes Point3; the renumbering in PlacePoint then
// names it Point1 and the two behind it Point2 and Point3.
void NShape::InsertPoint(unsigned int index, double x, double y, double z)
{
    Unfold();
    CheckInsertIndex(index);
    auto point = NewPoint(GetNumPoints());
    point->X.SetValue(x);
    point->Y.SetValue(y);
    point->Z.SetValue(z);
    PlacePoint(index, std::move(point));
}

// The polar variant of the insertion, chosen by an NAngle as third argument; the order of steps is
// the same.
void NShape::InsertPoint(unsigned int index, double r, const NAngle& a, double z)
{
    Unfold();
    CheckInsertIndex(index);
    auto point = NewPoint(GetNumPoints());
    point->R.SetValue(r);
    point->A.SetAngle(a);
    point->Z.SetValue(z);
    PlacePoint(index, std::move(point));
}

// The outline must already be unfolded, as the limit is the size of mPoints. With three points, 0
// to 3 pass: 3 places the point at the end as APPEND does, but with renumbering.
void NShape::CheckInsertIndex(unsigned int index) const
{
    if (index != APPEND && index > mPoints.size()) {
        throw NUtils::NWException(this, "ERR_SHAPE_POINT_CANT_INSERT");
    }
}

void NShape::PlacePoint(unsigned int index, std::unique_ptr<NShapePoint> point)
{
    const bool append = index == APPEND;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        mPoints.insert(mPoints.begin() + (append ? mPoints.size() : index), std::move(point));
    }
    // Runs after the lock is released, because setting NumPoints may notify. An insertion by index
    // can shift later points and asks for new names; an append shifts none.
    UpdateNumPoints(!append);
}

void NShape::RemovePoint(int index)
{
    std::unique_ptr<NShapePoint> removed;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        Unfold();
        CheckIndex(index);
        // The point is moved out before erase, which would otherwise delete it while the lock is
        // held.
        removed = std::move(mPoints[index]);
        mPoints.erase(mPoints.begin() + index);
    }
    // This outline stops observing first, so the deletion of the point cannot call back into it.
    removed->RemoveObserver(this);
    removed.reset();
    UpdateNumPoints(false);
}

// Writes a run of angles or radii starting at point first. What fits is written before a run that
// is too long throws: with 5 points, first 3 and 4 numbers, points 3 and 4 get the first two
// numbers and then the exception follows. A negative first writes nothing and throws unless
// numbers is empty.
void NShape::SetPolarValues(bool angles, int first, const std::vector<double>& numbers)
{
    std::vector<NShapePoint*> points;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        if (mIsLoose) {
            // Plain numbers notify nobody: they are all set under the lock.
            const int index = angles ? NShapePoint::NValues::A_VALUE : NShapePoint::NValues::R_VALUE;
            size_t stored = 0;
            bool changed = false;
            for (size_t i = static_cast<size_t>(std::max(first, 0)); first >= 0 && i < mLoose.size() &&
                                                                    stored < numbers.size();
                 ++i, ++stored) {
                // The call stands left of the || so that it runs for each point; the other way
                // round, the first change would stop all further writing.
                changed = NShapePoint::SetPolarForOutline(mLoose[i], index, numbers[stored]) || changed;
            }
            if (changed) {
                mChanged = true;
            }
            if (stored != numbers.size()) {
                throw NUtils::NWException(this, "ERR_SHAPE_POINT_OUT_OF_RANGE");
            }
            return;
        }
    }
    if (first >= 0) {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        // The end is cut to the list, so the size of points afterwards tells how many numbers
        // found a place.
        const size_t end = std::min(static_cast<size_t>(first) + numbers.size(), mPoints.size());
        for (size_t i = static_cast<size_t>(first); i < end; ++i) {
            points.push_back(mPoints[i].get());
        }
    }
    // The setters run outside the list's lock, as they may notify.
    bool changed = false;
    for (size_t i = 0; i < points.size(); ++i) {
        NShapePoint& point = *points[i];
        // The cast brings both branches to the same reference type; without it the conditional
        // could not yield a reference to either parameter.
        NDoubleParam& value = angles ? static_cast<NDoubleParam&>(point.A) : point.R;
        changed = point.SetPolarForOutline(value, numbers[i]) || changed;
    }
    if (changed) {
        mChanged = true;
    }
    if (points.size() != numbers.size()) {
        throw NUtils::NWException(this, "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
}

// Clears just the valid flag of each radius that refused turns down, judged by the getter's value;
// the stored number stays. The predicate runs with the lock held, so it must not wait for another
// thread that needs these points.
void NShape::InvalidateRadii(const std::function<bool(double)>& refused)
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    // One of the two lists is empty at any time, so both loops can run without asking for
    // mIsLoose.
    for (NShapePoint::NValues& values : mLoose) {
        if (refused(values.Get(NShapePoint::NValues::R_VALUE))) {
            values.valid[NShapePoint::NValues::R_VALUE] = false;
        }
    }
    for (const auto& point : mPoints) {
        // Holding the state of the radius keeps the value that is judged and the flag that is
        // cleared together.
        const auto radiusHold = point->R.LockState();
        if (refused(point->R.GetValue())) {
            point->R.mValid = false;
        }
    }
}

void NShape::ValidatePoints(uint32_t mask) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    for (const NShapePoint::NValues& values : mLoose) {
        NShapePoint::Validate(values, mask);
    }
    for (const auto& point : mPoints) {
        point->GetChecks().Validate(mask);
    }
}

// Point i gets i * 360 / count degrees, so four points land on 0, 90, 180 and 270. The radii are
// not touched.
void NShape::SpaceAnglesEvenly()
{
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        // The count is taken under the same lock that SetLooseEach takes again, so it fits the
        // list being written.
        const size_t count = mLoose.size();
        const auto spaced = [count](size_t i, const NShapePoint::NValues&) {
            return NAngle::FromDegrees(static_cast<double>(i) * 360.0 / static_cast<double>(count)).GetRadians();
        };
        if (SetLooseEach(NShapePoint::NValues::A_VALUE, count, spaced)) {
            return;
        }
    }
    // The setters notify: outside the list's lock.
    const int count = GetNumPoints();
    for (int i = 0; i < count; ++i) {
        (*this)[i].A.SetDegrees(i * 360.0 / count);
    }
}

// The ring keeps its order and just starts elsewhere: index 2 of five points gives 2, 3, 4, 0, 1.
// Each point keeps its angle.
void NShape::RotateStartTo(int index)
{
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        Unfold();
        CheckIndex(index);
        std::rotate(mPoints.begin(), mPoints.begin() + index, mPoints.end());
    }
    mChanged = true;
}

// Reads the ring at a fractional index by linear interpolation of X, Y and Z. With four points,
// 3.25 lies a quarter of the way from point 3 back to point 0, and -0.5 is taken as 3.5.
NShapePoint NShape::GetPoint(double index, bool /*unused*/) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    Unfold();
    const int n = GetNumPoints();
    // Infinities and NaN must stop here: Wrap hands them back unchanged, and converting them to
    // int is undefined.
    if (n < 2 || !std::isfinite(index)) {
        throw NUtils::NWException(this, "ERR_SHAPE_POINT_OUT_OF_RANGE");
    }
    index = Wrap(index, n);
    const int lo = static_cast<int>(std::floor(index));
    const int hi = static_cast<int>(std::ceil(index));
    NShapePoint result("", nullptr);
    // A whole index copies the point by assignment instead of composing it from three coordinates.
    if (lo == hi) {
        result = *mPoints[lo];
        return result;
    }
    const NShapePoint& from = *mPoints[lo];
    // Between the last point and the first, hi equals n, which is no valid index and stands for
    // point 0.
    const NShapePoint& to = *mPoints[hi == n ? 0 : hi];
    const double f = index - lo;
    result.X.SetValue(from.X.GetValue() + f * (to.X.GetValue() - from.X.GetValue()));
    result.Y.SetValue(from.Y.GetValue() + f * (to.Y.GetValue() - from.Y.GetValue()));
    result.Z.SetValue(from.Z.GetValue() + f * (to.Z.GetValue() - from.Z.GetValue()));
    return result;
}

// Passes both readings of each angle to next and stores what it returns: stored is the raw number,
// effective is what the getter gives. Rotation works on the first, mirroring on the second.
void NShape::SetAngles(const std::function<double(double stored, double effective)>& next)
{
    const auto angle = [&next](size_t, const NShapePoint::NValues& values) {
        return next(values.number[NShapePoint::NValues::A_VALUE], values.Get(NShapePoint::NValues::A_VALUE));
    };
    // SIZE_MAX means the whole list, as SetLooseEach stops at its end.
    if (SetLooseEach(NShapePoint::NValues::A_VALUE, SIZE_MAX, angle)) {
        return;
    }
    // The setters notify: outside the list's lock.
    for (auto& point : mPoints) {
        double stored = 0.0;
        double effective = 0.0;
        {
            // One hold covers both reads, so they belong to the same state; it is released before
            // the setter runs.
            const auto angleHold = point->A.LockState();
            stored = point->A.mValue;
            effective = point->A.GetValue();
        }
        point->A.SetValue(next(stored, effective));
    }
}

// Returns false without doing anything when the points are built, which tells the caller to go
// through their setters instead. True means the plain form was handled, even if no number changed.
// next is called under the lock and sees the values of its point before the write.
bool NShape::SetLooseEach(int index, size_t count,
                          const std::function<double(size_t, const NShapePoint::NValues&)>& next)
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (!mIsLoose) {
        return false;
    }
    bool told = false;
    for (size_t i = 0; i < count && i < mLoose.size(); ++i) {
        told = NShapePoint::SetPolarAndFollow(mLoose[i], index, next(i, mLoose[i])) || told;
    }
    if (told) {
        mChanged = true;
    }
    return true;
}

// Reads an angle in either form without building points. The index is not checked, so the caller
// must keep it in range and hold the lock across the check and the call.
double NShape::AngleAt(int i, bool stored) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (mIsLoose) {
        return stored ? mLoose[i].number[NShapePoint::NValues::A_VALUE] : mLoose[i].Get(NShapePoint::NValues::A_VALUE);
    }
    const NAngleParam& angle = mPoints[i]->A;
    const auto angleHold = angle.LockState();
    return stored ? angle.mValue : angle.GetValue();
}

// The angle is subtracted and not wrapped: turning by 90 degrees takes a point from 30 to -60.
// NormalizePoints brings such values back into range, here to 300.
void NShape::RotatePoints(const NAngle& angle, double /*unused1*/, double /*unused2*/)
{
    const double radians = angle.GetRadians();
    SetAngles([radians](double stored, double) { return stored - radians; });
}

// Call it after a change of the list and without holding mPointsLock, since setting NumPoints may
// notify. With renumber, names and group order are made to follow the list again.
void NShape::UpdateNumPoints(bool renumber)
{
    NumPoints.SetValue(GetNumPoints());
    mChanged = true;
    if (!renumber) {
        return;
    }
    // Renaming writes the names that a copy on another thread reads. Plain numbers
    // have no names yet: they are given by place when the points are built.
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (mIsLoose) {
        return;
    }
    std::vector<const NSetupGroup*> pointGroups;
    pointGroups.reserve(mPoints.size());
    for (const auto& point : mPoints) {
        pointGroups.push_back(&point->GetGroup());
    }
    auto& groups = mGroup.mGroups;
    // The point groups are taken out and appended again one by one, so they end up in list order
    // behind the other sub-groups, which keep theirs.
    RemoveGroups(groups, std::move(pointGroups));
    for (int i = 0; i < GetNumPoints(); ++i) {
        mPoints[i]->GetGroup().Rename(PointName(i));
        groups.push_back(&mPoints[i]->GetGroup());
    }
}

void NShape::ClearPoints()
{
    // The points leave the list first and are deleted outside the lock, as their
    // deletion may notify. The list keeps its reserved room: a tray is cleared for
    // every job, and most of its outlines then hold no built points at all.
    std::vector<std::unique_ptr<NShapePoint>> removed;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        removed.reserve(mPoints.size());
        // Moving the elements instead of swapping the vectors leaves mPoints its capacity.
        std::move(mPoints.begin(), mPoints.end(), std::back_inserter(removed));
        mPoints.clear();
        mLoose.clear();
        mIsLoose = false;
        std::vector<const NSetupGroup*> pointGroups;
        pointGroups.reserve(removed.size());
        for (const auto& point : removed) {
            // A point that has meanwhile gone to another parent is not searched for in this group.
            if (point->GetParent() == &mGroup) {
                pointGroups.push_back(&point->GetGroup());
            }
        }
        RemoveGroups(mGroup.mGroups, std::move(pointGroups));
    }
    std::vector<std::unique_ptr<NShapePoint>> spare;
    while (!removed.empty()) {
        std::unique_ptr<NShapePoint> point = std::move(removed.back());
        removed.pop_back();
        // From here on the point can no longer report to this outline, whether it is kept as a
        // spare or deleted.
        point->RemoveObserver(this);
        if (point->GetParent() == &mGroup) {
            // The group has already dropped the point in the single pass above, so the point must
            // lose its link to the parent as well.
            point->SetParent(nullptr);
        }
        // A point that is not kept is deleted at the end of its pass, so deletion goes from the
        // last point to the first.
        if (point->IsRenewable() && spare.size() < static_cast<size_t>(RESERVED_POINTS)) {
            spare.push_back(std::move(point));
        }
    }
    {
        const std::lock_guard<std::mutex> hold(mSpareLock);
        for (auto& point : spare) {
            // Another call may have filled the pool in the meantime. Points that no longer fit
            // stay in spare and are deleted when the method ends, after the pool's lock is
            // released.
            if (mSparePoints.size() >= static_cast<size_t>(RESERVED_POINTS)) {
                break;
            }
            mSparePoints.push_back(std::move(point));
        }
    }
    NumPoints.SetValue(0);
    mChanged = true;
}

// The sizes are zeroed here because Recalculate would not do it: on an empty outline it just takes
// back mChanged and returns, leaving the old sizes in place.
void NShape::Clear()
{
    ClearPoints();
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        mMaxX = mMinX = mMaxY = mMinY = 0.0;
        mPerimeter = mPerimeter3D = 0.0;
        mBoxWidth = mBoxHeight = 0.0;
    }
    for (NUIDoubleParam* size : {&ED, &A, &B, &BLower, &BUpper, &C, &CEdit}) {
        size->SetValue(0.0);
    }
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    mCenterX = mCenterY = 0.0;
}

// Turns the number held by NumPoints into that many fresh points in plain form; zero or less
// leaves the outline empty. The count has to be read first, because ClearPoints sets NumPoints to
// 0.
void NShape::AllocateStorage()
{
    const int count = NumPoints.GetValue();
    ClearPoints();
    if (count > 0) {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        mLoose.assign(static_cast<size_t>(count), NShapePoint::FreshValues());
        mIsLoose = true;
    }
    NumPoints.SetValue(GetNumPoints());
    mChanged = true;
}

// Returns at once when nothing has changed, unless forced. As an example, a square with corners at
// plus and minus 10 gives a box of 20 by 20, a perimeter of 80 and an ED of about 28.28, twice the
// distance of a corner from the centre.
void NShape::Recalculate(bool force)
{
    {
        // The sizes come from one consistent list; the size parameters announce them
        // after the lock is given back.
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        if (!mChanged && !force) {
            return;
        }
        const int count = GetNumPoints();
        if (count == 0) {
            mChanged = false;
            return;
        }
        using NValues = NShapePoint::NValues;
        // X, Y, Z and R as their getters give them, and A as stored, of point i.
        const auto get = [this](int i, int index) {
            if (mIsLoose) {
                return index == NValues::A_VALUE ? mLoose[i].number[index] : mLoose[i].Get(index);
            }
            const NShapePoint& point = *mPoints[i];
            switch (index) {
            case NValues::X_VALUE:
                return point.X.GetValue();
            case NValues::Y_VALUE:
                return point.Y.GetValue();
            case NValues::Z_VALUE:
                return point.Z.GetValue();
            case NValues::R_VALUE:
                return point.R.GetValue();
            default: {
                const auto angleHold = point.A.LockState();
                return point.A.mValue;
            }
            }
        };
        // The extremes start at the centre of rotation, so the box always holds (0, 0).
        mMaxX = mMinX = mMaxY = mMinY = 0.0;
        mPerimeter = mPerimeter3D = 0.0;
        mEDValue = 0.0;
        ED.SetValue(mEDValue, false, nullptr, false, true);
        // Each value is read once: the previous point's are carried over, and ED is read
        // back only when it was set.
        double previousX = get(count - 1, NValues::X_VALUE);
        // The previous point starts as the last one, so the first pass measures the segment that
        // closes the ring.
        double previousY = get(count - 1, NValues::Y_VALUE);
        double previousZ = get(count - 1, NValues::Z_VALUE);
        double ed = ED.GetValue();
        for (int i = 0; i < count; ++i) {
            const double x = get(i, NValues::X_VALUE);
            const double y = get(i, NValues::Y_VALUE);
            const double z = get(i, NValues::Z_VALUE);
            mMaxX = std::max(mMaxX, x);
            mMinX = std::min(mMinX, x);
            mMaxY = std::max(mMaxY, y);
            mMinY = std::min(mMinY, y);
            const double dx = x - previousX;
            const double dy = y - previousY;
            const double dz = z - previousZ;
            mPerimeter += std::hypot(dx, dy);
            mPerimeter3D += std::sqrt(dx * dx + dy * dy + dz * dz);
            const double diameter = 2.0 * get(i, NValues::R_VALUE);
            // The strict comparison lets the first of several equally distant points determine
            // mEDAngle. An invalid radius, read as -1, gives -2 and cannot win against the
            // starting 0.
            if (diameter > ed) {
                mEDValue = diameter;
                ED.SetValue(mEDValue, false, nullptr, false, true);
                ed = ED.GetValue();
                mEDAngle = NAngle(get(i, NValues::A_VALUE));
            }
            previousX = x;
            previousY = y;
            previousZ = z;
        }
        // Because the extremes start at 0, points with X from 5 to 25 give a width of 25 and not
        // 20, and a centre at 12.5.
        mBoxWidth = mMaxX - mMinX;
        mBoxHeight = mMaxY - mMinY;
        mCenterX = (mMaxX + mMinX) / 2.0;
        mCenterY = (mMaxY + mMinY) / 2.0;
        // The mark is taken back under the same lock as the reading, so an edit that waits for the
        // lock sets it again afterwards and is not lost.
        mChanged = false;
    }
    AnnounceSizes();
}

// Copies the results under the lock and sets the parameters after it, since observers may call
// back into the outline. An empty outline announces nothing. With Y from -12 to 18, BLower is -12,
// BUpper 18 and B 30.
void NShape::AnnounceSizes()
{
    double ed = 0.0;
    double width = 0.0;
    double height = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    double perimeter = 0.0;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        if (GetNumPoints() == 0) {
            return;
        }
        ed = mEDValue;
        width = mBoxWidth;
        height = mBoxHeight;
        lower = mMinY;
        upper = mMaxY;
        perimeter = mPerimeter;
    }
    // ED again as the last recalculation left it, should anyone have set it since.
    ED.SetValue(ed, false, nullptr, false, true);
    ED.AnnounceChange();
    A.SetValue(width);
    B.SetValue(height);
    BLower.SetValue(lower);
    BUpper.SetValue(upper);
    C.SetValue(perimeter);
    CEdit.SetValue(perimeter);
}

// Takes the points over from the source shape and brings the sizes up to date; without a source it
// does nothing.
void NShape::UpdateFromFrame()
{
    if (mSourceShape == nullptr) {
        return;
    }
    // A copy that stores nothing leaves the sizes as the last recalculation found them:
    // they are announced again without walking the points once more.
    if (CopyPoints(*mSourceShape) || mChanged) {
        // Needed although CopyPoints sets the mark itself in some cases: it can store numbers
        // without raising it, and Recalculate(false) would then return early.
        mChanged = true;
        Recalculate(false);
    } else {
        AnnounceSizes();
    }
    mDerivedCurrent = false;
}

// Takes over points, not the sizes; those follow with the next Recalculate.
NShape& NShape::operator=(const NShape& other)
{
    CopyPoints(other);
    return *this;
}

// Returns whether anything was stored. With equal counts R and A are written into the existing
// points, so references to them stay good; with different counts the list is cleared and rebuilt
// as plain numbers. Copying an outline onto itself does nothing.
bool NShape::CopyPoints(const NShape& other)
{
    if (this == &other) {
        return false;
    }
    using NValues = NShapePoint::NValues;
    const std::vector<NValues> source = other.PointValues();
    if (static_cast<size_t>(GetNumPoints()) != source.size()) {
        ClearPoints();
        mSide = other.mSide;
        // Point by point, not through the interpolating GetPoint: a one-point outline
        // copies like any other instead of leaving this outline empty. The copy is
        // kept as plain numbers, as the points a copy builds are seldom reached.
        std::vector<NValues> copied(source.size(), NShapePoint::FreshValues());
        for (size_t i = 0; i < source.size(); ++i) {
            NShapePoint::AssignFresh(copied[i], source[i]);
        }
        if (!copied.empty()) {
            const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
            mLoose.swap(copied);
            mIsLoose = true;
        }
        UpdateNumPoints(false);
        return true;
    }
    bool stored = false;
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        if (mIsLoose) {
            bool told = false;
            for (size_t i = 0; i < mLoose.size(); ++i) {
                bool toldNow = false;
                // stored and told are kept apart: stored reports any number written and becomes
                // the return value, while told decides whether the sizes count as stale.
                stored = NShapePoint::SetPolarIfOther(mLoose[i], NValues::R_VALUE, source[i].Get(NValues::R_VALUE),
                                                      &toldNow) ||
                         stored;
                told = told || toldNow;
                stored = NShapePoint::SetPolarIfOther(mLoose[i], NValues::A_VALUE, source[i].number[NValues::A_VALUE],
                                                      &toldNow) ||
                         stored;
                told = told || toldNow;
            }
            if (told) {
                mChanged = true;
            }
            return stored;
        }
    }
    for (size_t i = 0; i < mPoints.size(); ++i) {
        // Radii are compared as the source's getter gives them, angles as the raw stored number.
        // These setters run without the list's lock, as they may notify.
        stored = NShapePoint::SetPointValueIfOther(mPoints[i]->R, source[i].Get(NValues::R_VALUE)) || stored;
        stored = NShapePoint::SetPointValueIfOther(mPoints[i]->A, source[i].number[NValues::A_VALUE]) || stored;
    }
    return stored;
}

// Mirrors the outline by turning the axis to 0, negating the angles and turning back. With an axis
// of 90 degrees, a point at 30 goes to 120, then 240, then 150. The steps must stay in this order.
void NShape::FlipPoints(const NAngle& axis)
{
    RotatePoints(NAngle(-axis.GetRadians()));
    SetAngles([](double, double effective) { return TWO_PI - effective; });
    {
        const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
        // Mirroring reverses the direction in which the angles run, so the list is reversed to
        // match. The reversal of the empty list has no effect.
        std::reverse(mPoints.begin(), mPoints.end());
        std::reverse(mLoose.begin(), mLoose.end());
    }
    RotatePoints(axis);
    NormalizePoints();
    // The order has changed, so the names are given anew by place.
    UpdateNumPoints(true);
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (GetNumPoints() > 0) {
        const double radius = mIsLoose ? mLoose.front().Get(NShapePoint::NValues::R_VALUE) : mPoints.front()->R.GetValue();
        std::cout << "First Point has value of " << radius << " , " << NAngle(AngleAt(0, false)).GetDegrees()
                  << std::endl;
    }
}

// Wraps the angles into one turn, makes them increase along the list and puts the smallest first.
// It changes the order but not the names, so FlipPoints renumbers afterwards.
void NShape::NormalizePoints()
{
    SetAngles([](double stored, double) { return Wrap(stored, TWO_PI); });
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    const int n = GetNumPoints();
    if (n == 0) {
        return;
    }
    int increasing = 0;
    double previous = AngleAt(n - 1, false);
    for (int i = 0; i < n; ++i) {
        const double angle = AngleAt(i, false);
        // Each step is taken the short way round, so going from 350 to 10 degrees gives -340 and
        // then +20, which counts as increasing.
        double step = angle - previous;
        if (step > PI) {
            step -= TWO_PI;
        } else if (step < -PI) {
            step += TWO_PI;
        }
        if (step >= 0.0) {
            ++increasing;
        }
        previous = angle;
    }
    // The majority decides: a few backward steps in an otherwise increasing outline do not turn it
    // round.
    if (increasing < n / 2) {
        std::reverse(mPoints.begin(), mPoints.end());
        std::reverse(mLoose.begin(), mLoose.end());
    }
    // Searched after the possible reversal, since that moves the indices. Among equal angles the
    // first is taken.
    int smallest = 0;
    for (int i = 1; i < n; ++i) {
        if (AngleAt(i, true) < AngleAt(smallest, true)) {
            smallest = i;
        }
    }
    if (smallest != 0 && mIsLoose) {
        std::rotate(mLoose.begin(), mLoose.begin() + smallest, mLoose.end());
    } else if (smallest != 0) {
        std::rotate(mPoints.begin(), mPoints.begin() + smallest, mPoints.end());
    }
}

// Sorts by angle on copied values and writes R and A back into the points, which keep their own
// places and names. It does nothing if the list is empty or the first point already lies exactly
// at 0.
void NShape::NormalizePointsSoAngle0First()
{
    Unfold();
    if (mPoints.empty() || mPoints.front()->A.GetValue() == 0.0) {
        return;
    }
    std::vector<std::pair<double, double>> pairs; // (R, angle in degrees)
    pairs.reserve(mPoints.size());
    for (const auto& point : mPoints) {
        pairs.emplace_back(point->R.GetValue(), Wrap(point->A.GetValue() * 360.0 / TWO_PI, 360.0));
    }
    // A stable bubble sort: equal angles keep their order.
    for (size_t pass = 0; pass < pairs.size(); ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < pairs.size(); ++i) {
            if (pairs[i].second > pairs[i + 1].second) {
                std::swap(pairs[i], pairs[i + 1]);
                swapped = true;
            }
        }
        // A pass without a swap means the pairs are in order, so a nearly sorted outline needs few
        // passes.
        if (!swapped) {
            break;
        }
    }
    // An angle that rounds to 360.00 degrees counts as 0 and moves to the front: 359.996 gives
    // 36000 and is moved, 359.99 gives 35999 and stays. Just the last pair is looked at.
    if (static_cast<long long>(pairs.back().second * 100.0 + 0.5) == 36000) {
        std::pair<double, double> full = pairs.back();
        full.second = 0.0;
        pairs.pop_back();
        pairs.insert(pairs.begin(), full);
    }
    for (size_t i = 0; i < mPoints.size(); ++i) {
        mPoints[i]->R.SetValue(pairs[i].first);
        mPoints[i]->A.SetValue(pairs[i].second * TWO_PI / 360.0);
    }
    std::cout << "end normalize" << std::endl;
}

// Gives the raw numbers rather than the getters' values, so that RestoreRadii can put back even a
// radius that currently reads as invalid.
std::vector<double> NShape::StoredRadii() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    std::vector<double> radii;
    if (mIsLoose) {
        radii.reserve(mLoose.size());
        for (const NShapePoint::NValues& values : mLoose) {
            radii.push_back(values.number[NShapePoint::NValues::R_VALUE]);
        }
        return radii;
    }
    radii.reserve(mPoints.size());
    for (const auto& point : mPoints) {
        radii.push_back(point->R.GetStoredValue());
    }
    return radii;
}

// Puts back what StoredRadii returned, by index. Points beyond the end of radii are left alone,
// and so are radii beyond the last point.
void NShape::RestoreRadii(const std::vector<double>& radii)
{
    const auto stored = [&radii](size_t i, const NShapePoint::NValues&) { return radii[i]; };
    if (!SetLooseEach(NShapePoint::NValues::R_VALUE, radii.size(), stored)) {
        for (size_t i = 0; i < mPoints.size() && i < radii.size(); ++i) {
            mPoints[i]->R.SetValue(radii[i]);
        }
    }
    mChanged = true;
    Recalculate(false);
}

// Multiplies the radii and leaves the angles, so the outline grows about its centre of rotation.
// Callers set mChanged themselves afterwards, as the loop over built points does not do it here.
void NShape::ScaleRadii(double ratio)
{
    const auto scaled = [ratio](size_t, const NShapePoint::NValues& values) {
        return values.Get(NShapePoint::NValues::R_VALUE) * ratio;
    };
    if (SetLooseEach(NShapePoint::NValues::R_VALUE, SIZE_MAX, scaled)) {
        return;
    }
    for (auto& point : mPoints) {
        NShapePoint::SetPointValue(point->R, point->R.GetValue() * ratio);
    }
}

// Reads size in two ways. Up to SIZE_AS_CHANGE_LIMIT it is a change of the longer box side,
// otherwise, or with SIZING_CIRCUMFERENCE, it goes to FindResizeRatio. With a source shape each
// call starts from the source's points, so repeated calls do not add up. Returns false if the size
// is not finite or cannot be reached.
bool NShape::Resize(double size, NSizingMethodType method)
{
    if (!std::isfinite(size)) {
        return false;
    }
    // A copy from a source of the same count leaves every stored radius as its getter
    // gives it, so that scaling it by exactly 1 then changes nothing.
    const bool copiesValues = mSourceShape != nullptr && mSourceShape->GetNumPoints() == GetNumPoints();
    UpdateFromFrame();
    Recalculate(false);
    double base = 0.0;
    // The longer side is the base. Without any extent it stays 0, and the outline then keeps its
    // radii with a ratio of 1.
    if (mBoxWidth > 0.0 && mBoxWidth >= mBoxHeight) {
        base = mBoxWidth;
    } else if (mBoxHeight > 0.0 && mBoxHeight > mBoxWidth) {
        base = mBoxHeight;
    }
    double ratio = 1.0;
    bool reached = true;
    bool fitted = false;
    if (base > 0.0) {
        if (size > SIZE_AS_CHANGE_LIMIT || method == SIZING_CIRCUMFERENCE) {
            // The fit scales the radii itself, so ratio remains 1 for the ScaleRadii call below.
            reached = FindResizeRatio(size);
            fitted = true;
        } else {
            // A base of 50 and a size of 2 give 52 / 50, a ratio of 1.04.
            ratio = (size + base) / base;
        }
    }
    if (copiesValues && !fitted && ratio == 1.0 && !mChanged) {
        // Nothing to scale: the sizes just computed are announced as a recalculation
        // would announce them again.
        mLastResizeRatio = ratio;
        AnnounceSizes();
        return reached;
    }
    if (reached) {
        ScaleRadii(ratio);
    }
    mChanged = true;
    mLastResizeRatio = ratio;
    Recalculate(false);
    return reached;
}

// Scales the radii pass by pass until the circumference is within FIT_TOLERANCE of the target. On
// success they stay scaled; once the passes have begun, giving up puts the old ones back.
bool NShape::FindResizeRatio(double size)
{
    if (!std::isfinite(size)) {
        return false;
    }
    Recalculate(false);
    // A size below the limit is added to the current circumference; from the limit on it is the
    // target itself.
    const double target = size < SIZE_AS_CHANGE_LIMIT ? size + mPerimeter : size;
    const std::vector<double> before = StoredRadii();
    // Radii that were invalid beforehand must not end the fit; just an increase does.
    const int invalidBefore = CountInvalidRadii();
    for (int pass = 0; pass < MAX_FIT_PASSES; ++pass) {
        Recalculate(false);
        if (std::fabs(target - mPerimeter) <= FIT_TOLERANCE) {
            return true;
        }
        // An outline without extent (all points in one place) has no circumference to
        // scale, whatever the ratio.
        if (mBoxWidth == 0.0 || GetNumPoints() == 0 || target > MAX_FIT_CIRCUMFERENCE || !(mPerimeter > 0.0)) {
            break;
        }
        // Treats the outline as a circle, whose width grows by the change in circumference divided
        // by pi. For a circle of width 50, an increase of 6.283 gives 52 / 50, or 1.04, and fits
        // at once; other outlines approach the target over several passes.
        const double ratio = ((target - mPerimeter) / PI + mBoxWidth) / mBoxWidth;
        // A target far below the present circumference can make the ratio zero or negative, which
        // would collapse the outline or turn its radii negative.
        if (!std::isfinite(ratio) || ratio <= 0.0) {
            break;
        }
        ScaleRadii(ratio);
        mChanged = true;
        // A radius pushed beyond its limits reads back as -1: the outline no longer has
        // the shape that was to be scaled.
        if (CountInvalidRadii() > invalidBefore) {
            break;
        }
    }
    // Also recalculates, so the sizes again match the unscaled points.
    RestoreRadii(before);
    return false;
}

int NShape::CountInvalidRadii() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    if (mIsLoose) {
        return static_cast<int>(std::count_if(mLoose.begin(), mLoose.end(), [](const NShapePoint::NValues& values) {
            return !values.valid[NShapePoint::NValues::R_VALUE];
        }));
    }
    return static_cast<int>(std::count_if(mPoints.begin(), mPoints.end(),
                                          [](const std::unique_ptr<NShapePoint>& point) { return !point->R.IsValid(); }));
}

// Finds where the outline crosses height y on one half. For mSide 'R', side 1 is the half with x
// at or above 0 and side 2 the other; for 'L' they are exchanged. The first matching segment in
// list order decides. The result is 0 for an empty outline, other side values, or no crossing.
double NShape::GetXAtY(double y, unsigned int side) const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    Unfold();
    if (mPoints.empty()) {
        return 0.0;
    }
    const bool rightOfCentre = (side == 1 && mSide == 'R') || (side == 2 && mSide == 'L');
    const bool leftOfCentre = (side == 2 && mSide == 'R') || (side == 1 && mSide == 'L');
    if (!rightOfCentre && !leftOfCentre) {
        return 0.0;
    }
    // Starting from the last point includes the segment that closes the ring.
    const NShapePoint* p = mPoints.back().get();
    for (const auto& point : mPoints) {
        const NShapePoint* q = point.get();
        const double px = p->X.GetValue();
        const double py = p->Y.GetValue();
        const double qx = q->X.GetValue();
        const double qy = q->Y.GetValue();
        const bool onSide = rightOfCentre ? (px >= 0.0 || qx >= 0.0) : (px <= 0.0 || qx <= 0.0);
        const double h = std::fabs(qy - py);
        // y lies between the two ends exactly when it is no farther from either than they are from
        // each other. For ends at 2 and 6, y = 5 is 3 and 1 away and passes, while y = 7 is 5 away
        // from the lower end and fails.
        if (onSide && std::fabs(y - qy) <= h && std::fabs(y - py) <= h) {
            // A flat segment lying exactly at y has no single crossing: its start will do.
            if (h == 0.0) {
                return px;
            }
            // For that y = 5 the factor is 3 / 4, so the result lies three quarters of the way
            // from px to qx.
            return px + (std::fabs(y - py) / h) * (qx - px);
        }
        p = q;
    }
    return 0.0;
}

// The first point must read exactly 0, and the smallest and largest step may differ by at most
// 1e-5 radians. An empty outline counts as even.
bool NShape::IsEvenlySpaced() const
{
    const std::lock_guard<std::recursive_mutex> hold(mPointsLock);
    Unfold();
    if (mPoints.empty()) {
        return true;
    }
    if (mPoints.front()->A.GetValue() != 0.0) {
        return false;
    }
    double smallest = FLT_MAX;
    double largest = 0.0;
    // The comparison begins with the step from the last point to the first; Wrap turns its
    // negative difference positive, for instance 0 - 270 into 90 degrees.
    const NShapePoint* previous = mPoints.back().get();
    for (const auto& point : mPoints) {
        double step = Wrap(point->A.GetStoredValue() - previous->A.GetStoredValue(), TWO_PI);
        if (step > PI) {
            step -= PI;
        }
        smallest = std::min(smallest, step);
        largest = std::max(largest, step);
        if (largest - smallest > 1e-5) {
            return false;
        }
        previous = point.get();
    }
    return true;
}

// Intersects the two infinite lines by determinants and then checks that the point lies on both
// segments. For (0,0)-(4,4) and (0,4)-(4,0), den is -32, m is 0 and o is -16, which gives (2,2).
bool NShape::LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                            double* x, double* y)
{
    const double den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    // Parallel or coincident lines have no single crossing. The outputs are not written in this
    // case, so callers must go by the return value.
    if (den == 0.0) {
        return false;
    }
    const double m = x1 * y2 - x2 * y1;
    const double o = x3 * y4 - y3 * x4;
    const double px = ((x3 - x4) * m - (x1 - x2) * o) / den;
    const double py = ((y3 - y4) * m - (y1 - y2) * o) / den;
    *x = px;
    *y = py;
    // A denominator close to zero can overflow the division, which is treated like no crossing.
    if (!std::isfinite(px) || !std::isfinite(py)) {
        *x = 0.0;
        *y = 0.0;
        return false;
    }
    // t and u are the squared distances from a to the point and from a to b. The point must not
    // lie beyond b or behind a, and dot * dot equals u * t only when all three are in line. For
    // (2,2) on (0,0)-(4,4), t is 8, u 32 and dot 16, so both products are 256. Segment ends count
    // as hits.
    const auto onSegment = [px, py](double ax, double ay, double bx, double by) {
        const double t = (px - ax) * (px - ax) + (py - ay) * (py - ay);
        const double u = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        const double dot = (bx - ax) * (px - ax) + (by - ay) * (py - ay);
        return !(t - u > INTERSECT_TOLERANCE || dot < 0.0 || std::fabs(dot * dot - u * t) > INTERSECT_TOLERANCE);
    };
    if (!onSegment(x1, y1, x2, y2) || !onSegment(x3, y3, x4, y4)) {
        *x = 0.0;
        *y = 0.0;
        return false;
    }
    return true;
}

} // namespace NJob
