/*
 * Forwards the cycle's calls to the parts object mParts, which holds the state; only
 * ClearStopRequest takes more than one step.
 */
#include "cycle/NCycleMachineParts.h"

#include "machine/NMachineParts.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"

bool NCycleMachineParts::IsSimulation() const
{
    return mParts.mSimulationMode.GetValue();
}

void NCycleMachineParts::SetPartsUpdate(bool enabled)
{
    mParts.mUpdatesEnabled.store(enabled);
}

void NCycleMachineParts::StopFromThread()
{
    mParts.StopFromThread(nullptr);
}

int NCycleMachineParts::GetStopState() const
{
    // Passed on as a plain number, so the parts' values must match STOP_STATE: 0, 1 and 2.
    return mParts.GetStopState();
}

void NCycleMachineParts::ClearStopRequest()
{
    // The stop state is reset last: if clearing a part or command throws, it keeps its old value.
    for (NPart* part : mParts.GetParts()) {
        part->ClearError();
        for (NPartCommand* command : part->GetCommands()) {
            command->ClearStop();
        }
    }
    mParts.SetStopState(NMachineParts::NO_STOP);
}

std::vector<NPart*> NCycleMachineParts::GetParts() const
{
    return mParts.GetParts();
}

std::string NCycleMachineParts::GetSerialNumber() const
{
    return mParts.mSerialNumber.GetValue();
}

void NCycleMachineParts::SetSerialNumber(const std::string& serialNumber)
{
    mParts.mSerialNumber.SetValue(serialNumber);
}

void NCycleMachineParts::StartPartUpdates()
{
    // Only ever raised here, so a repeated call is harmless.
    mParts.mStartUpdates.store(true);
}
