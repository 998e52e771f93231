#pragma once

#include <string>

// One piece of work that a thread hands to the scheduler to have it run on the
// scheduler's thread. The scheduler runs it once, marks it done and drops it; the
// queuing thread keeps its own reference to follow the done flag.
class NSchedulerTask {
public:
    explicit NSchedulerTask(std::string name) : mName(std::move(name)) {}
    NSchedulerTask(const NSchedulerTask&) = delete;
    NSchedulerTask& operator=(const NSchedulerTask&) = delete;
    virtual ~NSchedulerTask() = default;

    virtual void Execute() = 0;
    // A task that answers false stays queued and is asked again at the next pass.
    virtual bool ShouldExecute() const { return true; }

    const std::string& GetName() const { return mName; }

private:
    friend class NScheduler;

    std::string mName;
    // Written and read only under the scheduler's lock.
    bool mDone = false;
};
