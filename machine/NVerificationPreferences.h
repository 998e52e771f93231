#pragma once

#include "params/NParamGroup.h"
#include "params/NSetupAddress.h"
#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "utils/NWLanguage.h"

// When the automatic verifications are due: at start-up, after a number of traces,
// and which of them; stored parameter by parameter in "verificationpreferences.xml".
// Everything but the hidden trace counter needs the Tech level.
class NVerificationPreferences : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* ADDRESS = "verificationpreferences.xml:/";
    static constexpr const char* FILE_NAME = "verificationpreferences.xml";
    // Item ids of "VerificationType".
    enum TYPE { TYPE_ALL = 1, TYPE_FRAME_LENS = 2, TYPE_FRAME_PATTERN = 3, TYPE_FRAME = 4 };

    NVerificationPreferences();
    ~NVerificationPreferences() override;

    // Registers the six parameters at "verificationpreferences.xml:/" and loads them.
    void AddToSetupSystem();
    // The trace state's count after a completed trace: true when the verifications
    // are due now (the counter has passed the trigger while counting is on), and the
    // counter then starts again from 0.
    bool CountTrace();

    // Shows the trigger only while counting is on; every change marks the group.
    void UpdateObserver(NObservable* source, void* hint) override;

    NUIBoolParam mVerifyOnStartup;
    NUIBoolParam mVerifyOnTraceCount;
    NUIIntParam mTraceCountTrigger;
    NUIIntParam mTraceCounter;
    NUIListParam mVerificationType;
    NUIDoubleParam mCSizeTolerance;

private:
    void PrintStartup() const;

    NSetupAddress mAddress{ADDRESS};
    bool mRegistered = false;
};
