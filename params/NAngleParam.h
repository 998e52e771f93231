#pragma once

#include "params/NDoubleParam.h"
#include "utils/NAngle.h"

// An angle setting. Value, limits and default are held in radians, the default
// included; degrees appear only in texts: SetValueAsString reads degrees and ToString
// writes them with 12 decimals. The default's text (GetDefaultToString and
// SetDefaultValueAsString) stays in radians, so defaults copied between groups keep
// their number.
class NAngleParam : public NDoubleParam {
public:
    NAngleParam() : NAngleParam(ANGLE_PARAM) {}

    virtual void InitAngle(const NAngle& defaultValue, const NAngle& min, const NAngle& max, std::string name);

    void SetAngle(const NAngle& angle);
    void SetDegrees(double degrees, bool force = false, void* hint = nullptr, bool notify = true, bool updateLink = true);
    void SetRadians(double radians, bool force = false, void* hint = nullptr, bool notify = true, bool updateLink = true);
    // The effective value (the default while not valid).
    double GetDegrees() const;
    NAngle GetAngle() const { return NAngle(GetValue()); }

    void SetValueAsString(std::string text, bool force, void* hint, bool notify) override;
    void ResetToDefault() override;
    std::string ToString() const override;

protected:
    explicit NAngleParam(int type) : NDoubleParam(type, true) {}
};
