#pragma once

#include "params/NAngleParam.h"
#include "params/NUIParam.h"

// An angle with UI attributes; InitAngle also gives it its name as label.
class NUIAngleParam : public NUIParam, public NAngleParam {
public:
    NUIAngleParam() : NAngleParam(UI_ANGLE_PARAM) {}
    // As the double form.
    NUIAngleParam& operator=(const NUIAngleParam& other);

    void InitAngle(const NAngle& defaultValue, const NAngle& min, const NAngle& max, std::string name) override;

    NParam& GetParamPart() override { return *this; }
    const NParam& GetParamPart() const override { return *this; }
};
