#pragma once

#include "machine/JobNameStruct.h"
#include "params/NParamGroup.h"
#include "params/NUIBoolParam.h"
#include "params/NUIButtonParam.h"
#include "params/NUIIntParam.h"
#include "params/NUIListParam.h"
#include "params/NUIStringParam.h"
#include "utils/NThreadNew.h"
#include "utils/NWLanguage.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The job-history settings ("jobhistorypreferences.xml", tab "Job History Settings")
// and the thread "JobStorageThread", which keeps two ordered lists of the files in
// "savedJobs" (by job number and by age) and the two counts in step with the folder.
// The lists, the current index and the browser's display values are shared with the
// cycle preferences page; every access to them goes through this object's lock.
class NJobStoragePreferences final : public NUtils::NParamGroup, public NUtils::NWLanguage, public NThreadNew {
public:
    static constexpr const char* FOLDER = "savedJobs";
    static constexpr const char* FILE_NAME = "jobhistorypreferences.xml";
    static constexpr const char* PROTECTED_MARK = "_p.job";
    static constexpr const char* NOT_FOUND = "(None)";
    static constexpr int SORT_NUMERICAL = 1;
    static constexpr int SORT_DATE = 2;
    static constexpr int PASS_PAUSE_MS = 1000;

    explicit NJobStoragePreferences(NUtils::NParamGroup* parent = nullptr);
    ~NJobStoragePreferences() override;

    // The job number of a saved-job path: "savedJobs/12_p.job" gives 12, a name
    // without leading digits 0.
    static int32_t JobNumberOf(const std::string& path);
    static bool IsProtected(const std::string& path) { return path.find(PROTECTED_MARK) != std::string::npos; }

    // Rebuilds both lists from path -> age and puts the browser on the first entry
    // of the selected list.
    void UpdateLists(const std::map<std::string, int64_t>& ages);
    void AddToNumberList(const std::string& path, int64_t age);
    void AddToDateList(const std::string& path, int64_t age);
    // Registers the group as "jobhistorypreferences.xml" and loads it; the running
    // thread does not read the settings meanwhile.
    void AddToSetupSystem();
    // One pass of the thread: scans the folder and brings lists and counts in step.
    void Refresh();

    // Snapshots for the page.
    std::vector<JobNameStruct> GetNumberList() const;
    std::vector<JobNameStruct> GetDateList() const;
    // The list that "SortOrder" selects.
    std::vector<JobNameStruct> GetSelectedList() const;
    int64_t GetCurrentIndex() const;
    // Moves the browser within the selected list; an index outside it selects nothing.
    void SetCurrentIndex(int64_t index);
    std::optional<JobNameStruct> GetCurrentJob() const;

    // The job-history buttons' commands, all under the lists' lock so that the
    // thread's rebuild never runs between reading an entry and acting on it: next,
    // previous, delete all, delete current, delete unprotected, toggle protection
    // (the action values of the buttons). False for any other text. Delete all
    // empties the folder and keeps it; delete unprotected and delete current never
    // touch a protected job, nor a file that is not named like a job. A delete or
    // rename that fails throws; the lists and the shown values then stay.
    bool HandleCommand(const std::string& command);

    void UpdateObserver(NObservable* source, void* hint) override;
    void Execute() override;

    NUIIntParam mMaxStorable;
    NUIIntParam mNumStored;
    NUIIntParam mNumProtected;
    NUIBoolParam mConfirmation;
    NUIBoolParam mDefaultProtect;
    NUIListParam mSortOrder;
    NUIBoolParam mOverwriteWarning;
    NUtils::NParamGroup mHistory;
    NUIStringParam mJobNumberSearch;
    NUIStringParam mJobNumber;
    NUIButtonParam mPrevJob;
    NUIButtonParam mNextJob;
    NUIBoolParam mProtected;
    NUIButtonParam mView;
    NUIButtonParam mToggleProtection;
    NUIButtonParam mDeleteAll;
    NUIButtonParam mDeleteUnprotected;
    NUIButtonParam mDeleteCurrent;

private:
    std::map<std::string, int64_t> ScanFolder() const;
    void RebuildLocked(const std::map<std::string, int64_t>& ages);
    void InsertLocked(const std::string& path, int64_t age);
    void UpdateCountsLocked(size_t count, size_t unprotected);
    void ShowLocked(const std::vector<JobNameStruct>& list, int64_t index);
    void Withdraw();
    const std::vector<JobNameStruct>& SelectedLocked() const;
    void Search();
    void ShowNoneLocked();
    void NextLocked();
    void PreviousLocked();
    void DeleteAllLocked();
    void DeleteUnprotectedLocked();
    void DeleteCurrentLocked();
    void ToggleProtectionLocked();
    // The entry at the current index of the active list; throws ERR_NO_CURRENT_JOB
    // when the index is outside it.
    JobNameStruct& CurrentLocked();
    [[noreturn]] void ThrowFileError(const char* key, const std::string& path) const;

    // Guards the lists, the current index, the set of listed paths and the display
    // values the thread and the page both write.
    mutable std::recursive_mutex mLock;
    std::vector<JobNameStruct> mDateList;
    std::vector<JobNameStruct> mNumberList;
    int64_t mCurrentIndex = -1;
    // The paths the lists hold: the counts shown may be invalid (above 200), so the
    // thread compares with this set, not with them.
    std::set<std::string> mListed;
    // False until the first full listing.
    bool mHasListed = false;
    // The listing thread sets the group's parameters: the group leaves the setup
    // system once the thread has ended.
    NWorker mWorker{*this, [this] { Withdraw(); }};
};
