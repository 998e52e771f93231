/*
 * Gives both increment directions the same precondition, built on the target window of the axis;
 * only the label and the stored direction differ.
 */
#include "tracer/NAxisIncrementCommand.h"

#include "tracer/NAxisPart.h"

namespace {

NAxisCommand::Definition IncrementDefinition(bool plus, int timeoutMs)
{
    return {plus ? "COMMAND_INC_PLUS" : "COMMAND_INC_MINUS", timeoutMs, "ERR_UNABLE_TO_MOVE_TO",
            "ERR_TIMEOUT_MOVING_TO"};
}

} // namespace

NAxisIncrementCommand::NAxisIncrementCommand(NAxisPart* axis, std::string partClass, bool plus, int timeoutMs)
    : NAxisCommand(axis, std::move(partClass), IncrementDefinition(plus, timeoutMs)), mPlus(plus)
{
    // IsAtTarget depends on the first two values, so a change in either can alter the outcome of
    // CheckPrecondition.
    Observe(&axis->mActualPosition);
    Observe(&axis->mTargetPosition);
    Observe(&axis->mHasBeenHomed);
    Observe(&axis->mIsOn);
}

// This only ever clears the done state; inside the window it is left as it was.
void NAxisIncrementCommand::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (!mAxis->IsAtTarget()) {
        SetIsDone(false);
    }
}
