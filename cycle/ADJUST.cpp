/*
 * Turns an operator's edit of a lens size into a rescaled outline. ExecuteState enables the size
 * values of both lenses and subscribes to them. A change then reaches UpdateObserver, which finds
 * the lens and the size concerned, and HandleResize has the core rescale that side, writes the
 * points into the frame eye and updates the lens shape. GetNextState meanwhile waits for the
 * command to save, stop or finish, and the destructor ends the subscriptions.
 */
#include "cycle/ADJUST.h"

#include "cycle/ADJUST_Language.h"
#include "cycle/CycleText.h"
#include "cycle/FINALIZE.h"
#include "cycle/NCycleCommand.h"
#include "cycle/NCycleMachine.h"
#include "cycle/NTracerCycleStatus.h"
#include "cycle/READY.h"
#include "cycle/STORE.h"
#include "job/NTray.h"
#include "tracer/TraceInterface.h"

#include <cmath>
#include <cstdio>

void ADJUST_Language::DefineText()
{
    SetText("FINALIZE", "Save or abort current job before page navigiation is allowed");
}

namespace NTracerCycleStates {

ADJUST::ADJUST(NTracerCycleStatus* status, NCycleMachine* machine)
    : NTracerCycleState(status, machine), NWLanguage(CycleText::ClassOf<ADJUST_Language>())
{
}

// The values belong to the job and not to this state, so they must drop their pointer to it here.
// Nothing is done if ExecuteState never completed its subscriptions. The list is built anew from
// mCurrentJob, which must still be the job that was subscribed to.
ADJUST::~ADJUST()
{
    if (!mObserving) {
        return;
    }
    for (NParam* value : Observed()) {
        value->RemoveObserver(this);
    }
}

// Gives the four editable sizes of the right lens, then those of the left. Subscribing and
// unsubscribing both use this list, which keeps the two in step.
std::vector<NParam*> ADJUST::Observed() const
{
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    std::vector<NParam*> values;
    for (NJob::NLens* lens : {&job.RightLens, &job.LeftLens}) {
        NJob::NShape& shape = lens->EdgeShape;
        values.insert(values.end(), {&shape.A, &shape.B, &shape.BLower, &shape.C});
    }
    return values;
}

void ADJUST::ExecuteState()
{
    std::printf("1\n");
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    for (NJob::NLens* lens : {&job.RightLens, &job.LeftLens}) {
        NJob::NShape& shape = lens->EdgeShape;
        for (NUIDoubleParam* value : {&shape.A, &shape.B, &shape.BLower, &shape.C}) {
            value->SetEnabled(true);
        }
        // ED is not observed, so an edit of it would start no resize.
        shape.ED.SetEnabled(false);
    }
    for (NParam* value : Observed()) {
        value->AddObserver(this);
    }
    mObserving = true;
    std::printf("2\n");
}

void ADJUST::UpdateObserver(NObservable* source, void* hint)
{
    (void)hint;
    std::printf("Trigger Resize from %p\n", static_cast<void*>(source));
    NJob::NTray& job = *mTracerStatus->mCurrentJob;
    // The address of the changed value tells both the side and the size: a match with the left
    // lens's B, for example, resizes the left eye by B.
    for (auto [lens, eye] : {std::pair{&job.RightLens, &job.Frame.RightEye}, std::pair{&job.LeftLens, &job.Frame.LeftEye}}) {
        NJob::NShape& shape = lens->EdgeShape;
        if (source == &shape.A || source == &shape.B || source == &shape.C || source == &shape.BLower) {
            HandleResize(lens, eye, source == &shape.A, source == &shape.B, source == &shape.C,
                         source == &shape.BLower);
            return;
        }
    }
}

void ADJUST::HandleResize(NJob::NLens* lens, NJob::NEye* eye, bool byA, bool byB, bool byC, bool byBLower)
{
    // The exchange sets the flag and reads its former state in one step, so of two threads
    // arriving together only one goes on. The returns below this point must clear the flag, or
    // later edits would be ignored.
    if (mResizing.exchange(true)) {
        return;
    }
    NJob::NShape& shape = lens->EdgeShape;
    const char side = shape.GetSide();
    if (side != 'R' && side != 'L') {
        mResizing.store(false);
        return;
    }
    // Only the edited size is filled in; the others keep the defaults of Resize.
    TraceInterface::Resize resize;
    if (byA) {
        resize.A = static_cast<float>(shape.A.GetValue());
    }
    if (byB) {
        resize.B = static_cast<float>(shape.B.GetValue());
    }
    if (byC) {
        resize.Circ = static_cast<float>(shape.C.GetValue());
    }
    if (byBLower) {
        // The core gets the lower B as its distance from BUpper: a BUpper of 20 and a BLower of
        // -15 give 35.
        const double lower = shape.BUpper.GetValue() - shape.BLower.GetValue();
        std::printf("Resize B Lower %f\n", lower);
        resize.BLower = static_cast<float>(lower);
    }
    const TraceInterface::Side record = TraceInterface::ResizeSide(side == 'L', resize);
    NJob::NShape& outline = eye->EdgeTrace;
    // The smaller of the two point counts is the limit, so a short outline is not overrun.
    for (int i = 0; i < TraceInterface::POINTS && i < outline.GetNumPoints(); ++i) {
        const double x = record.Points[i].X;
        const double y = record.Points[i].Y;
        if (side == 'R') {
            // atan2 gives angles from -pi to pi, while the outline gets them from 0 up to a full
            // turn: the point (0, -20) gives -1.571, stored as 4.712 with radius 20.
            double angle = std::atan2(y, x);
            if (angle < 0.0) {
                angle += NAngle::TWO_PI;
            }
            outline[i].R.SetValue(std::hypot(x, y));
            outline[i].A.SetValue(angle);
        } else {
            // The core keeps the left side unmirrored; the job shows it mirrored, as the
            // trace wrote it.
            outline[i].SetXY(-x, y);
        }
    }
    // Runs after all points are written and with the flag still set, so that size changes it
    // causes do not start another resize.
    shape.UpdateFromFrame();
    mResizing.store(false);
}

std::unique_ptr<NCycleState> ADJUST::GetNextState(NCycleCommand* command)
{
    if (!command->IsWaiting()) {
        return nullptr;
    }
    // A refused command returns before Take is reached below.
    if (RefuseScreenWithUnsavedJob(command, *this)) {
        return nullptr;
    }
    std::unique_ptr<NCycleState> next;
    switch (command->commandId.GetValue()) {
    case NCycleCommand::SAVE_PROCESS:
        next = std::make_unique<STORE>(mTracerStatus, mMachine, true);
        break;
    case NCycleCommand::STOP_PROCESS:
        next = std::make_unique<READY>(mTracerStatus, mMachine, false);
        break;
    case NCycleCommand::FINISH_EDIT:
        next = std::make_unique<FINALIZE>(mTracerStatus, mMachine, false);
        break;
    default:
        break;
    }
    // Commands without a case are taken as well; they yield null, and the state stays.
    command->Take();
    return next;
}

} // namespace NTracerCycleStates
