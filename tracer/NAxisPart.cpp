/*
 * Holds what an axis needs whatever moves it: its texts, its parameters, the at-target test and
 * the choice of jog command. The name given to the constructor steers most of this, as it is the
 * key of the title text, decides whether the switch parameters exist and selects the jog command.
 * Commands read the parameters through the axis, and errors leave as a text id of the axis class
 * together with the positions of that moment.
 */
#include "tracer/NAxisPart.h"

#include "tracer/NAxisPart_Language.h"
#include "tracer/TracerText.h"
#include "tracer/TraceInterface.h"

// Other code finds a text by the exact spelling of its key, so a key changed here must be changed
// wherever it is used. Names between percent signs, such as %AXIS_ID%, have to match the variables
// set in GetErrorStringVar.
void NAxisPart_Language::DefineText()
{
    // These first keys are axis names: the constructor uses the name it is given as the key of the
    // part's title.
    SetText("Size", "Size");
    SetText("Bevel", "Bevel");
    SetText("Axis", "Axis");
    // The key must equal the name compared in IsCarriage letter for letter, or the carriage has no
    // title text.
    SetText("Carraige", "Carraige");
    SetText("TITLE_AXIS_X", "X axis");
    SetText("TITLE_AXIS_Z", "Z axis");
    SetText("TITLE_AXIS_C", "C axis");
    SetText("TITLE_AXIS_D", "D axis");
    SetText("TITLE_AXIS_P", "P axis");
    SetText("TITLE_AXIS_?", "Unknown axis");
    SetText("REVISION", "Rev.");
    SetText("HAS_BEEN_HOMED", "Has been homed");
    SetText("AXIS_ON", "Axis on");
    SetText("MOTION_COMPLETE", "Motion complete");
    SetText("MOTION_NOT_COMPLETE", "Motion not complete");
    SetText("CTRL_ENABLED", "Controller enabled");
    SetText("CTRL_POWERED", "Controller powered");
    SetText("CTRL_ERROR", "Controller error");
    SetText("ERR_DOOR_NOT_CLOSED", "The door is not closed: axis %AXIS_ID% cannot move.");
    SetText("HOME_SWITCH", "Home switch");
    SetText("HOME_SWITCH_TYPE", "Home switch type");
    SetText("LIMIT_SWITCH", "Limit switch");
    SetText("RIGHT_SWITCH", "Right Switch");
    SetText("LEFT_SWITCH", "Left Switch");
    SetText("LENS_SWITCH", "Lens Switch");
    SetText("INDEX_POS", "Index position");
    SetText("HOME_POS_ERR_MM", "Home position error (mm)");
    SetText("HOME_POS_ERR_DEG", "Home position error (deg)");
    SetText("BACKLASH_COMP", "Backlash compensation");
    SetText("ACTUAL_POSITION_MM", "Actual Position (mm)");
    SetText("ACTUAL_POSITION_DEG", "Actual Position (deg)");
    SetText("TARGET_POSITION_MM", "Target Position (mm)");
    SetText("TARGET_POSITION_DEG", "Target Position (deg)");
    SetText("INC_POSITION_MM", "Incremental move (mm)");
    SetText("INC_POSITION_DEG", "Incremental move (deg)");
    SetText("TARGET_SPEED_DEG", "Target speed (deg/s)");
    SetText("TARGET_ACCELERATION_DEG", "Target acceleration (deg/s2)");
    SetText("TARGET_SPEED_MM", "Target speed (mm/s)");
    SetText("TARGET_ACCELERATION_MM", "Target acceleration (mm/s2)");
    SetText("ERR_AXIS_NOT_ON", "Axis %AXIS_ID% is not on.");
    // POS_ERROR is signed, target minus actual, so a negative figure means that the axis stands
    // beyond its target.
    SetText("ERR_NOT_AT_TARGET", "Axis %AXIS_ID% is not at target position. Position error=%POS_ERROR%.");
    SetText("ERR_INC_MOVE_NOT_AT_TARGET",
            "Axis %AXIS_ID% is not at the target of its incremental move. Position error=%POS_ERROR%.");
    SetText("ERR_CLAMP_HITS_CEILING",
            "The lens clamp is open and will hit the Z-Axis ceiling using the current Target Position.");
    SetText("ERR_POSITION_PREVENTS_OPENING",
            "The lens clamp cannot be open at this location.\n Please set the Z-Axis Target Position below 65.00.");
    SetText("COMMAND_INIT", "Init");
    SetText("ERR_UNABLE_INIT", "Unable to initialise axis %AXIS_ID%.");
    SetText("ERR_INIT_TIMEOUT", "Timeout initialising axis %AXIS_ID%.");
    SetText("COMMAND_HOME", "Home");
    SetText("COMMAND_TEST_HOME", "Test Home");
    SetText("ERR_NOT_HOMED", "Axis %AXIS_ID% is not homed.");
    SetText("ERR_UNABLE_TO_HOME", "Unable to home axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_HOMING", "Timeout homing axis %AXIS_ID%.");
    SetText("ERR_HOMING_MOVE_INTO_SWITCH", "Axis %AXIS_ID% did not reach its home switch.");
    SetText("ERR_HOMING_MOVE_OUT_SWITCH", "Axis %AXIS_ID% did not leave its home switch.");
    SetText("ERR_HOMING_INDEX_PULSE", "Axis %AXIS_ID% found no index pulse while homing.");
    SetText("COMMAND_RIGHT", "Right");
    SetText("ERR_NOT_RIGHT", "Axis %AXIS_ID% is not at the right.");
    SetText("ERR_UNABLE_TO_MOVE_RIGHT", "Axis %AXIS_ID% is unable to move to the right.");
    SetText("ERR_TIMEOUT_RIGHT", "Timeout moving axis %AXIS_ID% to the right.");
    SetText("COMMAND_LEFT", "Left");
    SetText("ERR_NOT_LEFT", "Axis %AXIS_ID% is not at the left.");
    SetText("ERR_UNABLE_TO_MOVE_:EFT", "Axis %AXIS_ID% is unable to move to the left.");
    SetText("ERR_TIMEOUT_LEFT", "Timeout moving axis %AXIS_ID% to the left.");
    SetText("COMMAND_MOVE_TO", "Move To");
    SetText("MOTION_INCOMPLETE_ERR_NOT_AT_TARGET", "Motion incomplete: axis %AXIS_ID% is not at target position.");
    SetText("ERR_UNABLE_TO_MOVE_TO", "Axis %AXIS_ID% is unable to move to target position.");
    SetText("ERR_TIMEOUT_MOVING_TO", "Timeout moving axis %AXIS_ID% to target position.");
    // The line break is part of the label and puts the sign on a second line.
    SetText("COMMAND_INC_PLUS", "Inc. Move\n(+)");
    SetText("COMMAND_INC_MINUS", "Inc. Move\n(-)");
    SetText("ERR_UNABLE_TO_INC_MOVE_TO", "Axis %AXIS_ID% is unable to make its incremental move.");
    SetText("ERR_TIMEOUT_INC_MOVING_TO", "Timeout in the incremental move of axis %AXIS_ID%.");
    SetText("COMMAND_TURN_ON", "Turn On");
    SetText("ERR_NOT_ON", "Axis %AXIS_ID% is not on.");
    SetText("ERR_UNABLE_TO_TURN_ON", "Unable to turn axis %AXIS_ID% on.");
    SetText("ERR_TIMEOUT_TURNING_ON", "Timeout turning axis %AXIS_ID% on.");
    SetText("COMMAND_TURN_OFF", "Turn Off");
    SetText("ERR_NOT_OFF", "Axis %AXIS_ID% is not off.");
    SetText("ERR_UNABLE_TO_TURN_OFF", "Unable to turn axis %AXIS_ID% off.");
    SetText("ERR_TIMEOUT_TURNING_OFF", "Timeout turning axis %AXIS_ID% off.");
    SetText("COMMAND_STOP", "STOP");
    SetText("ERR_NOT_STOPPED", "Axis %AXIS_ID% is not stopped.");
    SetText("ERR_UNABLE_TO_STOP", "Unable to stop axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_STOPPING", "Timeout stopping axis %AXIS_ID%.");
    SetText("COMMAND_MOVE_TO_LIMIT", "Move To Limit");
    SetText("COMMAND_MOVE_TO_LIMIT_NOT_ALLOWED", "Axis %AXIS_ID% may not move to its limit.");
    SetText("ERR_NOT_AT_LIMIT", "Axis %AXIS_ID% is not at its limit.");
    SetText("ERR_UNABLE_TO_MOVE_TO_LIMIT", "Axis %AXIS_ID% is unable to move to its limit.");
    SetText("ERR_TIMEOUT_MOVING_TO_LIMIT", "Timeout moving axis %AXIS_ID% to its limit.");
    SetText("COMMAND_MODULO", "Modulo");
    SetText("COMMAND_MODULO_NOT_ALLOWED", "Axis %AXIS_ID% does not allow a modulo.");
    SetText("ERR_NO_MODULO_SET", "Axis %AXIS_ID% has no modulo set.");
    SetText("ERR_UNABLE_TO_SET_MODULO", "Unable to set the modulo of axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_SETTING_MODULO", "Timeout setting the modulo of axis %AXIS_ID%.");
    SetText("ERR_ERROR_ON_AXIS", "Axis %AXIS_ID% reports an error.");
    SetText("ERR_SIM_CTRL", "Axis %AXIS_ID% runs on a simulated controller.");
    SetText("ERR_BASE_INIT_FAILED", "The base initialisation of axis %AXIS_ID% failed.");
    SetText("ERR_FULL_INIT_FAILED", "The full initialisation of axis %AXIS_ID% failed.");
    SetText("COMMAND_ALIGN_PHASES", "Align Phases");
    SetText("ERR_NOT_ALIGN_PHASES", "The phases of axis %AXIS_ID% are not aligned.");
    SetText("ERR_UNABLE_TO_ALIGN_PHASES", "Unable to align the phases of axis %AXIS_ID%.");
    SetText("ERR_TIMEOUT_ALIGN_PHASES", "Timeout aligning the phases of axis %AXIS_ID%.");
    SetText("COMMAND_RESETPOS", "Reset Position");
    SetText("ERR_UNABLE_RESETPOS", "Unable to reset the position of axis %AXIS_ID%.");
    SetText("ERR_RESETPOS_TIMEOUT", "Timeout resetting the position of axis %AXIS_ID%.");
    SetText("COMMAND_MOVEMENT_TEST", "Test Motion");
}

