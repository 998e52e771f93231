#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NAngleParam.h"
#include "params/NDoubleParam.h"
#include "utils/NObservable.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <array>
#include <cstdint>
#include <string>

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

    // True while nothing but the point itself observes its values and nothing observes
    // the point, no value has a twin and the point is in no group: such a point can be
    // renewed instead of built again.
    bool IsRenewable() const;
    // Back to the state of a point just built with this name and parent. Only for a
    // renewable point.
    void Renew(const std::string& name, NSetupGroup* parent);

    // SetValue of one of a point's values; the twin is asked after only when the value
    // has one, as a point's values are set thousands of times per outline.
    static void SetPointValue(NDoubleParam& value, double number, bool notify = true)
    {
        value.SetValue(number, false, nullptr, notify, value.mLink != nullptr);
    }
    // SetPointValue, unless storing the number would leave the value exactly as it is
    // (same number, already valid or invalid as its limits say, no twin to tell): then
    // nothing is touched and false is returned. True when the value was stored.
    static bool SetPointValueIfOther(NDoubleParam& value, double number);

    // SetValue of R or A (the value, one of this point's), except that the point's
    // outline is not told: true when it would have been, so that the caller can mark it
    // changed once for many points. A value or point that anyone else observes, or a
    // value with a twin, is set through SetValue, which tells everyone (false then).
    bool SetPolarForOutline(NDoubleParam& value, double number);

    // R := hypot(x, y), then A := atan2(y, x); X and Y follow.
    void SetXY(double x, double y);

    // R's stored value and valid state, A through its setter, then X, Y and Z quietly.
    NShapePoint& operator=(const NShapePoint& other);

    // The five values as stored, in the order R, A, X, Y, Z: each number, its valid
    // state and whether its change is still unannounced. An outline keeps its points so
    // until someone needs them as settings. The functions on them below leave exactly
    // what the point's own setters leave in a point that only its outline observes.
    struct NValues {
        enum Index : int { R_VALUE, A_VALUE, X_VALUE, Y_VALUE, Z_VALUE, COUNT };
        double number[COUNT];
        bool valid[COUNT];
        bool changed[COUNT];
        // What the value's getter gives: the default while it is not valid.
        double Get(int index) const;
    };
    // The values of a point just built or renewed.
    static NValues FreshValues();
    // Each value read under its own lock.
    NValues GetValues() const;
    // For a point just built or renewed, which only its outline observes: numbers, valid
    // states and pending changes as given, nobody told.
    void LoadValues(const NValues& values);
    // SetPolarForOutline of R or A: true when the outline is to be marked changed.
    static bool SetPolarForOutline(NValues& values, int index, double number);
    // SetValue of R or A with its notification, the point placing X and Y: true when
    // the outline would have been told.
    static bool SetPolarAndFollow(NValues& values, int index, double number);
    // SetPointValueIfOther of R or A: true when stored; told as SetPolarAndFollow.
    static bool SetPolarIfOther(NValues& values, int index, double number, bool* told);
    // The values of a copy, into values just made by FreshValues: R's stored number and
    // valid state, A, X, Y and Z as their getters give them, each with the change its
    // quiet setter leaves pending, X and Y placed after a new angle as the point would.
    static void AssignFresh(NValues& values, const NValues& from);
    // What GetChecks().Validate(mask) throws for a point of these values.
    static void Validate(const NValues& values, uint32_t mask);

    NJobGroup& GetGroup() { return mGroup; }
    const NJobGroup& GetGroup() const { return mGroup; }
    NSetupGroup* GetParent() const { return mParent; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

    // The shape moves its points between groups when it renumbers them.
    void SetParent(NSetupGroup* parent) { mParent = parent; }

private:
    // Each value with its first state and the key of its check, in the order the
    // values are registered.
    struct ValueSpec {
        double defaultValue;
        double min;
        double max;
        const char* name;
        const char* key;
    };
    static const ValueSpec VALUES[5];
    static bool InLimits(int index, double number)
    {
        return VALUES[index].min <= number && number <= VALUES[index].max;
    }
    // SetPointValue(value, number, false) on plain values.
    static void StoreQuietly(NValues& values, int index, double number);
    static void FollowPolar(NValues& values);
    // X and Y from the stored R and A, valid or not: a radius out of its limits still
    // places them.
    void FollowPolar();
    // R's stored value and valid state, taken together: another thread may be setting it.
    static void StoreRadiusOf(const NShapePoint& from, NShapePoint& to);
    // R, A, X, Y and Z, in the order of VALUES.
    std::array<NDoubleParam*, 5> Values() { return {&R, &A, &X, &Y, &Z}; }
    std::array<const NDoubleParam*, 5> Values() const { return {&R, &A, &X, &Y, &Z}; }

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
