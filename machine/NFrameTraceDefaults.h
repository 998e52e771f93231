#pragma once

#include "machine/NTracerValueGuard.h"
#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIListParam.h"
#include "tracer/NScaledTracerIntParam.h"
#include "utils/NWLanguage.h"

#include <memory>
#include <vector>

// What a new frame trace starts from (eye and frame kind), and the thirteen size
// offsets that the tracer core applies to frame, pattern and lens traces, stored as a
// whole in "frametraceDefaults.xml". Each offset is a view, in hundredths, of one
// integer of the core's setup record. Only the Tech level may edit any of it.
class NFrameTraceDefaults : public NUtils::NParamGroup, public NUtils::NWLanguage {
public:
    static constexpr const char* FILE_NAME = "frametraceDefaults.xml";
    static constexpr double OFFSET_SCALE = 100.0;

    explicit NFrameTraceDefaults(NUtils::NParamGroup* parent = nullptr);
    ~NFrameTraceDefaults() override;

    // Registers the group as "frametraceDefaults.xml" and loads it; a stored offset
    // outside its limits is refused silently there (logged), the record's value stays.
    void AddToSetupSystem();

    void UpdateObserver(NObservable* source, void* hint) override;

    NUtils::NParamGroup mABCOffsets;
    NUIBoolParam mUsePreviousSettings;
    NUIListParam mDefaultEye;
    NUIListParam mDefaultFrame;

    NScaledTracerIntParam* mDBLOffset = nullptr;
    NScaledTracerIntParam* mFrameMetalCOffset = nullptr;
    NScaledTracerIntParam* mFramePlaticCOffset = nullptr;
    NScaledTracerIntParam* mFrameMetalWrapCOffset = nullptr;
    NScaledTracerIntParam* mFramePlasticWrapCOffset = nullptr;
    NScaledTracerIntParam* mPatternAOffset = nullptr;
    NScaledTracerIntParam* mPatternBOffset = nullptr;
    NScaledTracerIntParam* mPatternCOffset = nullptr;
    NScaledTracerIntParam* mBevelLensAOffset = nullptr;
    NScaledTracerIntParam* mBevelLensBOffset = nullptr;
    NScaledTracerIntParam* mBevelLensCOffset = nullptr;
    NScaledTracerIntParam* mFrameAOffset = nullptr;
    NScaledTracerIntParam* mFrameBOffset = nullptr;

    NTracerValueGuard mGuard;

private:
    NScaledTracerIntParam* MakeOffset(const char* name, double limit, int* field);

    std::vector<std::unique_ptr<NScaledTracerIntParam>> mOffsets;
};