namespace {

// As a free function this can be called in the constructor's base initialisers, before there is an
// object to ask for its class id.
const NUtils::NWClassID& AxisClass()
{
    return TracerText::ClassOf<NAxisPart_Language>();
}

// Disabling the flag does not stop code from setting it: SlowUpdate of the revision-A axis still
// writes the switch flags with SetValue.
void InitReadOnlyFlag(NUIBoolParam& flag, bool value, const char* name, const char* label)
{
    flag.Init(value, name);
    flag.SetUILabel(label);
    flag.SetEnabled(false);
}

} // namespace

// The bases are built before mName, so they are given the name parameter; using mName there would
// read a string that does not exist yet.
NAxisPart::NAxisPart(std::string revision, std::string name)
    : NWLanguage(AxisClass()), NPart(name, NUtils::NWStringID(&AxisClass(), name.c_str()), revision), mName(name)
{
    // Actual and target position both start at 0, so a new axis counts as being at its target
    // until one of them changes.
    mActualPosition.Init(0.0, -10000.0, 10000.0, "ActualPosition");
    mActualPosition.SetUILabel("ActualPosition");
    mActualPosition.SetEnabled(false);
    mTargetPosition.Init(0.0, -10000.0, 10000.0, "TargetPosition");
    mTargetPosition.SetUILabel("TargetPosition");
    // The flag starts as true, which lets the precondition of the revision-A stop command pass
    // from the beginning.
    InitReadOnlyFlag(mIsOn, true, "IsOn", "IsOn");
    // The range has no negative values, because the direction comes from the plus or minus command
    // and not from a sign.
    mIncrement.Init(10.0, 0.0, 360.0, "IncPosition");
    InitReadOnlyFlag(mHasBeenHomed, false, "HasBeenHomed", "HasBeenHomed");
    mRevision.SetEnabled(false);

    const auto label = [](const char* key) { return NUtils::NWStringID(&AxisClass(), key); };
    // On any other axis the three switch pointers stay null, so code must check IsCarriage before
    // it uses them. The check works here because mName is already set when the constructor body
    // runs.
    if (IsCarriage()) {
        mRightSwitch = std::make_unique<NUIBoolParam>();
        mLensSwitch = std::make_unique<NUIBoolParam>();
        mLeftSwitch = std::make_unique<NUIBoolParam>();
        InitReadOnlyFlag(*mRightSwitch, false, "RightSwitch", "Right Switch");
        InitReadOnlyFlag(*mLensSwitch, false, "LensSwitch", "Lens Switch");
        InitReadOnlyFlag(*mLeftSwitch, false, "LeftSwitch", "Left Switch");
        // The status list gets plain pointers; the axis keeps ownership through its unique_ptr
        // members.
        AddStatus(label("RIGHT_SWITCH"), mRightSwitch.get());
        AddStatus(label("LEFT_SWITCH"), mLeftSwitch.get());
        AddStatus(label("LENS_SWITCH"), mLensSwitch.get());
    }
    // The revision and the actual position, both disabled above, are listed as status, while the
    // two values left enabled are listed as settings.
    AddStatus(label("REVISION"), &mRevision);
    AddStatus(label("ACTUAL_POSITION_MM"), &mActualPosition);
    AddSetting(label("TARGET_POSITION_MM"), &mTargetPosition);
    AddSetting(label("INC_POSITION_MM"), &mIncrement);
}

