#pragma once

#include "job/NJobGroup.h"
#include "job/NJobValidCheck.h"
#include "params/NUIAngleParam.h"
#include "params/NUIDoubleParam.h"
#include "utils/NAngle.h"
#include "utils/NWLanguage.h"

namespace NJob {

class NShapePoint;

// One lens surface: base and cross curve (dioptres), the axis of the cross curve, a
// prism with its axis, and the refractive index. It gives the surface power, sagitta,
// prism thickness and surface tilt in any meridian.
class NLensCurve : public NUtils::NWLanguage {
public:
    // A null parent gives a curve whose group is linked nowhere (the lens's backups).
    NLensCurve(bool front, const char* name, NSetupGroup* parent);
    NLensCurve(const NLensCurve&) = delete;
    ~NLensCurve() override = default;

    // Values, flags, defaults, limits and UI attributes of all six parameters and the
    // front flag; names and group membership stay.
    NLensCurve& operator=(const NLensCurve& other);

    // Both curves back to their invalid default, no prism, index 1.53.
    void Clear();

    // Dioptres in the meridian.
    virtual double GetLensCurve(const NAngle& meridian) const;
    // Millimetres above the vertex at distance r from the centre, prism included.
    virtual double GetLensSag(const NAngle& meridian, double r, bool positive) const;
    virtual double GetPrismThickness(const NAngle& meridian, double r) const;
    // The tilt of the surface at the outline point.
    virtual NAngle GetLensAngle(const NShapePoint& point);

    bool IsFront() const { return mFront; }
    NJobGroup& GetGroup() { return mGroup; }
    const NJobValidCheck& GetChecks() const { return mChecks; }

private:
    bool mFront;
    NJobGroup mGroup;
    NJobValidCheck mChecks;

public:
    NUIDoubleParam BaseCurve;
    NUIDoubleParam CrossCurve;
    NUIAngleParam LayoutAxis;
    NUIDoubleParam Prism;
    NUIAngleParam PrismAxis;
    NUIDoubleParam Index;
};

} // namespace NJob
