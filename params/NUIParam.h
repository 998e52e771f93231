#pragma once

#include "params/NParam.h"

#include <cstdint>
#include <string>

// What a widget needs besides the value: label, visibility, enabled state, display unit,
// decimals, entry options and the user level needed to change the value. Each attribute
// change is announced to the parameter's observers with the NParam part as the source.
class NUIParam {
public:
    NUIParam() = default;
    NUIParam(const NUIParam&) = delete;
    NUIParam& operator=(const NUIParam&) = delete;
    virtual ~NUIParam() = default;

    // The parameter these attributes belong to.
    virtual NParam& GetParamPart() = 0;
    virtual const NParam& GetParamPart() const = 0;
    // The UI part of a parameter (type codes 6 to 12), or null for a plain one.
    static NUIParam* FromParam(NParam* param) { return dynamic_cast<NUIParam*>(param); }
    static const NUIParam* FromParam(const NParam* param) { return dynamic_cast<const NUIParam*>(param); }

    // Each setter does nothing when the value is equal.
    virtual void SetUILabel(std::string text);
    virtual void SetVisible(bool visible);
    virtual void SetEnabled(bool enabled);
    virtual void SetUnit(int unit);
    virtual void SetPrecision(unsigned int precision);
    virtual void SetFormatOptions(unsigned int options);

    std::string GetUILabel() const;
    bool IsVisible() const;
    bool IsEnabled() const;
    int GetUnit() const;
    unsigned int GetPrecision() const;
    unsigned int GetFormatOptions() const;
    // The lowest user level that may change the value; 0 lets everybody. The static text
    // setters do not look at it: the inbound path that calls them enforces it.
    int GetAccessLevel() const;
    std::string GetDisplayUnit() const;

    // Entry points of the HMI binding, one per value-address suffix.
    static void StaticSetUILabel(NUIParam* param, std::string text);
    // Hidden only for "FALSE", "false", "False" and "0".
    static void StaticSetVisible(NUIParam* param, std::string text);
    // Enabled only for "FALSE", "false", "False" and "0"; disabled for any other text.
    static void StaticSetDisabled(NUIParam* param, std::string text);
    static void StaticSetUnit(NUIParam* param, std::string text);
    static void StaticSetFormatOptions(NUIParam* param, std::string text);

    std::string mUILabel;
    bool mVisible = true;
    bool mEnabled = true;
    int32_t mUnit = 0;
    uint32_t mPrecision = 2;
    // The number widget defaults entries to positive numbers unless this is 1.
    uint32_t mFormatOptions = 0;
    // Set directly by the owner after construction; there is no setter.
    int32_t mAccessLevel = 0;

protected:
    // Access level directly, then visible, enabled, unit, precision and label through
    // their setters; format options stay.
    void CopyAttributesFrom(const NUIParam& other);
    void AnnounceAttributeChange() { GetParamPart().AnnounceChange(); }
    // The attributes share the state lock of the parameter they belong to.
    std::unique_lock<std::recursive_mutex> LockAttributes() const { return GetParamPart().LockState(); }

private:
    static bool IsFalseWord(const std::string& text);
    // Stores the value under the lock; true when it differed.
    template <typename T>
    bool Assign(T& field, const T& value);
    template <typename T>
    T Read(const T& field) const;
};
