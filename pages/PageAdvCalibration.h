#pragma once

#include "Pages_types.h"
#include "params/NStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class NMachine;
class NTracerCycleStatus;
class NUxString;

namespace NUtils {
class NParamGroup;
}

// The machine's calibration and bias values for direct editing, with the service
// actions that belong to them: carriage steps and test traces, which the page queues
// on the tracer worker itself. Those actions are taken only from a technician (their
// buttons go out disabled below the Tech level, like every gated button) and only
// while the worker is idle; a test trace follows only a reset that succeeded.
class PageAdvCalibration : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* ID = "advcalibration";
    static constexpr const char* PREFIX = "amqp://page_adv_calibration";
    static constexpr int ACTION_LEVEL = 1;

    // Neither is owned; the machine gives its machine values group.
    PageAdvCalibration(NMachine* machine, NTracerCycleStatus* cycleStatus);
    PageAdvCalibration(NUtils::NParamGroup* machineValues, NTracerCycleStatus* cycleStatus);
    ~PageAdvCalibration() override;
    PageAdvCalibration(const PageAdvCalibration&) = delete;
    PageAdvCalibration& operator=(const PageAdvCalibration&) = delete;

    void AddListItemAndTabForGroup(NUtils::NParamGroup* group);
    void UpdateObserver(NObservable* source, void* hint) override;

    NStringParam& GetCommand() { return mCommand; }
    const NUxString& GetCommandWrapper() const { return *mCommandWrapper; }
    // Why the last action was refused or ended early; empty after one that ran.
    std::string GetLastRefusal() const;
    // How many actions have handed their last command to the tracer worker.
    uint64_t CountQueued() const { return mQueued.load(); }

private:
    // The service actions' buttons of the group's sub-groups need the action level.
    static void RequireActionLevel(NUtils::NParamGroup* group);
    void RunAction(const std::string& value);
    void Refuse(const char* key);
    static size_t ColumnLimit(const std::string& subGroup);

    NTracerCycleStatus* mCycleStatus;
    NStringParam mCommand;
    std::unique_ptr<NUxString> mCommandWrapper;
    NLogSource mLog{"PageAdvCalibration"};
    // One action at a time: two presses on two input threads never interleave
    // their commands or the job bytes.
    std::mutex mActionLock;
    mutable std::mutex mRefusalLock;
    std::string mLastRefusal;
    std::atomic<uint64_t> mQueued{0};
};
