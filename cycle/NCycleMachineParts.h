#pragma once

#include "cycle/NCycleMachine.h"

class NMachineParts;

// The parts half of the cycle's machine services, on the machine's parts object: the
// stop task, the stop state, the part list, the parts' updates and the hardware
// settings. The program's machine adds the settings, counters and backups.
class NCycleMachineParts : public NCycleMachine {
public:
    // The parts live as long as the machine.
    explicit NCycleMachineParts(NMachineParts& parts) : mParts(parts) {}

    bool IsSimulation() const override;
    void SetPartsUpdate(bool enabled) override;
    void StopFromThread() override;
    int GetStopState() const override;
    // Every part's error cleared, every part command's stop withdrawn, no stop.
    void ClearStopRequest() override;
    std::vector<NPart*> GetParts() const override;
    std::string GetSerialNumber() const override;
    void SetSerialNumber(const std::string& serialNumber) override;
    void StartPartUpdates() override;

protected:
    NMachineParts& mParts;
};
