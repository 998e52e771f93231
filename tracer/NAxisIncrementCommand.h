#pragma once

#include "tracer/NAxisCommand.h"

// The increment of an axis in one direction. It is needed while the axis stands
// outside the window around its target position.
class NAxisIncrementCommand : public NAxisCommand {
public:
    NAxisIncrementCommand(NAxisPart* axis, std::string partClass, bool plus, int timeoutMs);

    void CheckPrecondition() override;

protected:
    bool mPlus;
};
