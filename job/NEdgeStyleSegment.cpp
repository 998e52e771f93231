/*
 * Holds one angular stretch with its bevel kind and refuses angle pairs that run backwards or
 * reach a full turn. Both constructors go through Initialize, which names the parameters, enters
 * them in the group and starts observing the two angles. From then on a change of either angle
 * arrives at UpdateObserver, passes to Check and ends in CheckAngles, which throws. FlipSegment
 * writes both angles and therefore holds this path off until the pair is complete.
 */
#include "job/NEdgeStyleSegment.h"

#include "job/NEdgeStyleSegment_Language.h"
#include "job/NJobText.h"
#include "utils/NWException.h"

#include <cfloat>

namespace NJob {

void NEdgeStyleSegment_Language::DefineText()
{
    SetText("ERR_EDGE_STYLE_ANGLE_ERROR", "The specified end angle must be greater than the start angle.");
    SetText("ERR_EDGE_STYLE_RANGE_ERROR",
            "The difference between the end angle and start angle must be < 360 degrees.");
    SetText("ERR_TYPE_INVALID", "The edge style segment type is invalid.");
    SetText("ERR_START_ANGLE_INVALID", "The edge style segment start angle is invalid.");
    SetText("ERR_END_ANGLE_INVALID", "The edge style segment end angle is invalid.");
}

namespace {

// Validate looks at the segment's three entries when its mask contains the bit 4, and skips them
// otherwise.
constexpr unsigned int SEGMENT_CHECK_FLAGS = 4;
constexpr double PI = 3.141592653589793;

// The most negative single-precision number taken as degrees: far outside the limits,
// so an angle that was never set is not valid.
const NAngle& UnsetAngle()
{
    static const NAngle angle = NAngle::FromDegrees(-FLT_MAX);
    return angle;
}

// Holds the angle check off for the lifetime of the guard, also when a setter throws.
class CheckSuspension {
public:
    explicit CheckSuspension(bool& flag) : mFlag(flag) { mFlag = true; }
    // The flag goes to false, not back to an earlier value, so two guards on the same flag must
    // not overlap.
    ~CheckSuspension() { mFlag = false; }
    CheckSuspension(const CheckSuspension&) = delete;
    CheckSuspension& operator=(const CheckSuspension&) = delete;

private:
    bool& mFlag;
};

} // namespace

NEdgeStyleSegment::NEdgeStyleSegment(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NEdgeStyleSegment_Language>::ClassID()), mParent(parent),
      mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(mParent);
    Initialize();
}

NEdgeStyleSegment::NEdgeStyleSegment(const NEdgeStyleSegment& other)
    : NObserver(), NUtils::NWLanguage(other), mParent(nullptr), mGroup(other.mGroup.GetName())
{
    // The copy enters its own parameters in its own group and checks first. The values follow, the
    // start angle while the end angle is still unset, so Check has no pair to compare yet.
    Initialize();
    Type = other.Type;
    StartAngle = other.StartAngle;
    EndAngle = other.EndAngle;
}

NEdgeStyleSegment::~NEdgeStyleSegment()
{
    // Without this the parent would keep a pointer to a destroyed group. A detached copy can have
    // a name too; its null parent makes DetachFrom return at once.
    if (!mGroup.GetName().empty()) {
        mGroup.DetachFrom(mParent);
    }
    StartAngle.RemoveObserver(this);
    EndAngle.RemoveObserver(this);
}

void NEdgeStyleSegment::Initialize()
{
    // The label is looked up by the id itself, so this order must match SEGMENT_TYPE.
    static const char* const labels[] = {"?", "Plastic", "Metal", "Rimless", "Groove", "Custom", "Back SB", "Front SB"};
    Type.mName = "Type";
    for (int id = SEGMENT_UNKNOWN; id <= SEGMENT_FRONT_SB; ++id) {
        Type.AddItem(labels[id], "", id);
    }
    Type.GoToID(SEGMENT_UNKNOWN);

    const NAngle limit = NAngle::FromDegrees(720.0);
    const NAngle minusLimit = NAngle::FromDegrees(-720.0);
    StartAngle.InitAngle(UnsetAngle(), minusLimit, limit, "StartAngle");
    EndAngle.InitAngle(UnsetAngle(), minusLimit, limit, "EndAngle");

    mGroup.AddParam(&Type);
    mGroup.AddParam(&StartAngle);
    mGroup.AddParam(&EndAngle);
    StartAngle.AddObserver(this);
    EndAngle.AddObserver(this);

    mChecks.SetLanguage(this);
    mChecks.AddCheck(&Type, SEGMENT_CHECK_FLAGS, "ERR_TYPE_INVALID");
    mChecks.AddCheck(&StartAngle, SEGMENT_CHECK_FLAGS, "ERR_START_ANGLE_INVALID");
    mChecks.AddCheck(&EndAngle, SEGMENT_CHECK_FLAGS, "ERR_END_ANGLE_INVALID");
}

void NEdgeStyleSegment::UpdateObserver(NObservable* source, void* /*hint*/)
{
    if (mCheckSuspended || (source != &StartAngle && source != &EndAngle)) {
        return;
    }
    Check();
}

void NEdgeStyleSegment::Check() const
{
    // With one angle still unset there is no pair to judge, so the angles can be filled in either
    // order.
    if (StartAngle.IsValid() && EndAngle.IsValid()) {
        CheckAngles(StartAngle.GetValue(), EndAngle.GetValue());
    }
}

void NEdgeStyleSegment::CheckAngles(double start, double end) const
{
    if (end < start) {
        throw NUtils::NWException(this, "ERR_EDGE_STYLE_ANGLE_ERROR");
    }
    // A start of 0 with an end of exactly 2 pi is already refused.
    if (end - start >= NAngle::TWO_PI) {
        throw NUtils::NWException(this, "ERR_EDGE_STYLE_RANGE_ERROR");
    }
}

void NEdgeStyleSegment::FlipSegment()
{
    const double end = EndAngle.GetValue();
    const double start = StartAngle.GetValue();
    {
        // Flipping [0.5, 1.0] first writes the start as about 2.14 while the end is still 1.0; an
        // active check would throw there, although the final [2.14, 2.64] is fine.
        const CheckSuspension suspension(mCheckSuspended);
        StartAngle.SetValue(PI - end);
        EndAngle.SetValue(PI - start);
    }
    Check();
}

} // namespace NJob
