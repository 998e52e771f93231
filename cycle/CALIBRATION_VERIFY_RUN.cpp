/*
 * Turns the verification flags in the shared status into one manual verification state. It walks
 * the check-list keys and reuses the selection step of CALIBRATION_RUN, with VerificationFor
 * supplying the candidates. The command is neither read nor taken.
 */
#include "cycle/CALIBRATION_VERIFY_RUN.h"

#include "cycle/CALIBRATION_RUN.h"
#include "cycle/CALIBRATION_VERIFY_READY.h"
#include "cycle/CALIBRATION_VERIFY_RUN_Language.h"
#include "cycle/CycleText.h"
#include "cycle/NTracerCycleStatus.h"
#include "machine/VerificationCheckList.h"

void CALIBRATION_VERIFY_RUN_Language::DefineText() {}

namespace NTracerCycleStates {

CALIBRATION_VERIFY_RUN::CALIBRATION_VERIFY_RUN(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<CALIBRATION_VERIFY_RUN_Language>())
{
}

std::unique_ptr<NCycleState> CALIBRATION_VERIFY_RUN::GetNextState(NCycleCommand* command)
{
    (void)command;
    NTracerCycleStatus* status = mTracerStatus;
    // In key order of the check list.
    NUIBoolParam* flags[] = {&status->ACTION_VERIFY_FRAME_SIZE,       &status->ACTION_VERIFY_PATTERN_SIZE,
                             &status->ACTION_VERIFY_LENS_SIZE,        &status->ACTION_VERIFY_FRAME_AXIS_RIGHT,
                             &status->ACTION_VERIFY_FRAME_AXIS_LEFT,  &status->ACTION_VERIFY_PATTERN_AXIS};
    std::unique_ptr<NCycleState> chosen;
    // The key doubles as the index into flags, so the array must keep the order and number of the
    // check-list keys, 0 to 5.
    for (int key = VerificationCheckList::FRAME_SIZE; key <= VerificationCheckList::PATTERN_AXIS; ++key) {
        // A candidate is built for each key, selected or not. With keys 1 and 2 flagged, key 1
        // wins and the flag of key 2 stays set.
        CALIBRATION_RUN::CalibrateIfNeeded(chosen, *flags[key],
                                           CALIBRATION_VERIFY_READY::VerificationFor(key, status, mMachine, false));
    }
    if (chosen) {
        return chosen;
    }
    return std::make_unique<CALIBRATION_VERIFY_READY>(status, mMachine, false);
}

} // namespace NTracerCycleStates
