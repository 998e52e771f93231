/*
 * Sets up, copies and mirrors one side drill feature. Both constructors run Initialize, which
 * gives the parameters their limits and registers them with the feature's own group and checks;
 * the copy constructor then brings in the values through CopyAllFrom. The message keys given to
 * the checks are the ones DefineText defines, so the two lists have to change together.
 */
#include "job/NSideDrillFeature.h"

#include "job/NJobText.h"
#include "job/NParamCopy.h"
#include "job/NSideDrillFeature_Language.h"

#include <iterator>

namespace NJob {

void NSideDrillFeature_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "Side drill feature type invalid.");
    SetText("ERR_START_ANGLE_INVALID", "Side drill feature start angle invalid.");
    SetText("ERR_START_DISTANCE_INVALID", "Side drill feature start distance invalid.");
    SetText("ERR_END_ANGLE_INVALID", "Side drill feature end angle invalid.");
    SetText("ERR_END_DISTANCE_INVALID", "Side drill feature end distance invalid.");
    SetText("ERR_DIAMETER_INVALID", "Side drill feature diameter invalid.");
    SetText("ERR_DEPTH_INVALID", "Side drill feature depth invalid.");
    SetText("ERR_LATERAL_ANGLE_INVALID", "Side drill feature lateral angle invalid.");
    SetText("ERR_ROTATIONAL_ANGLE_INVALID", "Side drill feature rotational angle invalid.");
}

namespace {

constexpr unsigned int FEATURE_CHECK_FLAGS = 4;
constexpr double PI = NAngle::TWO_PI / 2.0;

// The mirrored angle, brought back into the limits by one turn: a start angle of -2 pi
// mirrors to 3 pi, the same direction as pi, which the feature can hold.
double MirrorAngle(const NAngleParam& angle)
{
    // With limits of plus and minus 2 pi the raw result lies between -pi and 3 pi, so one turn is
    // enough. An angle of pi/4 becomes 3 pi/4 and needs none.
    double mirrored = PI - angle.GetValue();
    if (mirrored > angle.GetMaxValue()) {
        mirrored -= NAngle::TWO_PI;
    } else if (mirrored < angle.GetMinValue()) {
        mirrored += NAngle::TWO_PI;
    }
    return mirrored;
}

} // namespace

NSideDrillFeature::NSideDrillFeature(const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NSideDrillFeature_Language>::ClassID()), mParent(parent), mGroup(std::string(name))
{
    mGroup.AttachTo(mParent);
    Initialize();
}

// Initialize has to come first: the copy needs its own parameters registered in its own group and
// checks before it takes over the other feature's state.
NSideDrillFeature::NSideDrillFeature(const NSideDrillFeature& other)
    : NUtils::NWLanguage(other), mParent(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    CopyAllFrom(other);
}

// Runs while mGroup still exists, so that the parent is not left linked to a destroyed group.
NSideDrillFeature::~NSideDrillFeature()
{
    if (!mGroup.GetName().empty()) {
        mGroup.DetachFrom(mParent);
    }
}

void NSideDrillFeature::Initialize()
{
    Type.mName = "Type";
    // Emptied first, so that another call of Initialize does not list the types twice.
    Type.ClearItems();
    Type.AddItem("None", "", 0, true, nullptr);
    Type.AddItem("Hole/Slot", "", 1, true, nullptr);
    Type.AddItem("Rectangle", "", 2, true, nullptr);
    Type.GoToID(0);
    StartAngle.InitAngle(NAngle(0.0), NAngle(-NAngle::TWO_PI), NAngle(NAngle::TWO_PI), "StartAngle");
    StartDistance.Init(0.0, -10.0, 50.0, "StartDistance");
    EndAngle.InitAngle(NAngle(0.0), NAngle(-NAngle::TWO_PI), NAngle(NAngle::TWO_PI), "EndAngle");
    EndDistance.Init(0.0, -10.0, 50.0, "EndDistance");
    Diameter.Init(0.0, 0.0, 5.0, "Diameter");
    Depth.Init(0.0, 0.0, 10.0, "Depth");
    LateralAngle.InitAngle(NAngle(0.0), NAngle(-PI / 2.0), NAngle(PI / 2.0), "LateralAngle");
    RotationalAngle.InitAngle(NAngle(0.0), NAngle(-PI / 2.0), NAngle(PI / 2.0), "RotationalAngle");

    // One table drives both registrations, so a parameter added here gets its group entry and its
    // check in the same order.
    const struct {
        NParam* param;
        const char* key;
    } members[] = {{&Type, "ERR_TYPE_INVALID"},
                   {&StartAngle, "ERR_START_ANGLE_INVALID"},
                   {&StartDistance, "ERR_START_DISTANCE_INVALID"},
                   {&EndAngle, "ERR_END_ANGLE_INVALID"},
                   {&EndDistance, "ERR_END_DISTANCE_INVALID"},
                   {&Diameter, "ERR_DIAMETER_INVALID"},
                   {&Depth, "ERR_DEPTH_INVALID"},
                   {&LateralAngle, "ERR_LATERAL_ANGLE_INVALID"},
                   {&RotationalAngle, "ERR_ROTATIONAL_ANGLE_INVALID"}};
    mChecks.SetLanguage(this);
    for (const auto& member : members) {
        mGroup.AddParam(member.param);
        mChecks.AddCheck(member.param, FEATURE_CHECK_FLAGS, member.key);
    }
}

// Flipping twice restores the direction, though not always the number: -2 pi becomes pi and then
// 0. The limits of the rotational angle are symmetric, so its negated value always fits.
void NSideDrillFeature::FlipFeature()
{
    const double start = MirrorAngle(StartAngle);
    const double end = MirrorAngle(EndAngle);
    const double rotational = -RotationalAngle.GetValue();
    StartAngle.SetValue(start);
    EndAngle.SetValue(end);
    RotationalAngle.SetValue(rotational);
}

void NSideDrillFeature::CopyAllFrom(const NSideDrillFeature& other)
{
    NParamCopy::Whole(Type, other.Type);
    // Targets and sources are paired by position; a new parameter must be added to both arrays at
    // the same place.
    NDoubleParam* const targets[] = {&StartAngle, &StartDistance, &EndAngle, &EndDistance,
                                     &Diameter,   &Depth,         &LateralAngle, &RotationalAngle};
    const NDoubleParam* const sources[] = {&other.StartAngle, &other.StartDistance, &other.EndAngle,
                                           &other.EndDistance, &other.Diameter,     &other.Depth,
                                           &other.LateralAngle, &other.RotationalAngle};
    for (size_t i = 0; i < std::size(targets); ++i) {
        NParamCopy::Whole(*targets[i], *sources[i]);
    }
}

} // namespace NJob
