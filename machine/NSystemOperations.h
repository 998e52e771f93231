#pragma once

#include "machine/NBackup.h"
#include "machine/NLogModel.h"
#include "machine/NRestore.h"
#include "params/NIntParam.h"
#include "utils/NObserver.h"

class NMachine;
class NStringParam;

// The machine-level service functions in one place: the maintenance warning level,
// the log model, a backup maker and a restorer. Built once per run right after the
// machine; it holds no thread.
class NSystemOperations : public NObserver {
public:
    // The archives are named after the machine's "SerialNumber".
    explicit NSystemOperations(NMachine* machine);
    // serialNumber: the text that names the archives.
    NSystemOperations(NMachine* machine, NStringParam* serialNumber);
    ~NSystemOperations() override = default;
    NSystemOperations(const NSystemOperations&) = delete;
    NSystemOperations& operator=(const NSystemOperations&) = delete;

    // Any notification clears the maintenance warning.
    void UpdateObserver(NObservable* source, void* hint) override;

    NIntParam mMaintWarningLevel;
    NLogModel mLogModel;
    NBackup mBackup;
    NRestore mRestore;
    NMachine* mMachine;
};
