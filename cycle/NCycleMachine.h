#pragma once

#include <functional>
#include <string>
#include <vector>

class NCommPreferences;
class NPart;
class NPartCommand;

// What the cycle and its states need of the machine: the parts' stop, update and error
// state, the settings the states read and write, the counters and the backups. The
// program's assembly implements it on the machine object; the cycle owns no machine.
class NCycleMachine {
public:
    // The parts' stop state, written by the scheduler's machine-stop task.
    enum STOP_STATE { STOP_NONE = 0, STOP_REQUESTED = 1, STOP_COMPLETED = 2 };

    NCycleMachine() = default;
    NCycleMachine(const NCycleMachine&) = delete;
    NCycleMachine& operator=(const NCycleMachine&) = delete;
    virtual ~NCycleMachine() = default;

    // Machine parts.
    virtual bool IsSimulation() const = 0;
    // The parts' periodic updates (an atomic byte the parts' update thread reads).
    virtual void SetPartsUpdate(bool enabled) = 0;
    // Queues the machine-stop task and waits for it; throws when it does not finish.
    virtual void StopFromThread() = 0;
    virtual int GetStopState() const = 0;
    // Clears every part's error and stop request; the stop state returns to none.
    virtual void ClearStopRequest() = 0;
    // In the machine's list order; the parts live as long as the machine.
    virtual std::vector<NPart*> GetParts() const = 0;
    // False when the libraries failed to load while the machine was built.
    virtual bool IsSetupLoaded() const = 0;
    virtual std::string GetSerialNumber() const = 0;
    virtual void SetSerialNumber(const std::string& serialNumber) = 0;
    // Makes sure the material has its counter (created with zero counts).
    virtual void FetchMaterialCounter(const std::string& material) = 0;

    // User management: stores the Tech level's access code and its stored form. There
    // is deliberately no way to read the current code back.
    virtual void SetTechAccessCode(const std::string& code) = 0;

    // Preferences.
    virtual int GetTraceDelay() const = 0;
    virtual bool IsAutoSendWhenDone() const = 0;
    virtual bool IsVerifyOnStartup() const = 0;
    virtual bool IsVerifyOnTraceCount() const = 0;
    virtual int GetTraceCounter() const = 0;
    virtual void SetTraceCounter(int count) = 0;
    virtual int GetTraceCountTrigger() const = 0;
    // 1 All, 2 FrameLens, 3 FramePattern, 4 Frame.
    virtual int GetVerificationType() const = 0;

    // Counters.
    virtual void IncrementMachineCounter(const std::string& name) = 0;
    virtual void IncrementGenericCounter(const std::string& name) = 0;

    // One backup archive of the machine's files under root into folder. The backup is
    // abandoned, and throws, once stop says so (the cycle's exit, or its stop where the
    // caller's work ends with one).
    virtual void WriteBackup(const std::string& folder, const std::string& root,
                             const std::function<bool()>& stop) = 0;
    // Prunes the backup folder to its limit.
    virtual void LimitBackups() = 0;

    // Calibration and diagnostics. A machine without these parts keeps the defaults.
    // The calibration values on the pages read again from the tracer core.
    virtual void RefreshMachineValues() {}
    // The run state of a part command the diagnostics do not run by themselves (0:
    // the movement test), or -1.
    virtual int GetDiagnosticTestKind(const NPartCommand* command) const
    {
        (void)command;
        return -1;
    }
    // The DCS serial block's "ConnectionPortType" id (0 None, 2 Serial).
    virtual int GetSerialPortType() const { return 0; }
    virtual void SetSerialPortType(int id) { (void)id; }
    // The internal serial line the movement test writes to.
    virtual std::string GetInternalSerialDevice() const { return "/dev/ttyAMA3"; }
    // Lets the parts' update thread begin its work (start-up, outside simulation).
    virtual void StartPartUpdates() {}
    // The DCS ports (serial, Ethernet, USB serial); null on a machine without them.
    virtual NCommPreferences* GetCommPreferences() { return nullptr; }
    // The job-storage preference "OverwriteWarning": ask before a stored job is replaced.
    virtual bool IsOverwriteWarning() const { return true; }
};
