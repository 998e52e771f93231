#pragma once

#include <cstdint>
#include <cstdio>

// The two packed records of the tracer core, byte for byte as they are stored in
// "setup/Setup.dat" and "setup/Constants.dat" and sent to the controller board.

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The record files are little-endian images of these structures."
#endif

// Every field of the setup record in file order: F(type, name), A(type, name, count).
#define TRACER_SETUP_FIELDS(F, A) \
    F(int8_t, KPValue) \
    F(int8_t, RightMidSpeedOff) \
    F(int8_t, LeftMidSpeedOff) \
    F(int8_t, RightFinalSpeedOff) \
    F(int8_t, LeftFinalSpeedOff) \
    A(uint16_t, BoardParams5, 8) \
    F(int16_t, RightEyeAxisOff) \
    F(int16_t, LeftEyeAxisOff) \
    F(int16_t, PatternLensAxisAdj) \
    F(uint8_t, MetalFrameSpeed) \
    F(uint8_t, PlasticFrameSpeed) \
    F(uint8_t, MetalWrapFrameSpeed) \
    F(uint8_t, PlasticWrapFrameSpeed) \
    F(uint8_t, BoardSpeed31) \
    F(uint8_t, PatternSpeed) \
    F(uint8_t, RimlessSpeed) \
    F(uint8_t, BevelSpeed) \
    A(uint16_t, BoardParams35, 4) \
    F(uint32_t, BoardParam43) \
    F(uint8_t, PlasticFrameRBias) \
    F(uint8_t, MetalWrapFrameRBias) \
    F(uint8_t, PlasticWrapFrameRBias) \
    F(uint8_t, MetalFrameRBias) \
    F(uint8_t, PatternRBias) \
    F(uint8_t, RimlessRBias) \
    F(uint8_t, BevelRBias) \
    A(uint16_t, BoardParams54, 5) \
    F(uint16_t, PatternBevelPos) \
    F(uint16_t, RimlessBevelPos) \
    F(uint16_t, LensBevelPos) \
    F(uint16_t, RFrameBevelPos) \
    F(uint16_t, LFrameBevelPos) \
    F(uint8_t, PlasticFrameZBias) \
    F(uint8_t, MetalWrapFrameZBias) \
    F(uint8_t, PlasticWrapFrameZBias) \
    F(uint8_t, MetalFrameZBias) \
    F(uint8_t, PatternZBias) \
    F(uint8_t, RimlessZBias) \
    F(uint8_t, BevelZBias) \
    F(float, ArmPivotOffset) \
    F(int32_t, SizeOff1) \
    F(int32_t, SizeOff2) \
    F(float, PatternSizeOff) \
    F(int32_t, PatternCOffset) \
    F(float, LensSizeOff) \
    F(int32_t, BevelLensCOffset) \
    F(int32_t, FrameAOffset) \
    F(int32_t, FrameBOffset) \
    F(int32_t, PatternAOffset) \
    F(int32_t, PatternBOffset) \
    F(int32_t, BevelLensAOffset) \
    F(int32_t, BevelLensBOffset) \
    F(int32_t, DBLOffset) \
    F(int32_t, FrameMetalCOffset) \
    F(int32_t, FrameMetalWrapCOffset) \
    F(int32_t, FramePlaticCOffset) \
    F(int32_t, FramePlasticWrapCOffset) \
    F(int32_t, RGlitchLimit) \
    F(uint8_t, TipCompensation) \
    F(float, RightTemplateDiameter) \
    F(float, LeftTemplateDiameter) \
    F(float, PatternTemplateDiameter) \
    F(float, LensTemplateDiameter) \
    F(float, RadiusCompSlopeF) \
    F(float, RadiusCompSlopeP) \
    F(int32_t, AllowedCircDeviation) \
    F(int32_t, AllowedSlope) \
    F(uint8_t, FrameCalMethod) \
    F(uint8_t, PatternCalMethod)

// The labelled fields at the start of the constants record: F(type, name).
#define TRACER_CONSTANTS_LABELS(F) \
    F(uint16_t, CEMC) \
    F(uint16_t, CMFC) \
    F(uint8_t, CST) \
    F(uint8_t, CES) \
    F(uint8_t, CMS) \
    F(uint8_t, CFS) \
    F(uint8_t, CSRB) \
    F(uint8_t, CSLB)

#define TRACER_DECLARE_FIELD(type, name) type name;
#define TRACER_DECLARE_ARRAY(type, name, count) type name[count];

#pragma pack(push, 1)
struct SetupRecord {
    TRACER_SETUP_FIELDS(TRACER_DECLARE_FIELD, TRACER_DECLARE_ARRAY)
};

struct ConstantsRecord {
    TRACER_CONSTANTS_LABELS(TRACER_DECLARE_FIELD)
    uint8_t BoardParams10[61];
};
#pragma pack(pop)

static_assert(sizeof(SetupRecord) == 192, "the setup record is 192 bytes");
static_assert(sizeof(ConstantsRecord) == 71, "the constants record is 71 bytes");

// The same fields with natural alignment: the operator parameters bind to these
// addresses and never touch the packed bytes.
struct UnpackedSetupRecord {
    TRACER_SETUP_FIELDS(TRACER_DECLARE_FIELD, TRACER_DECLARE_ARRAY)
};

// The constants in aligned groups; nothing but the print-out and the packing reads it.
struct UnpackedConstantsRecord {
    TRACER_CONSTANTS_LABELS(TRACER_DECLARE_FIELD)
    alignas(8) uint8_t Bytes10To17[8];
    alignas(4) uint8_t Bytes18To21[4];
    alignas(8) uint8_t Bytes22To29[8];
    alignas(2) uint8_t Bytes30To31[2];
    alignas(8) uint8_t Bytes32To39[8];
    alignas(8) uint8_t Bytes40To47[8];
    alignas(4) uint8_t Bytes48To51[4];
    alignas(8) uint8_t Bytes52To59[8];
    uint8_t Byte60;
    alignas(2) uint8_t Bytes61To62[2];
    alignas(8) uint8_t Bytes63To70[8];
};

extern SetupRecord setup;
extern ConstantsRecord constants;
extern UnpackedSetupRecord unpackedSetup;
extern UnpackedConstantsRecord unpackedConstants;

extern const char* const SetupFileName;
extern const char* const ConstantsFileName;
extern const char* const OldSetupFileName;
extern const char* const OldConstantsFileName;

// What the last start-up found in "setup/Setup.dat".
enum class SetupFileStatus { NOT_READ, LOADED, CREATED, SHORT, UNREADABLE };
extern SetupFileStatus gSetupFileStatus;

SetupRecord* LoadSetupDefaults();
ConstantsRecord* LoadConstantsDefaults();
int StoreSetupFile();

FILE* fopen_mkdir(const char* path, const char* mode);
void mkpath(const char* path);

void UnpackSetup();
void PackSetup();
void UnpackConstants();
void PackConstants();

// Start-up of the core: opens the board link, loads or creates both record files and
// sends them to the board. 1 when the board link opened and every start-up transfer
// went out; 0 otherwise (the records are loaded all the same, and `Error` holds the
// link error).
int APP_Initialize();

// Back to the state at program start (records zero, nothing loaded).
void ResetTracerRecords();
