#pragma once

#include "params/NParam.h"

// A flag setting. It is valid while it is not empty; its value is read as stored, with
// no fall-back to the default. Texts are "true" and "false".
class NBoolParam : public NParam {
public:
    explicit NBoolParam(bool invalidWhenCleared = true) : NBoolParam(BOOL_PARAM, invalidWhenCleared) {}
    NBoolParam& operator=(const NBoolParam& other);

    // The valid flag is left alone. With notify false a change is held back for the
    // holder's NotifyObservers().
    virtual void SetValue(bool value, bool force = false, void* hint = nullptr, bool notify = true,
                          bool updateLink = true);
    // Sets the value only: the default stays as it was.
    virtual void Init(bool value, std::string name);

    bool GetValue() const;
    bool GetDefaultValue() const;

    // True for exactly "1", "true", "yes", "oui" and "ja", case included.
    static bool IsTrueWord(const std::string& text);

    bool IsValid() const override { return !IsEmpty(); }
    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void SetDefaultValueAsString(std::string text) override;
    bool IsSetToDefault() const override;
    void ResetToDefault() override;
    std::string GetDefaultToString() const override { return GetDefaultValue() ? "true" : "false"; }
    std::string ToString() const override { return GetValue() ? "true" : "false"; }
    void UpdateFromLink() override;
    void AutoEnableLink() override;

    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override;

    bool mValue = false;
    bool mDefault = false;

protected:
    NBoolParam(int type, bool invalidWhenCleared) : NParam(type, invalidWhenCleared) { mEmpty = false; }
    void CopyValueState(const NBoolParam& other);
    void FinishAssignment();
};
