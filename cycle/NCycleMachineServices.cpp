/*
 * Answers the cycle's requests by passing them on to the machine object, so cycle code need not
 * know how preferences, counters, user management and backups are laid out. Settings are not
 * cached here: each getter reads the preferences at the time of the call. Counters are optional,
 * and the calls that use them do nothing while the machine has none. The verification and prompt
 * getters need the preferences to exist, while the serial port, machine value and overwrite calls
 * fall back to a default or do nothing.
 */
#include "cycle/NCycleMachineServices.h"

#include "machine/NCommPreferences.h"
#include "machine/NJobStoragePreferences.h"
#include "machine/NMachine.h"
#include "machine/NMachineValues.h"
#include "machine/NOperatorPrompts.h"
#include "machine/NUserManagement.h"
#include "machine/NVerificationPreferences.h"

// The machine's parts must exist before this runs: the base class binds a reference to them, and
// the backup is given the address of their serial number.
NCycleMachineServices::NCycleMachineServices(NMachine& machine)
    : NCycleMachineParts(*machine.mMachineParts), mMachine(machine), mBackup(&machine.mMachineParts->mSerialNumber)
{
}

// Takes the place of the inherited clearing, so a caller that knows only the NCycleMachine
// interface reaches the machine's own version.
void NCycleMachineServices::ClearStopRequest()
{
    mMachine.ClearStopRequest();
}

bool NCycleMachineServices::IsSetupLoaded() const
{
    return mMachine.mProcessDataLoaded;
}

void NCycleMachineServices::FetchMaterialCounter(const std::string& material)
{
    // The counter found is not used; the call is made for the lookup alone.
    if (mMachine.mCounters) {
        mMachine.mCounters->mMaterialCounters.GetMaterialCounter(material);
    }
}

void NCycleMachineServices::SetTechAccessCode(const std::string& code)
{
    NUserManagement::GetInstance()->SetTechCode(code);
}

int NCycleMachineServices::GetTraceDelay() const
{
    return mMachine.mPreferences->mTraceDelay.GetValue();
}

bool NCycleMachineServices::IsAutoSendWhenDone() const
{
    return mMachine.mPreferences->mOperatorPrompts->mPromptSendAfterTrace.GetValue();
}

bool NCycleMachineServices::IsVerifyOnStartup() const
{
    return mMachine.mPreferences->mVerificationPreferences->mVerifyOnStartup.GetValue();
}

bool NCycleMachineServices::IsVerifyOnTraceCount() const
{
    return mMachine.mPreferences->mVerificationPreferences->mVerifyOnTraceCount.GetValue();
}

int NCycleMachineServices::GetTraceCounter() const
{
    return mMachine.mPreferences->mVerificationPreferences->mTraceCounter.GetValue();
}

void NCycleMachineServices::SetTraceCounter(int count)
{
    mMachine.mPreferences->mVerificationPreferences->mTraceCounter.SetValue(count);
}

int NCycleMachineServices::GetTraceCountTrigger() const
{
    return mMachine.mPreferences->mVerificationPreferences->mTraceCountTrigger.GetValue();
}

int NCycleMachineServices::GetVerificationType() const
{
    return mMachine.mPreferences->mVerificationPreferences->mVerificationType.GetId();
}

void NCycleMachineServices::IncrementMachineCounter(const std::string& name)
{
    if (!mMachine.mCounters) {
        return;
    }
    // A name without a counter gives null and is passed over, so it is no error for the cycle.
    if (NPartCounter* counter = mMachine.mCounters->mMachineCounters.GetCounter(name)) {
        counter->Increment();
    }
}

void NCycleMachineServices::IncrementGenericCounter(const std::string& name)
{
    if (!mMachine.mCounters) {
        return;
    }
    if (NGenericCounter* counter = mMachine.mCounters->mTraceCounters.GetCounter(name)) {
        counter->Increment();
    }
}

void NCycleMachineServices::WriteBackup(const std::string& folder, const std::string& root,
                                        const std::function<bool()>& stop)
{
    mBackup.Execute(0, folder, root, nullptr, stop);
}

void NCycleMachineServices::LimitBackups()
{
    NBackup::LimitNumOfBackups();
}

void NCycleMachineServices::RefreshMachineValues()
{
    if (mMachine.mPreferences && mMachine.mPreferences->mMachineValues) {
        mMachine.mPreferences->mMachineValues->RefreshFromCore();
    }
}

int NCycleMachineServices::GetDiagnosticTestKind(const NPartCommand* command) const
{
    // Matched by address, not by content, and the first match wins: a command listed with kind 2
    // gives 2, an unlisted one gives -1.
    for (const auto& [special, kind] : mMachine.mSpecialDiagnosticCommands) {
        if (special == command) {
            return kind;
        }
    }
    return -1;
}

int NCycleMachineServices::GetSerialPortType() const
{
    if (!mMachine.mPreferences || !mMachine.mPreferences->mCommPreferences) {
        return 0;
    }
    return mMachine.mPreferences->mCommPreferences->mSerial.mConnectionPortType.GetId();
}

void NCycleMachineServices::SetSerialPortType(int id)
{
    if (mMachine.mPreferences && mMachine.mPreferences->mCommPreferences) {
        mMachine.mPreferences->mCommPreferences->mSerial.mConnectionPortType.GoToID(id);
    }
}

NCommPreferences* NCycleMachineServices::GetCommPreferences()
{
    // Ownership stays with the preferences. Callers must expect null, which stands for missing
    // preferences as well as a missing communication part.
    return mMachine.mPreferences ? mMachine.mPreferences->mCommPreferences.get() : nullptr;
}

bool NCycleMachineServices::IsOverwriteWarning() const
{
    if (!mMachine.mPreferences || !mMachine.mPreferences->mJobStoragePreferences) {
        // With no setting to read, the warning counts as switched on.
        return true;
    }
    return mMachine.mPreferences->mJobStoragePreferences->mOverwriteWarning.GetValue();
}
