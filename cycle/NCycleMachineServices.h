#pragma once

#include "cycle/NCycleMachineParts.h"
#include "machine/NBackup.h"

class NMachine;

// The cycle's machine services on the machine object: its parts, preferences,
// counters, user management and backups.
class NCycleMachineServices : public NCycleMachineParts {
public:
    // The machine outlives the cycle.
    explicit NCycleMachineServices(NMachine& machine);

    void ClearStopRequest() override;
    bool IsSetupLoaded() const override;
    void FetchMaterialCounter(const std::string& material) override;
    void SetTechAccessCode(const std::string& code) override;
    int GetTraceDelay() const override;
    bool IsAutoSendWhenDone() const override;
    bool IsVerifyOnStartup() const override;
    bool IsVerifyOnTraceCount() const override;
    int GetTraceCounter() const override;
    void SetTraceCounter(int count) override;
    int GetTraceCountTrigger() const override;
    int GetVerificationType() const override;
    void IncrementMachineCounter(const std::string& name) override;
    void IncrementGenericCounter(const std::string& name) override;
    void WriteBackup(const std::string& folder, const std::string& root, const std::function<bool()>& stop) override;
    void LimitBackups() override;
    void RefreshMachineValues() override;
    int GetDiagnosticTestKind(const NPartCommand* command) const override;
    int GetSerialPortType() const override;
    void SetSerialPortType(int id) override;
    NCommPreferences* GetCommPreferences() override;
    bool IsOverwriteWarning() const override;

    NMachine& GetMachine() { return mMachine; }

private:
    NMachine& mMachine;
    // Archives named after the machine's serial number, as the service backups are.
    NBackup mBackup;
};
