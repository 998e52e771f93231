/*
 * Turns the calibration flags in the shared status into one procedure state. GetNextState offers
 * each procedure to CalibrateIfNeeded in turn, and the first one whose flag is set fills the slot.
 * It ignores the command, so a waiting one is left for a later state.
 */
#include "cycle/CALIBRATION_RUN.h"

#include "cycle/CALIBRATION_BANDAID.h"
#include "cycle/CALIBRATION_FRAME_BEVEL.h"
#include "cycle/CALIBRATION_FRAME_SIZE_AXIS.h"
#include "cycle/CALIBRATION_LENS_SIZE.h"
#include "cycle/CALIBRATION_PATTERN_SIZE_AXIS.h"
#include "cycle/CALIBRATION_READY.h"
#include "cycle/CALIBRATION_RUN_Language.h"
#include "cycle/CycleText.h"
#include "cycle/NTracerCycleStatus.h"

void CALIBRATION_RUN_Language::DefineText() {}

namespace NTracerCycleStates {

CALIBRATION_RUN::CALIBRATION_RUN(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CALIBRATION_RUN_Language>())
{
}

void CALIBRATION_RUN::CalibrateIfNeeded(std::unique_ptr<NCycleState>& chosen, NUIBoolParam& flag,
                                        std::unique_ptr<NCycleState> candidate)
{
    // A filled slot also ends the call before the flag is touched, so lower-priority flags stay
    // set once a procedure is chosen.
    if (chosen || !flag.GetValue()) {
        return;
    }
    // Clearing the flag uses up the selection, so a later pass does not start the same procedure
    // again.
    flag.SetValue(false);
    chosen = std::move(candidate);
}

std::unique_ptr<NCycleState> CALIBRATION_RUN::GetNextState(NCycleCommand* command)
{
    (void)command;
    NTracerCycleStatus* status = mTracerStatus;
    std::unique_ptr<NCycleState> chosen;
    // The order of these calls is the priority. With the frame bevel and lens size flags set,
    // bevel is chosen and cleared, and lens size stays set. All the candidates are constructed
    // whatever their flags say, so their constructors run even for procedures that are dropped.
    CalibrateIfNeeded(chosen, status->ACTION_BANDAID_CALIBRATION,
                      std::make_unique<CALIBRATION_BANDAID>(status, mMachine));
    CalibrateIfNeeded(chosen, status->ACTION_FRAME_BEVEL_CALIBRATION,
                      std::make_unique<CALIBRATION_FRAME_BEVEL>(status, mMachine));
    CalibrateIfNeeded(chosen, status->ACTION_FRAME_SIZE_AXIS_CALIBRATION,
                      std::make_unique<CALIBRATION_FRAME_SIZE_AXIS>(status, mMachine));
    CalibrateIfNeeded(chosen, status->ACTION_LENS_SIZE_CALIBRATION,
                      std::make_unique<CALIBRATION_LENS_SIZE>(status, mMachine));
    CalibrateIfNeeded(chosen, status->ACTION_PATTERN_SIZE_AXIS_CALIBRATION,
                      std::make_unique<CALIBRATION_PATTERN_SIZE_AXIS>(status, mMachine));
    if (chosen) {
        return chosen;
    }
    return std::make_unique<CALIBRATION_READY>(status, mMachine);
}

} // namespace NTracerCycleStates