// The commands point to this axis and observe its parameters. Deleting them in the destructor body
// removes them while those members still exist, since members are destroyed only after the body
// and the base classes later still.
NAxisPart::~NAxisPart()
{
    DeleteCommands();
}

// Each position is read once, so the error always agrees with the two positions reported beside
// it.
NUtils::NWStringVar NAxisPart::GetErrorStringVar() const
{
    NUtils::NWStringVar variables("AXIS_ID", mName);
    const double actual = mActualPosition.GetValue();
    const double target = mTargetPosition.GetValue();
    variables.Set("ACTUAL_POS", actual);
    variables.Set("TARGET_POS", target);
    // With target 12 and actual 10 the error is 2; with actual 13 it is -1.
    variables.Set("POS_ERROR", target - actual);
    return variables;
}

// The key must be one from DefineText. The positions are read at the throw, so they describe the
// axis as it stood when the error was found.
void NAxisPart::ThrowException(const std::string& key) const
{
    throw NUtils::NWException(NUtils::NWStringID(&GetClassID(), key.c_str()), GetErrorStringVar());
}

// Both limits are exclusive and lie 0.75 * 0.1 = 0.075 from the target, in the unit of the axis.
// For a target of 10, an actual position of 10.07 is inside and 10.08 is outside. A NaN in either
// value fails the comparisons and counts as not at target.
bool NAxisPart::IsAtTarget() const
{
    const double actual = mActualPosition.GetValue();
    const double target = mTargetPosition.GetValue();
    return target - AT_TARGET_DISTANCE < actual && actual < target + AT_TARGET_DISTANCE;
}

// The choice rests on an exact match of the name, so a new axis name needs its own branch here.
int32_t NAxisPart::GetJogCommand(bool plus) const
{
    if (mName == "Axis") {
        // Here the directions are crossed: plus selects THETA_MINUS, whereas on Size and Bevel
        // plus selects the command with the same sign.
        return plus ? TraceInterface::THETA_MINUS : TraceInterface::THETA_PLUS;
    }
    if (mName == "Size") {
        return plus ? TraceInterface::SIZE_PLUS : TraceInterface::SIZE_MINUS;
    }
    if (mName == "Bevel") {
        return plus ? TraceInterface::BEVEL_PLUS : TraceInterface::BEVEL_MINUS;
    }
    // Plus means right and minus means left for the carriage.
    if (IsCarriage()) {
        return plus ? TraceInterface::CARRIAGE_RIGHT : TraceInterface::CARRIAGE_LEFT;
    }
    return 0;
}
