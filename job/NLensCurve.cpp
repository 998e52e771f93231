/*
 * Models one lens surface as a curve that varies between two main meridians, plus prism, and gives
 * its power, height and tilt. The constructor registers the six parameters with a group and with
 * checks that use the message keys defined here. GetLensCurve supplies the power to GetLensSag and
 * GetLensAngle; the sag then adds GetPrismThickness, while the angle leaves prism out. Results are
 * worked out from the current parameter values on each call.
 */
#include "job/NLensCurve.h"

#include "job/NJobText.h"
#include "job/NLensCurve_Language.h"
#include "job/NShapePoint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace NJob {

// These keys must match those in the constructor's member table.
void NLensCurve_Language::DefineText()
{
    SetText("ERR_BASE_CURVE_INVALID", "The base curve is invalid.");
    SetText("ERR_CROSS_CURVE_INVALID", "The cross curve is invalid.");
    SetText("ERR_LAYOUT_AXIS_INVALID", "The layout axis is invalid.");
    SetText("ERR_PRISM_INVALID", "The prism is invalid.");
    SetText("ERR_PRISM_AXIS_INVALID", "The prism axis is invalid.");
    SetText("ERR_INDEX_INVALID", "The index of refraction is invalid.");
}

namespace {

// Lies outside the -30 to 30 range of both curves, so it cannot be mistaken for a real power.
constexpr double NO_CURVE = -50.0;
constexpr double DEFAULT_INDEX = 1.53;
constexpr unsigned int CURVE_CHECK_FLAGS = 32;
constexpr int UNIT_DIOPTRES = 5;
constexpr int UNIT_DEGREES = 2;
// Prism dioptres per millimetre of thickness over the radius, and the tilt radius
// constant of the surface: both fixed by the edger's lens model, independent of the
// index.
constexpr double PRISM_DIVISOR = 53.0;
constexpr double TILT_CONSTANT = 530.0;

} // namespace

NLensCurve::NLensCurve(bool front, const char* name, NSetupGroup* parent)
    : NUtils::NWLanguage(NJobText<NLensCurve_Language>::ClassID()), mFront(front), mGroup(name != nullptr ? name : "")
{
    mGroup.AttachTo(parent);

    const NAngle turn(NAngle::TWO_PI);
    const NAngle minusTurn(-NAngle::TWO_PI);
    BaseCurve.Init(NO_CURVE, -30.0, 30.0, "BaseCurve");
    CrossCurve.Init(NO_CURVE, -30.0, 30.0, "CrossCurve");
    LayoutAxis.InitAngle(NAngle(0.0), minusTurn, turn, "LayoutAxis");
    Prism.Init(0.0, -30.0, 30.0, "Prism");
    PrismAxis.InitAngle(NAngle(0.0), minusTurn, turn, "PrismAxis");
    Index.Init(DEFAULT_INDEX, 1.0, 2.0, "Index");

    // Each row holds the same object twice, as NParam for the group and checks and as NUIParam for
    // unit and label.
    const struct {
        NParam* param;
        NUIParam* ui;
        int unit;
        const char* label;
        const char* key;
    } members[] = {
        {&BaseCurve, &BaseCurve, UNIT_DIOPTRES, "Base", "ERR_BASE_CURVE_INVALID"},
        {&CrossCurve, &CrossCurve, UNIT_DIOPTRES, "Curve", "ERR_CROSS_CURVE_INVALID"},
        {&LayoutAxis, &LayoutAxis, UNIT_DEGREES, "LayoutAxis", "ERR_LAYOUT_AXIS_INVALID"},
        {&Prism, &Prism, UNIT_DIOPTRES, "Prism", "ERR_PRISM_INVALID"},
        {&PrismAxis, &PrismAxis, UNIT_DEGREES, "PrismAxis", "ERR_PRISM_AXIS_INVALID"},
        {&Index, &Index, 0, "Index", "ERR_INDEX_INVALID"},
    };
    for (const auto& member : members) {
        member.ui->SetUnit(member.unit);
        member.ui->SetUILabel(member.label);
        // An emptied curve, axis or prism is simply not given; only the index must be.
        if (member.param != &Index) {
            member.param->mInvalidWhenCleared = false;
        }
        mGroup.AddParam(member.param);
    }
    mChecks.SetLanguage(this);
    for (const auto& member : members) {
        mChecks.AddCheck(member.param, CURVE_CHECK_FLAGS, member.key);
    }
}

