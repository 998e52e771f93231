#pragma once

#include "machine/NCommPreferences.h"
#include "machine/NFrameTraceDefaults.h"
#include "machine/NJobStoragePreferences.h"
#include "machine/NMachineValues.h"
#include "machine/NOperatorPrompts.h"
#include "machine/NPatternTraceDefaults.h"
#include "machine/NVerificationPreferences.h"
#include "params/NParamGroup.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "utils/NWLanguage.h"

#include <memory>

// The root of the operator preferences ("preferences.xml", tab "View"). It builds
// every preference group of the tracer, registers each under its own setup file and
// loads it, and starts the job-history thread. The groups live as long as the root
// and are never replaced, so the cycle states and pages may keep pointers to them.
class NPreferences : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* FILE_NAME = "preferences.xml";
    // Item ids of "ViewType".
    enum VIEW { VIEW_DOCTOR = 1, VIEW_PATIENT = 2 };

    // Needs the setup system's folder set and, for the machine values, an
    // initialised tracer core.
    NPreferences();
    ~NPreferences() override;

    NUIListParam mViewType;
    NUIIntParam mTraceDelay;

    std::unique_ptr<NJobStoragePreferences> mJobStoragePreferences;
    std::unique_ptr<NCommPreferences> mCommPreferences;
    std::unique_ptr<NFrameTraceDefaults> mFrameTraceDefaults;
    std::unique_ptr<NPatternTraceDefaults> mPatternTraceDefaults;
    std::unique_ptr<NOperatorPrompts> mOperatorPrompts;
    std::unique_ptr<NVerificationPreferences> mVerificationPreferences;
    std::unique_ptr<NMachineValues> mMachineValues;
};
