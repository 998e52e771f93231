#pragma once

#include "dcs/NDcsFrameDatabase.h"
#include "job/NLensProfileOptions.h"
#include "machine/NCounters.h"
#include "machine/NMachineParts.h"
#include "machine/NPreferences.h"
#include "machine/NScheduler.h"
#include "machine/NSerialNumberLink.h"
#include "machine/NTracerLanguage.h"
#include "params/NBoolParam.h"
#include "params/NIntParam.h"
#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "process/NProcessData.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

class NAxisPart;
class NPartCommand;
class TraceInterface;

// The one object that stands for the instrument. Its constructor is the start-up of
// the whole machine model, in a fixed order because later steps use what earlier
// ones built: the frame database, the language setting, the scheduler, the machine
// parts with their simulator and update thread, the process data, the tracer worker
// (waited for until its core is ready), the preferences and the counters; last the
// setup-saving threads and the frame database's thread are switched on.
class NMachine : public NObserver, public NUtils::NWLanguage {
public:
    static constexpr int TRACER_POLL_MS = 100;
    static constexpr int TRACER_READY_LIMIT_MS = 60000;

    // tracerReadyLimit: the longest wait for the tracer core; past it the start-up
    // ends in a machine-initialisation error.
    explicit NMachine(std::chrono::milliseconds tracerReadyLimit = std::chrono::milliseconds(TRACER_READY_LIMIT_MS));
    ~NMachine() override;
    NMachine(const NMachine&) = delete;
    NMachine& operator=(const NMachine&) = delete;

    // A change of the machine-wide inhibit: every part command takes it and is
    // re-evaluated.
    void UpdateObserver(NObservable* source, void* hint) override;
    // Clears the part errors and every command's stop, and the machine's stop state.
    void ClearStopRequest();
    // The carriage axis; throws NO_CARRAIGE of the machine parts when there is none.
    NAxisPart* GetCarraige() const;

    // Starts the worker (simulating or not) and waits until its core is ready, saying
    // so every 100 ms of the wait; throws NMachineInitException (ERR_TRACER_NOT_READY)
    // after limit.
    static void StartTracerWorker(TraceInterface& worker, bool simulation, std::chrono::milliseconds limit);
    // The wait itself, on the worker's initialised flag; pause waits up to one poll
    // (the worker's wake ends it at once), a plain sleep by default.
    static void WaitForTracer(const std::atomic<bool>& initialised, std::chrono::milliseconds limit,
                              const std::function<void(std::chrono::milliseconds)>& pause = nullptr);

    NLogSource mLogSource{"Machine"};
    std::unique_ptr<NScheduler> mScheduler;
    NProcessData mProcessData;
    std::unique_ptr<NCounters> mCounters;
    std::unique_ptr<NTracerLanguage> mLanguage;
    // False when the process data could not be loaded: the machine must be set up.
    bool mProcessDataLoaded = false;
    std::unique_ptr<NPreferences> mPreferences;
    NEdgeProfile::NLensProfileOptions mLensProfileOptions;
    NUtils::NParamGroup mPreferencesGroup{"Preferences"};
    NDcsFrameDatabase mFrameDatabase;
    std::unique_ptr<NMachineParts> mMachineParts;
    // Part commands the diagnostics cycle does not start by itself, with the run
    // state that runs them (0: the movement test).
    std::map<NPartCommand*, int> mSpecialDiagnosticCommands;
    NBoolParam mInactivityStatus;
    NIntParam mInactivityTimeout;
    NUIBoolParam mCommandsInhibit;
    std::unique_ptr<NSerialNumberLink> mSerialNumberLink;

private:
    void Start(std::chrono::milliseconds tracerReadyLimit);
    // The destructor's work, also when the start-up fails half-way.
    void Release();
    void LoadLanguage();
    void BuildMachineParts();
    void LoadProcessData();
    void BuildPreferences();
    void BuildCounters();
    void LinkSerialNumbers();
    void StartSetupThreads();
    // Takes the machine's own registrations back from the setup system.
    void WithdrawSettings();
};
