/*
 * Runs the frame axis check for one eye and holds its operator texts. The constructor fixes the
 * eye and passes the text class to the base state; ExecuteState turns the eye into a request, and
 * the inherited Verify carries it out.
 */
#include "cycle/VERIFY_FRAME_AXIS.h"

#include "cycle/CycleText.h"
#include "cycle/VERIFY_FRAME_AXIS_Language.h"
#include "tracer/TraceInterface.h"

void VERIFY_FRAME_AXIS_Language::DefineText()
{
    SetText("RUNNING", "Running Frame Size Axis Verification");
    SetText("LOAD_RIGHT", "Install calibration plate with 'D' hole on Right.");
    SetText("LOAD_LEFT", "Install calibration plate with 'D' hole on Left.");
    SetText("DONE", "Verification Traced Slope:= %DBL_A% Allowed Slope:= %DBL_B% Result:= %STRING_A%");
}

namespace NTracerCycleStates {

VERIFY_FRAME_AXIS::VERIFY_FRAME_AXIS(NTracerCycleStatus* status, NCycleMachine* machine, bool rightEye,
                                     bool automatic)
    : NVerificationState(status, machine, CycleText::ClassOf<VERIFY_FRAME_AXIS_Language>(), automatic),
      mRightEye(rightEye)
{
}

void VERIFY_FRAME_AXIS::ExecuteState()
{
    // The eye picks three entries that must agree: with mRightEye false they are LOAD_LEFT,
    // EYES_LEFT and FRAME_AXIS_LEFT.
    Verify({mRightEye ? "LOAD_RIGHT" : "LOAD_LEFT", mRightEye ? TraceInterface::EYES_RIGHT : TraceInterface::EYES_LEFT, 1, TraceInterface::OBJECT_FRAME,
            TraceInterface::VERIFY_FRAME_AXIS, false,
            mRightEye ? VerificationCheckList::FRAME_AXIS_RIGHT : VerificationCheckList::FRAME_AXIS_LEFT},
           &NVerificationState::PrintSlopes);
}

} // namespace NTracerCycleStates
