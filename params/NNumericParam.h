#pragma once

#include "params/NParam.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

// What the integer, double and angle parameters share: value, limits and default, the
// setter with its change test, Init, links and the binary value part. A value outside
// the limits is stored and flagged invalid, never refused; the getter then gives the
// default.
template <typename T>
class NNumericParam : public NParam {
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, double>, "int32_t or double");

public:
    T GetValue() const
    {
        const auto hold = LockState();
        return mValid ? mValue : mDefault;
    }
    // The number as stored, valid or not: what follows a point's polar pair, or what a
    // rule judges against new limits.
    T GetStoredValue() const
    {
        const auto hold = LockState();
        return mValue;
    }
    T GetMinValue() const
    {
        const auto hold = LockState();
        return mMin;
    }
    T GetMaxValue() const
    {
        const auto hold = LockState();
        return mMax;
    }
    T GetDefaultValue() const
    {
        const auto hold = LockState();
        return mDefault;
    }

    bool IsValid() const override
    {
        const auto hold = LockState();
        return mValid;
    }

    void UpdateFromLink() override
    {
        const auto* twin = dynamic_cast<const NNumericParam*>(EnabledLink());
        if (twin == nullptr) {
            return;
        }
        T value;
        T defaultValue;
        {
            const auto hold = twin->LockState();
            value = twin->mValue;
            defaultValue = twin->mDefault;
        }
        Store(value, nullptr, true, false);
        const auto hold = LockState();
        mDefault = defaultValue;
    }

    void AutoEnableLink() override
    {
        const auto* twin = dynamic_cast<const NNumericParam*>(mLink.load());
        ApplyAutoLink(twin != nullptr && twin->GetValue() == GetValue());
    }

    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override
    {
        Header header;
        T numbers[4];
        {
            const auto hold = LockState();
            header = SnapshotHeader();
            numbers[0] = mMin;
            numbers[1] = mMax;
            numbers[2] = mValue;
            numbers[3] = mDefault;
        }
        WriteHeader(*stream, header);
        for (const T number : numbers) {
            WriteNumber(*stream, number);
        }
    }

    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override
    {
        const Header header = ReadHeader(*stream);
        const T min = ReadNumber(*stream);
        const T max = ReadNumber(*stream);
        const T value = ReadNumber(*stream);
        const T defaultValue = ReadNumber(*stream);
        const auto hold = LockState();
        ApplyHeader(header);
        mMin = min;
        mMax = max;
        mValue = value;
        mDefault = defaultValue;
    }

    // Doubles move by more than 1e-6 to count as a change. A step into or out of NaN
    // counts too: otherwise a parameter holding NaN would never announce a new value.
    static bool Differs(T before, T after)
    {
        if constexpr (std::is_same_v<T, double>) {
            if (std::isnan(before) || std::isnan(after)) {
                return std::isnan(before) != std::isnan(after);
            }
            return std::fabs(before - after) > 1e-6;
        } else {
            return before != after;
        }
    }

    T mValue = static_cast<T>(INT32_MIN);
    T mMin = static_cast<T>(INT32_MIN);
    T mMax = static_cast<T>(INT32_MAX);
    T mDefault = static_cast<T>(INT32_MIN);

protected:
    NNumericParam(int type, bool invalidWhenCleared) : NParam(type, invalidWhenCleared) { mValid = false; }

    // Under the lock.
    bool InLimits(T value) const { return mMin <= value && value <= mMax; }

    // The setter: store, revalidate, raise set; on a change remember the hint and tell
    // the observers (with a null hint) unless the holder announces it later.
    void Store(T value, void* hint, bool notify, bool updateLink)
    {
        bool changed = false;
        {
            const auto hold = LockState();
            const T before = mValue;
            mEmpty = false;
            mValue = value;
            mValid = InLimits(value);
            mSet = true;
            changed = Differs(before, value);
            if (changed) {
                mChanged = true;
                mHint = hint;
            }
        }
        if (changed && notify) {
            NotifyObservers(this, nullptr);
        }
        if (updateLink) {
            UpdateLinkedValue();
        }
    }

    // The observers see the value arrive while the old default is still in place.
    void InitNumeric(T defaultValue, T min, T max, std::string name)
    {
        {
            const auto hold = LockState();
            mName = std::move(name);
            mMin = min;
            mMax = max;
            mEmpty = false;
            mSet = true;
            mValid = InLimits(mValue);
        }
        UpdateLinkedValue();
        Store(defaultValue, nullptr, true, true);
        const auto hold = LockState();
        mDefault = defaultValue;
    }

    void CopyValueState(const NNumericParam& other)
    {
        T value;
        T min;
        T max;
        T defaultValue;
        bool empty;
        bool valid;
        {
            const auto hold = other.LockState();
            value = other.mValue;
            min = other.mMin;
            max = other.mMax;
            defaultValue = other.mDefault;
            empty = other.mEmpty;
            valid = other.IsValid();
        }
        const auto hold = LockState();
        mValue = value;
        mMin = min;
        mMax = max;
        mDefault = defaultValue;
        mEmpty = empty;
        mValid = valid;
    }

    // Assignment always announces, even an unchanged value.
    void FinishAssignment()
    {
        SetSetFlag(true);
        AnnounceChange();
        UpdateLinkedValue();
    }

private:
    static void WriteNumber(NUtils::NIoStream& stream, T number)
    {
        if constexpr (std::is_same_v<T, double>) {
            WriteDouble(stream, number);
        } else {
            WriteInt32(stream, number);
        }
    }

    static T ReadNumber(NUtils::NIoStream& stream)
    {
        if constexpr (std::is_same_v<T, double>) {
            return ReadDouble(stream);
        } else {
            return ReadInt32(stream);
        }
    }
};
