#pragma once

#include "Pages_types.h"
#include "params/NStringParam.h"
#include "utils/NLogSource.h"
#include "utils/NObserver.h"
#include "utils/NWLanguage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class HmiCycleInterface;
class NCommPreferences;
class NCycleMessage;
class NDcsOptions;
class NJobStoragePreferences;
class NMachine;
class NTracerCycleStatus;
class NUIButtonParam;
class NUxString;
class NVerificationPreferences;
class PageHostLinks;

namespace NUtils {
class NParamGroup;
}

// Every operator preference of the machine as a data tree, one item per preference
// group, and the actions that belong to them: the saved-job commands of the job
// history and the connect and disconnect of the lens-data ports. Every sub-group
// button reports into the page's command string, which the page observes. Deleting
// and (un)protecting jobs need JOB_CHANGE_LEVEL: below it their buttons go out
// disabled; a job command that fails is told to the operator as the cycle's error
// message.
class PageCyclePreferences : public UxPage, public NUtils::NWLanguage, public NObserver {
public:
    static constexpr const char* ID = "cyclepreferences";
    static constexpr const char* PREFIX = "amqp://page_cycle_preferences";
    static constexpr const char* JOB_HISTORY = "Job History Settings";
    static constexpr int SUB_GROUP_COLUMN_LIMIT = 5;
    static constexpr int JOB_HISTORY_TAB_INDEX = 99;
    // Deleting and renaming saved jobs is a technician's job.
    static constexpr int JOB_CHANGE_LEVEL = 1;

    // The preference groups the page shows and acts on; none is owned.
    struct Groups {
        NUtils::NParamGroup* mPreferences = nullptr;
        NJobStoragePreferences* mJobStorage = nullptr;
        NCommPreferences* mPorts = nullptr;
        NVerificationPreferences* mVerification = nullptr;
    };

    PageCyclePreferences(NMachine* machine, NTracerCycleStatus* cycleStatus, NCycleMessage* cycleMessage,
                         HmiCycleInterface* cycleInterface, PageHostLinks* links);
    PageCyclePreferences(const Groups& groups, NTracerCycleStatus* cycleStatus, NCycleMessage* cycleMessage,
                         HmiCycleInterface* cycleInterface, PageHostLinks* links);
    ~PageCyclePreferences() override;
    PageCyclePreferences(const PageCyclePreferences&) = delete;
    PageCyclePreferences& operator=(const PageCyclePreferences&) = delete;

    void CreatePage();
    void AddListItemAndTabForGroup(NUtils::NParamGroup* group);
    void UpdateObserver(NObservable* source, void* hint) override;

    void HandleHostConnect(NDcsOptions* block);
    void HandleHostDisconnect(NDcsOptions* block);
    void HandleDeviceConnect(NDcsOptions* block);
    void HandleDeviceDisconnect(NDcsOptions* block);

    NStringParam& GetCommand() { return mCommand; }
    // The key of the last command that was refused or failed; empty after one that ran.
    std::string GetLastFailure() const;

private:
    void HandleCommand(const std::string& value);
    void HandleJobCommand(const std::string& value);
    void ViewJob();
    void HandlePortCommand(const std::string& value);
    // A real change of the block's role since the page last looked.
    bool RoleChanged(NDcsOptions& block);
    void SetConnected(NDcsOptions& block, bool connected);
    void SetCurrentPage(const std::string& page);
    void Fail(const std::string& key, const std::string& detail);
    // Deleting and (un)protecting: the buttons that need JOB_CHANGE_LEVEL.
    std::vector<NUIButtonParam*> JobChangeButtons() const;
    void TellOperator(const std::string& text);

    Groups mGroups;
    NTracerCycleStatus* mCycleStatus;
    NCycleMessage* mCycleMessage;
    HmiCycleInterface* mCycleInterface;
    PageHostLinks* mLinks;
    std::unique_ptr<NUxString> mCommandWrapper;
    NStringParam mCommand;
    NLogSource mLog{"PageCyclePreferences"};

    mutable std::mutex mLock;
    // Under mLock: the role each observed block had when the page last looked.
    std::map<const NDcsOptions*, int> mRoles;
    std::string mLastFailure;
};
