/*
 * Brings the machine up in a fixed order and takes it down again. The constructor prepares the
 * settings folder, then Start loads the language, builds the parts, waits for the tracer worker,
 * and builds preferences and counters before the setup threads run. Later steps read what earlier
 * ones made: the tracer needs the parts' simulation mode, the counters need the process data, and
 * the serial number link needs both parts and preferences. Release undoes this after a failed
 * start as well as at destruction. Changes of the inhibit flag reach the part commands through
 * UpdateObserver.
 */
#include "machine/NMachine.h"

#include "machine/NMachine_Language.h"
#include "machine/NSetupWithdrawal.h"
#include "params/NDynamicSetupSystem.h"
#include "params/NSecretFiles.h"
#include "params/NSetupAddress.h"
#include "params/NSetupSystem.h"
#include "tracer/NAxisPart.h"
#include "tracer/NMachineInitException.h"
#include "tracer/NPart.h"
#include "tracer/NPartCommand.h"
#include "tracer/TraceInterface.h"
#include "tracer/TracerText.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWTranslator.h"

#include <cstdio>
#include <iostream>
#include <thread>

void NMachine_Language::DefineText()
{
    SetText("ERR_TRACER_NOT_READY",
            "The tracer did not get ready within %SECONDS% s. Check the connection to the controller board and "
            "restart the machine.");
}

NMachine::NMachine(std::chrono::milliseconds tracerReadyLimit) : NWLanguage(TracerText::ClassOf<NMachine_Language>())
{
    mFrameDatabase.DefineRecordsToStore();

    NFolder::CreateFolder("setup");
    // However the folder came here (made by hand, by a script, by an older version,
    // unpacked from a package), it holds the access codes.
    std::string secureError;
    // A failure here is only logged; the start-up goes on.
    if (!NSecretFiles::Secure("setup", secureError)) {
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Settings folder: %s", secureError.c_str());
    }
    // Set before Start, whose first step already loads a setting.
    NSetupSystem::GetSetup()->mBaseFolder = "./setup/";

    mCommandsInhibit.Init(false, "(none)");
    mCommandsInhibit.AddObserver(this);
    mInactivityStatus.Init(false, "InactivityStatus");
    mInactivityTimeout.Init(120, 5, 300, "InactivityTimeout");

    NLog::mMinLogLevel = 7;
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "----------------------------------------");

    // The destructor does not run for an object whose constructor throws, so a failed start has to
    // be released here.
    try {
        Start(tracerReadyLimit);
    } catch (...) {
        // What was started stops again, and the setup system forgets what goes.
        Release();
        throw;
    }
}

void NMachine::Start(std::chrono::milliseconds tracerReadyLimit)
{
    LoadLanguage();

    mScheduler = std::make_unique<NScheduler>();
    mScheduler->Resume();

    BuildMachineParts();
    std::printf("EventManager\n");
    LoadProcessData();

    StartTracerWorker(*TraceInterface::GetInstance(), mMachineParts->mSimulationMode.GetValue(), tracerReadyLimit);

    BuildPreferences();
    BuildCounters();
    LinkSerialNumbers();
    NSetupSystem::Save(false);
    StartSetupThreads();

    std::printf("Resume DB Threads\n");
    mFrameDatabase.Resume();

    NPartCommand* movementTest = GetCarraige()->mMovementTest;
    // An entry that already exists keeps its value; a carriage without a movement test adds none.
    if (movementTest != nullptr && mSpecialDiagnosticCommands.count(movementTest) == 0) {
        mSpecialDiagnosticCommands[movementTest] = 0;
    }
    std::fflush(stdout);
}

NMachine::~NMachine()
{
    Release();
}

// Copes with a machine that is only partly built, since resetting an empty pointer does nothing.
// The serial number link goes first because it was given pointers into both the parts and the
// preferences. The language's setting is withdrawn before mLanguage is destroyed, as the setup
// system was given pointers to its members.
void NMachine::Release()
{
    mCommandsInhibit.RemoveObserver(this);
    mSerialNumberLink.reset();
    WithdrawSettings();
    mCounters.reset();
    mScheduler.reset();
    mMachineParts.reset();
    mPreferences.reset();
    mLanguage.reset();
}

