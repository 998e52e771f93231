#pragma once

#include "params/NUIBoolParam.h"
#include "params/NUIDoubleParam.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "utils/NWLanguage.h"
#include "utils/NWStringVar.h"

#include <memory>
#include <string>


// One motion axis of the tracer: "Size" (stylus arm angle), "Bevel" (stylus
// height), "Axis" (theta) or "Carraige" (carriage travel with the holder switches).
// The revision-A axis follows the encoders and jogs through the tracer worker; the
// simulated one moves through the simulator.
class NAxisPart : public NUtils::NWLanguage, public NPart {
public:
    static constexpr double POSITION_WINDOW = 0.1;
    // The increments count the axis at its target strictly within this distance.
    static constexpr double AT_TARGET_DISTANCE = 0.75 * POSITION_WINDOW;

    NAxisPart(std::string revision, std::string name);
    ~NAxisPart() override;

    // AXIS_ID, ACTUAL_POS, TARGET_POS and POS_ERROR (target minus actual).
    NUtils::NWStringVar GetErrorStringVar() const;
    [[noreturn]] void ThrowException(const std::string& key) const;
    bool IsAtTarget() const;
    const std::string& GetName() const { return mName; }
    bool IsCarriage() const { return mName == "Carraige"; }
    // The tracer worker's jog command of this axis, 0 for an unknown axis.
    int32_t GetJogCommand(bool plus) const;

    NPartCommand* mIncPlus = nullptr;
    NPartCommand* mIncMinus = nullptr;
    NPartCommand* mStop = nullptr;
    NPartCommand* mMovementTest = nullptr;

    NUIDoubleParam mActualPosition;
    NUIDoubleParam mTargetPosition;
    NUIBoolParam mIsOn;
    NUIDoubleParam mIncrement;
    NUIBoolParam mHasBeenHomed;
    // The holder switches, carriage only.
    std::unique_ptr<NUIBoolParam> mRightSwitch;
    std::unique_ptr<NUIBoolParam> mLeftSwitch;
    std::unique_ptr<NUIBoolParam> mLensSwitch;

protected:
    // Builds the commands every axis has, in the order stop, plus, minus and, on the
    // carriage, movement test; the stop command becomes the part's hardware stop.
    template <typename Stop, typename Plus, typename Minus, typename MovementTest, typename Axis>
    void CreateCommands(Axis* axis)
    {
        mStop = AddCommand(std::make_unique<Stop>(axis));
        mIncPlus = AddCommand(std::make_unique<Plus>(axis));
        mIncMinus = AddCommand(std::make_unique<Minus>(axis));
        if (IsCarriage()) {
            mMovementTest = AddCommand(std::make_unique<MovementTest>(axis));
        }
        mStop->mIsStopCommand = true;
    }

private:
    std::string mName;
};