// The group and checks are not copied: they were filled with pointers to this object's own
// parameters.
NLensCurve& NLensCurve::operator=(const NLensCurve& other)
{
    if (this == &other) {
        return *this;
    }
    mFront = other.mFront;
    BaseCurve = other.BaseCurve;
    CrossCurve = other.CrossCurve;
    LayoutAxis = other.LayoutAxis;
    Prism = other.Prism;
    PrismAxis = other.PrismAxis;
    Index = other.Index;
    return *this;
}

void NLensCurve::Clear()
{
    BaseCurve.SetValue(NO_CURVE);
    CrossCurve.SetValue(NO_CURVE);
    LayoutAxis.SetValue(0.0);
    Prism.SetValue(0.0);
    PrismAxis.SetValue(0.0);
    Index.SetValue(DEFAULT_INDEX);
}

// Power moves from base to cross with the squared sine of the angle from the layout axis. With
// base 6, cross 8 and axis 0 it is 6 at 0 degrees, 7 at 45 and 8 at 90.
double NLensCurve::GetLensCurve(const NAngle& meridian) const
{
    if (!CrossCurve.IsValid()) {
        return BaseCurve.GetValue();
    }
    if (!BaseCurve.IsValid()) {
        return 0.0;
    }
    const double base = BaseCurve.GetValue();
    // An empty cross curve means a spherical surface, so the base applies at every meridian.
    const double difference = CrossCurve.IsEmpty() ? 0.0 : CrossCurve.GetValue() - base;
    const double phi = meridian.GetRadians() - (LayoutAxis.IsValid() ? LayoutAxis.GetValue() : 0.0);
    const double s = std::sin(phi);
    return base + difference * s * s;
}

double NLensCurve::GetLensSag(const NAngle& meridian, double r, bool positive) const
{
    const double power = GetLensCurve(meridian);
    double sag = 0.0;
    if (power != 0.0) {
        const double radius = 1000.0 * (Index.GetValue() - 1.0) / std::fabs(power);
        // Past the radius the root would be of a negative number, so the height stops at the
        // radius. Index 1.53 and power 5.3 give radius 100; at r = 20 the sag is about 2.02.
        sag = r > radius ? radius : radius - std::sqrt(radius * radius - r * r);
        if (power < 0.0) {
            sag = -sag;
        }
    }
    // Flipped before the prism is added, so the prism keeps its own sign.
    if (!positive) {
        sag = -sag;
    }
    return sag + GetPrismThickness(meridian, r);
}

// Signed: prism 2 at r = 26.5 adds 1 along the prism axis, 0 across it and -1 opposite.
double NLensCurve::GetPrismThickness(const NAngle& meridian, double r) const
{
    if (!Prism.IsValid() || !PrismAxis.IsValid()) {
        return 0.0;
    }
    return r * Prism.GetValue() * std::cos(PrismAxis.GetValue() - meridian.GetRadians()) / PRISM_DIVISOR;
}

NAngle NLensCurve::GetLensAngle(const NShapePoint& point)
{
    const double power = GetLensCurve(NAngle(point.A.mValue));
    // A flat surface gets a huge radius, which avoids dividing by zero and gives a tilt of
    // practically 0. Power 5.3 gives radius 100, so a point at R = 50 tilts by 30 degrees.
    const double radius = power == 0.0 ? FLT_MAX : TILT_CONSTANT / std::fabs(power);
    // Beyond the tilt radius there is no real arcsine: the surface stands upright there.
    const double sine = std::max(-1.0, std::min(1.0, point.R.GetValue() / radius));
    return NAngle(std::asin(sine));
}

} // namespace NJob
