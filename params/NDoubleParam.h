#pragma once

#include "params/NNumericParam.h"

// A double setting. A change of 1e-6 or less is stored silently. Its text is "%f" of the
// stored value, valid or not.
class NDoubleParam : public NNumericParam<double> {
public:
    explicit NDoubleParam(bool invalidWhenCleared = true) : NDoubleParam(DOUBLE_PARAM, invalidWhenCleared) {}
    NDoubleParam& operator=(const NDoubleParam& other);

    virtual void Init(double defaultValue, double min, double max, std::string name);

    // The hint is kept in the observable for a held-back announcement (notify false);
    // observers are always called with a null hint.
    void SetValue(double value, bool force = false, void* hint = nullptr, bool notify = true, bool updateLink = true);

    // The HMI binding's limit setters, in the parameter's own unit (radians for angles):
    // no revalidation, no notification.
    static void StaticSetMinValue(NDoubleParam* param, std::string text);
    static void StaticSetMaxValue(NDoubleParam* param, std::string text);

    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void SetDefaultValueAsString(std::string text) override;
    bool IsSetToDefault() const override;
    // Announces a change but leaves the twin alone.
    void ResetToDefault() override;
    std::string GetDefaultToString() const override;
    std::string ToString() const override;

protected:
    NDoubleParam(int type, bool invalidWhenCleared) : NNumericParam(type, invalidWhenCleared) {}
};
