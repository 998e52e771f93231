#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class NCycleMachine;
class NCycleState;
class NTracerCycleStatus;

// Makers of the tracer states that the production road leads to but that live with
// other parts of the cycle (DOWNLOAD_JOB, RECALL_JOB, the calibration, verification and
// diagnostics menus). The program's assembly registers them; a state without a maker is
// not entered and the cycle stays where it is. STORE is no such state: the states that
// save make it by its type, so that a job is never left unsaved by a missing maker.
class NTracerStateCatalog {
public:
    // text: a job identifier or file path; flag: the verification menu's automatic
    // mode. Each maker reads what its state needs.
    using Maker = std::function<std::unique_ptr<NCycleState>(NTracerCycleStatus*, NCycleMachine*,
                                                             const std::string& text, bool flag)>;

    void Register(const std::string& stateId, Maker maker) { mMakers[stateId] = std::move(maker); }
    bool Has(const std::string& stateId) const { return mMakers.count(stateId) != 0; }
    std::unique_ptr<NCycleState> Make(const std::string& stateId, NTracerCycleStatus* status, NCycleMachine* machine,
                                      const std::string& text = "", bool flag = false) const;

private:
    std::map<std::string, Maker> mMakers;
};