// Runs first in Start so that the translator has the chosen language before the later steps. The
// setting must be added and loaded before GetId is read, otherwise the stored choice would not be
// the one applied.
void NMachine::LoadLanguage()
{
    mLanguage = std::make_unique<NTracerLanguage>();
    NSetupSystem::Add(&mLanguage->mAddress, &mLanguage->mCurrent);
    NSetupSystem::Load(&mLanguage->mAddress);
    NUtils::NWTranslator::SetCurrentLanguage(static_cast<NUtils::NWTranslator::LANG>(mLanguage->mCurrent.GetId()));
    NSetupSystem::Save(true);
}

void NMachine::BuildMachineParts()
{
    mMachineParts = std::make_unique<NMachineParts>(mScheduler.get());
    mMachineParts->LoadHardwareSettings();
    mMachineParts->mUpdatesEnabled.store(true);
    mMachineParts->CreateParts();
    // The simulation mode is read after the hardware settings are loaded; in simulation the parts
    // are created but not resumed.
    if (!mMachineParts->mSimulationMode.GetValue()) {
        mMachineParts->Resume();
    }
}

void NMachine::LoadProcessData()
{
    // Only an NWException is absorbed, leaving the machine to start without process data, which
    // BuildCounters finds out through CheckHasBeenLoaded. Anything else ends the start-up through
    // the constructor.
    try {
        mProcessData.Load();
    } catch (const NUtils::NWException& error) {
        error.DebugPrint();
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "Error loading process data:\n%s",
                  error.ToString().c_str());
    }
}

void NMachine::BuildPreferences()
{
    std::printf("NPreferences\n");
    mPreferences = std::make_unique<NPreferences>();
    std::printf("add preferences to setup\n");
    // The group is registered under its file name first, then loaded by that same name.
    NSetupSystem::AddParamGroup(NPreferences::FILE_NAME, mPreferences.get());
    NSetupSystem::LoadParamGroup(NPreferences::FILE_NAME);
    mPreferencesGroup.Add(mPreferences.get());
    mPreferencesGroup.Add(mPreferences->mJobStoragePreferences.get());
    mPreferencesGroup.Add(mPreferences->mCommPreferences.get());
    mPreferencesGroup.Add(mPreferences->mFrameTraceDefaults.get());
    mPreferencesGroup.Add(mPreferences->mPatternTraceDefaults.get());
    mPreferencesGroup.Add(mPreferences->mOperatorPrompts.get());
    mPreferencesGroup.Add(mPreferences->mVerificationPreferences.get());
}

void NMachine::StartTracerWorker(TraceInterface& worker, bool simulation, std::chrono::milliseconds limit)
{
    // The mode and both flags are set before Resume, so that the resumed worker finds them in
    // place.
    worker.mSimulation = simulation;
    worker.mStartFlag.store(true, std::memory_order_release);
    worker.mStopFlag.store(false, std::memory_order_release);
    worker.Resume();
    // Woken as the core gets ready rather than finding it so at the next 100 ms look.
    WaitForTracer(worker.mInitialisedFlag, limit,
                  [&worker](std::chrono::milliseconds most) { worker.WaitForInitialised(most); });
}

// Returns once the flag is set and throws NMachineInitException when the limit passes first. The
// flag is tested before the deadline, so a worker that is already initialised passes even with a
// limit of 0. The deadline is looked at only between pauses: with a limit of 250 ms and full
// pauses of 100 ms, the looks fall at about 0, 100, 200 and 300 ms, and the last one throws. A
// pause that ends early does no harm, because the loop tests the flag again.
void NMachine::WaitForTracer(const std::atomic<bool>& initialised, std::chrono::milliseconds limit,
                             const std::function<void(std::chrono::milliseconds)>& pause)
{
    // A worker that never gets its core ready must not keep the start-up waiting for
    // ever: the operator is told, and the cycle asks for a reset.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!initialised.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            const NUtils::NWLanguage table(TracerText::ClassOf<NMachine_Language>());
            NUtils::NWStringVar variables;
            // Whole seconds, rounded down: 2500 ms is reported as 2.
            variables.Set("SECONDS", static_cast<int>(limit.count() / 1000));
            const NUtils::NWException reason(NUtils::NWStringID(table.GetClassID(), "ERR_TRACER_NOT_READY"),
                                             variables);
            NLog::Log("Machine", NLog::LOG_MACHINE, NLog::LOG_LEVEL_1, "%s", reason.ToString().c_str());
            throw NMachineInitException(reason);
        }
        std::cout << "Waiting for traceinterfeace to initialize" << std::endl;
        const std::chrono::milliseconds poll(TRACER_POLL_MS);
        // Without a pause function the thread simply sleeps for the interval.
        if (pause) {
            pause(poll);
        } else {
            std::this_thread::sleep_for(poll);
        }
    }
}

