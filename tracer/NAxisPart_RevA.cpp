/*
 * Runs an axis on the real instrument. The factory builds the axis and then its commands; a jog
 * goes to the tracer worker by way of TraceInterface, and positions come back through the shared
 * encoder array. Only the carriage asks for a new read-out, so the other axes depend on its
 * updates for fresh positions.
 */
#include "tracer/NAxisPart_RevA.h"

#include "tracer/SPILink.h"
#include "tracer/TraceInterface.h"

#include <cstdio>

namespace {

const char* const kClassName = "NAxisPart_RevA";

// Counts per unit of the four encoders.
constexpr double kSizeCountsPerRadian = 24998.147905920978;
constexpr double kDegreesPerRadian = 57.29577791868205;
constexpr double kBevelCountsPerMm = 50.13;
constexpr double kThetaCountsPerRadian = 5092.958037216182;
constexpr double kGradPerRadian = 63.661975465202275;

// Indexes into gEncoderData; they must match the order in which the read-out fills it.
constexpr int kCarriageEncoder = 0;
constexpr int kThetaEncoder = 1;
constexpr int kSizeEncoder = 2;
constexpr int kBevelEncoder = 3;

} // namespace

NAxisPart_RevA::NCommandStop::NCommandStop(NAxisPart_RevA* axis)
    : NAxisCommand(axis, kClassName, {"COMMAND_STOP", 2000, "ERR_UNABLE_TO_STOP", "ERR_TIMEOUT_STOPPING"})
{
    mExecuteWhenDone = true;
    Observe(&axis->mIsOn);
}

void NAxisPart_RevA::NCommandStop::CheckPrecondition()
{
    if (!mAxis->mIsOn.GetValue()) {
        mAxis->ThrowException("ERR_AXIS_NOT_ON");
    }
}

NAxisPart_RevA::NCommandIncrement::NCommandIncrement(NAxisPart_RevA* axis, bool plus)
    : NAxisIncrementCommand(axis, kClassName, plus, 10000)
{
    mExecuteWhenDone = true;
    Update();
}

void NAxisPart_RevA::NCommandIncrement::ExecuteCommand()
{
    const int32_t id = mAxis->GetJogCommand(mPlus);
    const char* const direction = mPlus ? "plus" : "minus";
    std::printf("execute inc %s for command %d\n", direction, id);
    TraceInterface::GetInstance()->ExecuteCommand(std::make_shared<TRACER_COMMAND>(id, 2, 0), true);
    std::printf("finish execute inc %s for command %d\n", direction, id);
    std::fflush(stdout);
    // Done means that the worker call has returned, not that the target was reached. If the call
    // throws, this line is skipped.
    SetIsDone(true);
}

NAxisPart_RevA::NCommandMovementTest::NCommandMovementTest(NAxisPart_RevA* axis)
    : NAxisCommand(axis, kClassName,
                   {"COMMAND_MOVEMENT_TEST", 10000, "ERR_UNABLE_TO_MOVE_MOVEMENTTEST", "ERR_TIMEOUT_MOVEMENTTEST"})
{
    Observe(&axis->mActualPosition);
    Observe(&axis->mIsOn);
    Update();
}

void NAxisPart_RevA::NCommandMovementTest::CheckPrecondition()
{
    mAxis->CheckMainPowerLine();
}

std::unique_ptr<NAxisPart_RevA> NAxisPart_RevA::CreateIfRevMatch(const std::string& revision, const std::string& name)
{
    if (revision != "A") {
        return nullptr;
    }
    auto axis = std::make_unique<NAxisPart_RevA>("A", name);
    // The command constructors observe parameters of the axis, so the axis must be complete first.
    // Their plain pointer stays valid after the return, because moving the unique_ptr does not
    // move the axis.
    axis->CreateCommands<NCommandStop, NCommandIncPlus, NCommandIncMinus, NCommandMovementTest>(axis.get());
    return axis;
}

NAxisPart_RevA::NAxisPart_RevA(std::string revision, std::string name)
    : NAxisPart(std::move(revision), std::move(name))
{
}

bool NAxisPart_RevA::SlowUpdate(bool)
{
    // One read-out serves all four axes. An axis updated before the carriage in the same round
    // still shows the counts of the previous read-out.
    if (IsCarriage()) {
        TraceInterface::GetInstance()->ExecuteCommand(
            std::make_shared<TRACER_COMMAND>(TraceInterface::READ_ENCODERS, 2, 0), true);
    }
    const std::string& name = GetName();
    if (name == "Size") {
        // Counts become radians and then degrees, at about 436.3 counts per degree: 4363 counts
        // give 10 degrees.
        mActualPosition.SetValue(static_cast<double>(gEncoderData[kSizeEncoder]) / kSizeCountsPerRadian *
                                 kDegreesPerRadian);
    } else if (name == "Bevel") {
        // For example, 5013 counts give 100 mm.
        mActualPosition.SetValue(static_cast<double>(gEncoderData[kBevelEncoder]) / kBevelCountsPerMm);
    } else if (name == "Axis") {
        // The result is in grads, 400 to a turn, at 80 counts each: 8000 counts give 100, a
        // quarter turn.
        mActualPosition.SetValue(static_cast<double>(gEncoderData[kThetaEncoder]) / kThetaCountsPerRadian *
                                 kGradPerRadian);
    } else if (IsCarriage()) {
        // The carriage position is the raw count, without any scaling.
        mActualPosition.SetValue(static_cast<double>(gEncoderData[kCarriageEncoder]));
        mRightSwitch->SetValue(gRightSwitch != 0);
        mLensSwitch->SetValue(gLensSwitch != 0);
        mLeftSwitch->SetValue(gLeftSwitch != 0);
    }
    return true;
}
