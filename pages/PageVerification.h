#pragma once

#include "Pages_types.h"
#include "params/NStringParam.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <map>
#include <memory>
#include <string>

class HmiCycleInterface;
class NUxString;
class VerificationCheckList;

// The menu of the six verification runs. A button writes its action key into the
// global command value (the cycle interface starts the run); its normal icon tells
// whether that verification is done, and follows the check list's flags through one
// icon string per verification.
class PageVerification : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* ID = "verification";
    static constexpr const char* PREFIX = "amqp://page_verify";
    static constexpr const char* COMMAND_URI = "amqp://system_Command_Value";
    static constexpr const char* DONE_ICON = "file://icons/check-mark.svg";
    static constexpr const char* DUE_ICON = "file://icons/cancel-mark.svg";
    static constexpr const char* ICON = "file://icons/manual.svg";

    // The interface is not owned; through it the page finds the cycle's check list.
    explicit PageVerification(HmiCycleInterface* cycleInterface);
    ~PageVerification() override;
    PageVerification(const PageVerification&) = delete;
    PageVerification& operator=(const PageVerification&) = delete;

    void CreatePage();
    // A check-list flag changed: its icon string follows.
    void UpdateObserver(NObservable* source, void* hint) override;

    // The icon string of a verification key (0 to 5).
    const NStringParam& GetResultString(int key) const { return *mResultStrings.at(key); }

private:
    VerificationCheckList* CheckList() const;

    std::map<int, std::unique_ptr<NStringParam>> mResultStrings;
    HmiCycleInterface* mCycleInterface;
    std::map<int, std::unique_ptr<NUxString>> mResultWrappers;
};