void NMachine::BuildCounters()
{
    std::printf("Tool Store + Material Library\n");
    NToolStore* toolStore = nullptr;
    NMaterialLibrary* materialLibrary = nullptr;
    // The check throws when the data is not loaded, before either pointer is assigned, so the
    // counters then get two null pointers and mProcessDataLoaded is false.
    try {
        mProcessData.CheckHasBeenLoaded();
        mProcessDataLoaded = true;
        toolStore = &mProcessData.mToolStore;
        materialLibrary = &mProcessData.mMaterialLibrary;
    } catch (...) {
        mProcessDataLoaded = false;
    }
    mCounters = std::make_unique<NCounters>(toolStore, materialLibrary);
}

// Needs the parts and the preferences, because the link receives the addresses of parameters
// inside both.
void NMachine::LinkSerialNumbers()
{
    // Both ports that carry the machine's serial number follow it, at once; the USB
    // serial port keeps its own.
    NCommPreferences& comm = *mPreferences->mCommPreferences;
    const std::vector<NStringParam*> ports = {&comm.mSerial.mSerialNumber, &comm.mEthernet.mSerialNumber};
    mSerialNumberLink = std::make_unique<NSerialNumberLink>(&mMachineParts->mSerialNumber, ports);
}

void NMachine::StartSetupThreads()
{
    std::printf("Enable Setup System\n");
    NSetupSystem* setup = NSetupSystem::GetSetup();
    // The interval, like mEnabled below, is set before its thread is resumed.
    setup->mSaveInterval = 5;
    setup->Resume();
    NDynamicSetupSystem* dynamic = NDynamicSetupSystem::GetSetup();
    dynamic->mEnabled = true;
    dynamic->Resume();
}

void NMachine::WithdrawSettings()
{
    // mLanguage is still empty if the start failed before creating it, and a setup system already
    // shut down is left alone.
    if (mLanguage && !NSetupSystem::IsShutDown()) {
        WithdrawFromSetup(mLanguage->mAddress);
    }
}

void NMachine::UpdateObserver(NObservable* /*source*/, void* /*hint*/)
{
    // The flag can change while no parts exist, before BuildMachineParts or after Release.
    if (!mMachineParts) {
        return;
    }
    const bool inhibit = mCommandsInhibit.GetValue();
    for (NPart* part : mMachineParts->GetParts()) {
        for (NPartCommand* command : part->GetCommands()) {
            // The new value is stored before UpdateCanDo, so the command is re-evaluated with it
            // in place.
            command->mMachineInhibit.store(inhibit);
            command->UpdateCanDo();
        }
    }
}

// Clears errors and stops part by part and sets NO_STOP last, so the overall state does not read
// as cleared while commands are still being worked through. The parts must exist; unlike
// UpdateObserver, this does not test for them.
void NMachine::ClearStopRequest()
{
    for (NPart* part : mMachineParts->GetParts()) {
        part->ClearError();
        for (NPartCommand* command : part->GetCommands()) {
            command->ClearStop();
        }
    }
    mMachineParts->SetStopState(NMachineParts::NO_STOP);
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LOG_LEVEL_6, "Stop cleared");
}

// Valid only while the parts exist; Start calls it after building them.
NAxisPart* NMachine::GetCarraige() const
{
    return mMachineParts->GetCarraige();
}
