/*
 * Runs an axis's commands against a simulator in place of motors. An increment hands the jog
 * command to TraceInterface, then schedules a delayed write of the target into the actual
 * position. The stop withdraws such writes under the name that both take from GetMoveName.
 * CreateIfRevMatch builds the axis and attaches its commands; the constructor here creates none.
 */
#include "tracer/NAxisPart_Simulated.h"

#include "tracer/NSimulator.h"
#include "tracer/NSimulatorCommand_SET_VALUE.h"
#include "tracer/TraceInterface.h"

namespace {

const char* const kClassName = "NAxisPart_Simulated";

} // namespace

NAxisPart_Simulated::NCommandStop::NCommandStop(NAxisPart_Simulated* axis)
    : NAxisCommand(axis, kClassName, {"COMMAND_STOP", 1000, "ERR_UNABLE_TO_STOP", "ERR_TIMEOUT_STOPPING"})
{
    mExecuteWhenDone = true;
    Observe(&axis->mIsOn);
    Update();
}

void NAxisPart_Simulated::NCommandStop::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
    if (!mAxis->mIsOn.GetValue()) {
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
    }
}

void NAxisPart_Simulated::NCommandStop::ExecuteCommand()
{
    auto* axis = static_cast<NAxisPart_Simulated*>(mAxis);
    if (axis->mSimulator != nullptr) {
        // Cancelling goes by name: it has to be the name the move was scheduled under, or the
        // pending move would still arrive.
        axis->mSimulator->CancelCommands(axis->GetMoveName());
    }
}

NAxisPart_Simulated::NCommandIncrement::NCommandIncrement(NAxisPart_Simulated* axis, bool plus)
    : NAxisIncrementCommand(axis, kClassName, plus, 2000)
{
    Update();
}

void NAxisPart_Simulated::NCommandIncrement::ExecuteCommand()
{
    // Comes before the simulator test, so the jog command goes out without a simulator too, and
    // before the target is read, so a target it changes is the one the move uses.
    TraceInterface::GetInstance()->ExecuteCommand(std::make_shared<TRACER_COMMAND>(mAxis->GetJogCommand(mPlus), 0, 0),
                                                  false);
    auto* axis = static_cast<NAxisPart_Simulated*>(mAxis);
    if (axis->mSimulator == nullptr) {
        return;
    }
    // The target is read now, not after the delay. The command gets the address of
    // mActualPosition, so the axis has to outlive a pending move.
    axis->mSimulator->AddCommand(std::make_unique<NSimulatorCommand_SET_VALUE>(
        axis->GetMoveName(), MOVE_DELAY_MS, &axis->mActualPosition, axis->mTargetPosition.GetValue()));
}

void NAxisPart_Simulated::NCommandIncrement::CheckIsDone()
{
    if (!mAxis->IsAtTarget()) {
        mAxis->ThrowException("ERR_NOT_AT_TARGET");
    }
}

NAxisPart_Simulated::NCommandMovementTest::NCommandMovementTest(NAxisPart_Simulated* axis)
    : NAxisCommand(axis, kClassName,
                   {"COMMAND_MOVEMENT_TEST", 15000, "ERR_UNABLE_TO_MOVE_MOVEMENT_TEST", "ERR_TIMEOUT_MOVEMENT_TEST"})
{
    Observe(&axis->mActualPosition);
    Observe(&axis->mIsOn);
    Update();
}

void NAxisPart_Simulated::NCommandMovementTest::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
}

std::unique_ptr<NAxisPart_Simulated> NAxisPart_Simulated::CreateIfRevMatch(const std::string& revision,
                                                                           NSimulator* simulator,
                                                                           const std::string& name)
{
    if (revision == "NONE") {
        return nullptr;
    }
    auto axis = std::make_unique<NAxisPart_Simulated>(name, simulator);
    axis->CreateCommands<NCommandStop, NCommandIncPlus, NCommandIncMinus, NCommandMovementTest>(axis.get());
    // The axis starts at 0 and counts as homed, without a homing run.
    axis->mActualPosition.SetValue(0.0);
    axis->mHasBeenHomed.SetValue(true);
    return axis;
}

NAxisPart_Simulated::NAxisPart_Simulated(std::string name, NSimulator* simulator)
    : NAxisPart("Simulated", std::move(name)), mSimulator(simulator)
{
}

std::string NAxisPart_Simulated::GetMoveName() const
{
    return "MOVE_TO " + GetName();
}
