/*
 * Keeps one angular stretch with its four boundaries in order. Both constructors go through
 * Initialize, which sets up the params, adds them to the group and the checks, and observes the
 * boundaries. From then on a boundary change arrives in UpdateObserver and runs Check, whose
 * exception travels back to whoever set the value. Check stays silent until all four boundaries
 * are valid, so a new segment can be filled in one value at a time.
 */
#include "job/NEdgeAngleSegment.h"

#include "job/NEdgeAngle.h"
#include "job/NEdgeAngleSegment_Language.h"
#include "job/NJobText.h"
#include "utils/NWException.h"

#include <cfloat>

namespace NJob {

void NEdgeAngleSegment_Language::DefineText()
{
    SetText("ERR_EDGE_ANGLE_ANGLE_ERROR", "The specified end angle must be greater than the start angle.");
    SetText("ERR_EDGE_ANGLE_RANGE_ERROR",
            "The difference between the end angle and start angle must be < 360 degrees.");
    SetText("ERR_TYPE_INVALID", "The edge angle segment type is invalid.");
    SetText("ERR_MODIFIER_INVALID", "The edge angle segment modifier is invalid.");
    SetText("ERR_START_ANGLE_MIN_INVALID", "The edge angle segment start angle minimum is invalid.");
    SetText("ERR_START_ANGLE_MAX_INVALID", "The edge angle segment start angle maximum is invalid.");
    SetText("ERR_END_ANGLE_MIN_INVALID", "The edge angle segment end angle minimum is invalid.");
    SetText("ERR_END_ANGLE_MAX_INVALID", "The edge angle segment end angle maximum is invalid.");
}

namespace {

constexpr unsigned int SEGMENT_CHECK_FLAGS = 4;

} // namespace

NEdgeAngleSegment::NEdgeAngleSegment(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NEdgeAngleSegment_Language>::ClassID()), mParent(parent),
      mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(mParent);
    Initialize();
}

// Observer links and the parent are not taken over: Initialize gives the copy its own group
// entries, checks and observers, and only then are the values assigned. The boundaries follow in
// their order along the edge, the still unset ones holding Check back until the last is in.
NEdgeAngleSegment::NEdgeAngleSegment(const NEdgeAngleSegment& other)
    : NObserver(), NUtils::NWLanguage(other), mParent(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    Type = other.Type;
    Modifier = other.Modifier;
    StartAngleMin = other.StartAngleMin;
    StartAngleMax = other.StartAngleMax;
    EndAngleMax = other.EndAngleMax;
    EndAngleMin = other.EndAngleMin;
}

NEdgeAngleSegment::~NEdgeAngleSegment()
{
    if (!mGroup.GetName().empty()) {
        mGroup.DetachFrom(mParent);
    }
    // Undoes the registration made in Initialize, while the boundaries still exist.
    for (NAngleParam* boundary : {&StartAngleMin, &StartAngleMax, &EndAngleMax, &EndAngleMin}) {
        boundary->RemoveObserver(this);
    }
}

void NEdgeAngleSegment::Initialize()
{
    Type.mName = "Type";
    // The ids are those of the edge angle's own Type list, so the two can be compared directly.
    Type.AddItem("Dynamic", "", NEdgeAngle::TYPE_DYNAMIC);
    Type.AddItem("Fixed", "", NEdgeAngle::TYPE_FIXED);
    Type.GoToID(NEdgeAngle::TYPE_FIXED);

    Modifier.InitAngle(NAngle(0.0), NAngle(0.0), NAngle::FromDegrees(NEdgeAngle::MAX_MODIFIER_DEGREES), "Modifier");
    // Far below the minimum of -360 degrees, so an untouched boundary lies outside its own limits
    // and cannot pass for a real angle such as 0.
    const NAngle unset = NAngle::FromDegrees(-FLT_MAX);
    const NAngle turn = NAngle::FromDegrees(360.0);
    const NAngle minusTurn = NAngle::FromDegrees(-360.0);
    StartAngleMin.InitAngle(unset, minusTurn, turn, "StartAngleMin");
    StartAngleMax.InitAngle(unset, minusTurn, turn, "StartAngleMax");
    EndAngleMax.InitAngle(unset, minusTurn, turn, "EndAngleMax");
    EndAngleMin.InitAngle(unset, minusTurn, turn, "EndAngleMin");

    // One table feeds both the group and the checks, so a param added here gets its entry and its
    // error text together. A new boundary also has to join the observer loops, IsBoundary and
    // Check.
    const struct {
        NParam* param;
        const char* key;
    } members[] = {{&Type, "ERR_TYPE_INVALID"},
                   {&Modifier, "ERR_MODIFIER_INVALID"},
                   {&StartAngleMin, "ERR_START_ANGLE_MIN_INVALID"},
                   {&StartAngleMax, "ERR_START_ANGLE_MAX_INVALID"},
                   {&EndAngleMax, "ERR_END_ANGLE_MAX_INVALID"},
                   {&EndAngleMin, "ERR_END_ANGLE_MIN_INVALID"}};
    for (const auto& member : members) {
        mGroup.AddParam(member.param);
    }
    for (NAngleParam* boundary : {&StartAngleMin, &StartAngleMax, &EndAngleMax, &EndAngleMin}) {
        boundary->AddObserver(this);
    }
    mChecks.SetLanguage(this);
    for (const auto& member : members) {
        mChecks.AddCheck(member.param, SEGMENT_CHECK_FLAGS, member.key);
    }
}

bool NEdgeAngleSegment::IsBoundary(const NObservable* source) const
{
    return source == &StartAngleMin || source == &StartAngleMax || source == &EndAngleMax || source == &EndAngleMin;
}

// Each single change is checked, so the order of changes matters. To shift 10, 20, 80, 90 degrees
// by 100, start with the last boundary and work back to the first; starting with StartAngleMin
// gives 110 > 20 and throws.
void NEdgeAngleSegment::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (IsBoundary(source)) {
        Check();
    }
}

void NEdgeAngleSegment::Check() const
{
    if (!StartAngleMin.IsValid() || !StartAngleMax.IsValid() || !EndAngleMax.IsValid() || !EndAngleMin.IsValid()) {
        return;
    }
    const double a = StartAngleMin.GetValue();
    const double b = StartAngleMax.GetValue();
    const double c = EndAngleMax.GetValue();
    const double d = EndAngleMin.GetValue();
    // Equal neighbours are accepted; only a step backwards throws.
    if (b < a || b > c || c > d) {
        throw NUtils::NWException(this, "ERR_EDGE_ANGLE_ANGLE_ERROR");
    }
    // The angles are compared in radians. Boundaries 0, 10, 340, 350 span 350 degrees and pass; 0,
    // 10, 350, 360 span a full turn and throw.
    if (d - a >= NAngle::TWO_PI) {
        throw NUtils::NWException(this, "ERR_EDGE_ANGLE_RANGE_ERROR");
    }
}

} // namespace NJob
