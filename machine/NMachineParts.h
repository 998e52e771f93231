#pragma once

#include "params/NBoolParam.h"
#include "params/NSetupAddress.h"
#include "params/NStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NThread.h"
#include "utils/NWException.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NAxisPart;
class NBarcodeReader;
class NInputEventSource;
class NPart;
class NScheduler;
class NSimulator;

// The instrument's parts (four axes, real or simulated, and the barcode reader),
// the simulator behind the simulated ones, the hardware settings of "machine.xml",
// and the thread "NMachine" that keeps the parts up to date: a fast update of every
// part every 200 ms and a slow update of one part after the other, so that the slow
// updates go round all parts in about 500 ms.
class NMachineParts final : public NThread, public NUtils::NWLanguage {
public:
    enum STOP_STATE : int32_t { NO_STOP = 0, STOP_REQUESTED = 1, STOP_COMPLETED = 2 };

    static constexpr int64_t FAST_INTERVAL_MS = 200;
    static constexpr int64_t SLOW_ROUND_MS = 500;
    static constexpr int64_t SLOW_OVERRUN_LIMIT_MS = 30;
    static constexpr int PASS_PAUSE_MS = 10;
    static constexpr int RETRY_PAUSE_MS = 5000;
    static constexpr int STOP_POLLS = 50;
    static constexpr int STOP_POLL_MS = 100;
    static constexpr const char* HARDWARE_ADDRESS = "machine.xml:/hardware/";

    // The scheduler takes the stop requests and is not owned. Without an event
    // source the barcode reader looks at the instrument's input-event devices.
    explicit NMachineParts(NScheduler* scheduler, std::shared_ptr<NInputEventSource> barcodeSource = nullptr);
    // Out of line, where the simulator is a complete type; the worker ends the thread.
    ~NMachineParts() override;

    // Registers the hardware settings at "machine.xml:/hardware/" and loads them.
    void LoadHardwareSettings();
    // Starts the simulator and builds the part list for the loaded "SimulationMode";
    // called once, before the update thread is resumed. A part that cannot be built
    // is reported on the console and the list stays as far as it got.
    void CreateParts();
    // Appends a part; only before the update thread runs (the thread reads the list
    // without a lock).
    void AddPart(std::unique_ptr<NPart> part);

    void Execute() override;
    // The update thread's schedule starts again from the present tick.
    void ResetSchedule();
    // One pass of the update thread at the present tick.
    void UpdatePass();

    // The first part with exactly this UID; throws the error key of this object's
    // text table when there is none.
    NPart* GetPart(const std::string& uid, const char* errorKey) const;
    NAxisPart* GetCarraige() const;
    NBarcodeReader* GetBarcodeReader() const;
    const std::vector<NPart*>& GetParts() const { return mPartList; }

    // Has the scheduler stop the machine and waits for it. A stop that has not
    // finished after 50 polls of 100 ms, or that failed, throws: the caller must not
    // go on as if the machine stood still.
    void StopFromThread(const NUtils::NWException* cause);

    int32_t GetStopState() const { return mStopState.load(); }
    void SetStopState(int32_t state) { mStopState.store(state); }
    const NLogSource& GetLogSource() const { return mLogSource; }
    NSimulator& GetSimulator() { return *mSimulator; }
    size_t GetNextSlowIndex() const { return mNextSlowIndex; }

    // Set by the cycle's start-up state; the update thread waits for it.
    std::atomic<bool> mStartUpdates{false};
    // Cleared by the trace and frame-bevel states: no part is updated meanwhile.
    std::atomic<bool> mUpdatesEnabled{true};

    NBoolParam mSimulationMode;
    NStringParam mSerialNumber;
    NStringParam mSoftwareVersion;

private:
    void RunUpdates();
    void FastUpdates(int64_t& elapsed);
    void SlowUpdate(int64_t elapsed);
    // Sleeps in short steps; false once the thread is to end.
    bool PauseUnlessStopped(int ms) const;
    void StopExecute() override { mStopThread.store(true); }
    // Once the update thread has ended: the settings, the simulator and the parts go.
    void ReleaseParts();

    std::vector<std::unique_ptr<NPart>> mParts;
    std::vector<NPart*> mPartList;
    NScheduler* mScheduler;
    std::shared_ptr<NInputEventSource> mBarcodeSource;
    NSetupAddress mHardwareAddress{HARDWARE_ADDRESS};
    bool mHardwareRegistered = false;
    NLogSource mLogSource{"NMachineParts"};
    std::atomic<bool> mStopThread{false};
    std::atomic<int32_t> mStopState{NO_STOP};
    // The schedule; only the update thread touches it once the thread runs.
    int64_t mNextFast = 0;
    int64_t mNextSlow = 0;
    size_t mNextSlowIndex = 0;
    // Released first of all by ReleaseParts: its queued moves point into the parts.
    std::unique_ptr<NSimulator> mSimulator;
    NWorker mWorker{*this, [this] { ReleaseParts(); }};
};
