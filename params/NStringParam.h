#pragma once

#include "params/NParam.h"

#include <cstdint>

// A text setting. Every set notifies, also when the text did not change.
class NStringParam : public NParam {
public:
    NStringParam() : NStringParam(STRING_PARAM) {}
    NStringParam& operator=(std::string text);
    NStringParam& operator=(const char* text);

    virtual void Init(std::string defaultValue, std::string name);

    void SetValue(std::string text);
    std::string GetValue() const;
    std::string GetDefaultValue() const;

    bool IsValid() const override;
    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void SetDefaultValueAsString(std::string text) override;
    bool IsSetToDefault() const override;
    void ResetToDefault() override { SetValue(GetDefaultValue()); }
    std::string GetDefaultToString() const override { return GetDefaultValue(); }
    std::string ToString() const override { return GetValue(); }
    // Takes the twin's text only, not its default.
    void UpdateFromLink() override;
    void AutoEnableLink() override;

    void WriteObject(std::shared_ptr<NUtils::NOutputStream> stream) override;
    void ReadObject(std::shared_ptr<NUtils::NInputStream> stream) override;

    // Carried by the binary object form only; nothing else reads it.
    int32_t mAttribute = 32;
    std::string mValue;
    std::string mDefault;

protected:
    explicit NStringParam(int type) : NParam(type, true) {}
};
