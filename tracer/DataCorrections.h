/*
 * Declares the stages that correct raw trace points and work out the figures of an EyeResult.
 * Points and radii are passed as bare pointers without a length, and a stage that takes a
 * non-const EyeResult can change it in place. The extern values are one set shared by every user
 * of the header, not one per trace.
 */
#pragma once

#include "tracer/CommonTrace.h"

#include <cstdint>

// One polar entry of the resampling.
struct PolarEntry {
    float Angle;
    uint16_t Radius;
};

extern PolarEntry rdata[TRACE_POINTS];

extern float gTcirc;
extern float gCcirc;
extern float gCircdev;
extern float gAllowedCircDev;
extern int32_t gIcount;

// The angle step between two positions, 2 pi / 400 rounded to single precision.
constexpr double TRACE_ANGLE_STEP = 0.015707963705062868;
// This comes to 32000 counts per full turn, so one TRACE_ANGLE_STEP is 80 counts.
constexpr double THETA_COUNTS_PER_RADIAN = 5092.958037216182;

void DataCorrections(RawPoint* raw, EyeResult& result);
void SmoothXRD(RawPoint* raw);
void PolarData(const RawPoint* raw);
void AlignData(uint16_t* radii);
void SharpenCorners(EyeResult& result);
// The signature is the one the C library's qsort expects of a comparator.
int sort_fcn(const void* first, const void* second);

float Abox(const EyeResult& result);
float Bbox(const EyeResult& result);
float Circ(const EyeResult& result);
void ApplyABCircOffsets(EyeResult& result);
void AdjustAB(EyeResult& result, int mode, float target);
void CircChange(EyeResult& result, float target);
void CalcDiopters(EyeResult& result);
void CalcSlope(const EyeResult& result, uint8_t object);
uint8_t Verify(const uint16_t* radii, uint8_t object, uint8_t eye);
uint8_t VerifyAxis(const EyeResult& result, uint8_t object, uint8_t eye);

// Helpers shared with the calibration evaluation.
void RebuildPoints(EyeResult& result);
double AxisSlope(const EyeResult& result);
double PatternAxis(const EyeResult& result, double countsPerRadian);
double MeanRadius(const uint16_t* radii);
double MeanRightSideRadius(const uint16_t* radii);
bool FlatTestPassed(const EyeResult& result);
uint16_t ToRadiusUnits(double value);

void ResetDataCorrections();
