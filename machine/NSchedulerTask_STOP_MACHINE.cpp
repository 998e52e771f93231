/*
 * Carries the stop to the machine's parts in order: commands first, then the part's hardware. An
 * NWException caught at one part does not end the walk; the first is stored for GetFailure() and
 * thrown at the end to the scheduler, which logs it.
 */
#include "machine/NSchedulerTask_STOP_MACHINE.h"

#include "machine/NMachineParts.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "utils/NLog.h"

NSchedulerTask_STOP_MACHINE::NSchedulerTask_STOP_MACHINE(NMachineParts* parts, const NUtils::NWException* cause)
    : NSchedulerTask("STOP_MACHINE"), mParts(parts)
{
    if (cause != nullptr) {
        mCause = *cause;
    }
}

void NSchedulerTask_STOP_MACHINE::Execute()
{
    if (mParts == nullptr) {
        return;
    }
    mParts->SetStopState(NMachineParts::STOP_REQUESTED);
    NLog::Log(&mParts->GetLogSource(), NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Stop requested");
    // Points at the task's own copy; null tells the commands that no cause was given.
    const NUtils::NWException* cause = mCause ? &*mCause : nullptr;
    std::optional<NUtils::NWException> failure;
    for (NPart* part : mParts->GetParts()) {
        try {
            for (NPartCommand* command : part->GetCommands()) {
                command->Stop(cause);
            }
            part->StopHardware();
        } catch (const NUtils::NWException& error) {
            // With failures at the second and fourth part, the second's is kept.
            if (!failure) {
                failure = error;
            }
        }
    }
    NLog::Log(&mParts->GetLogSource(), NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Stop completed");
    // The reset state waits for this state; a part that failed to stop must not
    // keep it waiting for ever.
    mParts->SetStopState(NMachineParts::STOP_COMPLETED);
    {
        const std::lock_guard<std::mutex> hold(mFailureLock);
        // A run without failure clears the one kept from an earlier run.
        mFailure = failure;
    }
    if (failure) {
        throw *failure;
    }
}

std::optional<NUtils::NWException> NSchedulerTask_STOP_MACHINE::GetFailure() const
{
    const std::lock_guard<std::mutex> hold(mFailureLock);
    return mFailure;
}
