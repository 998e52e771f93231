#pragma once

#include "params/NNumericParam.h"

// A signed 32-bit setting. Its text is "%d", or "?" while the value is not valid.
class NIntParam : public NNumericParam<int32_t> {
public:
    explicit NIntParam(bool invalidWhenCleared = true) : NIntParam(INT_PARAM, invalidWhenCleared) {}
    NIntParam& operator=(const NIntParam& other);

    virtual void Init(int defaultValue, int min, int max, std::string name);

    // Every change is announced with a null hint and the link is updated; only
    // notify false holds the announcement back for the holder's NotifyObservers().
    void SetValue(int value, bool force = false, void* hint = nullptr, bool notify = true);

    // The HMI binding's limit setters: no revalidation, no notification.
    static void StaticSetMinValue(NIntParam* param, std::string text);
    static void StaticSetMaxValue(NIntParam* param, std::string text);

    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void SetDefaultValueAsString(std::string text) override;
    bool IsSetToDefault() const override;
    void ResetToDefault() override;
    std::string GetDefaultToString() const override;
    std::string ToString() const override;

protected:
    NIntParam(int type, bool invalidWhenCleared) : NNumericParam(type, invalidWhenCleared) {}
};
