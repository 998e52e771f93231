#pragma once

#include "params/NParam.h"
#include "params/NUIParam.h"

// A command button: no value of its own, an action value that the widget publishes
// and the last text the UX server wrote for it.
class NUIButtonParam : public NUIParam, public NParam {
public:
    NUIButtonParam() : NParam(UI_BUTTON_PARAM, false) {}

    // Always announces, also an unchanged text.
    void SetActionValue(std::string text);
    // The action value, or the name while the action value is empty.
    std::string GetActionValue() const;
    std::string GetReceivedValue() const;

    static void StaticSetReceivedValue(NUIButtonParam* param, std::string text);

    // Records the text and announces it unless it is empty; every press counts, so an
    // equal text announces again.
    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    bool IsValid() const override { return true; }
    void SetDefaultValueAsString(std::string) override {}
    bool IsSetToDefault() const override { return true; }
    void ResetToDefault() override {}
    std::string GetDefaultToString() const override { return GetActionValue(); }
    std::string ToString() const override { return GetReceivedValue(); }
    void UpdateFromLink() override {}
    void AutoEnableLink() override {}

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }

    std::string mActionValue;
    std::string mReceivedValue;

private:
    void Receive(const char* trace, std::string text);
};
