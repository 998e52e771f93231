#pragma once

#include "machine/NSchedulerTask.h"
#include "utils/NWException.h"

#include <mutex>
#include <optional>

class NMachineParts;

// Stops the whole machine on the scheduler's thread: every command of every part
// is stopped with the cause, then each part's hardware. The machine parts' stop
// state reads 1 while this runs and 2 once it has finished.
class NSchedulerTask_STOP_MACHINE : public NSchedulerTask {
public:
    // The parts are not owned; the cause is copied, because the task may outlive a
    // caller that gave up waiting for it.
    NSchedulerTask_STOP_MACHINE(NMachineParts* parts, const NUtils::NWException* cause);

    // Every part is stopped even when one of them fails; the first failure is kept
    // and leaves Execute() once all parts have been told.
    void Execute() override;
    // The first failure of the last run, if any; read after the task has run.
    std::optional<NUtils::NWException> GetFailure() const;

private:
    mutable std::mutex mFailureLock;
    std::optional<NUtils::NWException> mFailure;
    NMachineParts* mParts;
    std::optional<NUtils::NWException> mCause;
};
