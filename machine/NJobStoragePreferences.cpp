/*
 * Keeps two lists of the saved job files, one by number and one by age, in step with the job
 * folder, and lets a user browse, search, delete and protect the jobs. The thread lists the folder
 * once and then calls Refresh after each pause. Commands and searches work on the list that
 * mSortOrder selects, with mCurrentIndex as the position in it. Both sides share the lists under
 * mLock, and methods ending in Locked expect their caller to hold it. Deleting touches only the
 * disk and leaves the lists to the next pass, while a change of protection updates them at once.
 */
#include "machine/NJobStoragePreferences.h"

#include "machine/NJobStoragePreferences_Language.h"
#include "params/NSetupSystem.h"
#include "tracer/TracerText.h"
#include "dcs/NDcsJobFile.h"
#include "utils/NFolder.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>
#include <iostream>

void NJobStoragePreferences_Language::DefineText()
{
    SetText("EYE_TOGGLE", "Eye Toggle");
    SetText("EYE_REFRESH", "Eye Refresh");
    SetText("UI_LANGUAGE", "UI Language");
    SetText("NUMERICAL_KEYPAD", "Numerical Keypad");
    SetText("ERR_NO_CURRENT_JOB", "No saved job is selected.");
    SetText("ERR_NOT_A_JOB_FILE", "%PATH% is not a saved job file.");
    SetText("ERR_JOB_PROTECTED", "The job %PATH% is protected.");
    SetText("ERR_JOB_DELETE_FAILED", "The job file %PATH% could not be deleted.");
    SetText("ERR_JOB_RENAME_FAILED", "The job file %PATH% could not be renamed.");
}

namespace {

// One word serves as the parameter's name and as its action value; HandleCommand recognises a
// button by the latter.
void InitButton(NUIButtonParam& button, const char* word, const char* label)
{
    button.mName = word;
    button.SetActionValue(word);
    button.SetUILabel(label);
}

// Leading decimal digits, saturated to 32 bits; none gives 0.
int32_t LeadingNumber(const std::string& text)
{
    int64_t value = 0;
    size_t at = 0;
    bool negative = false;
    // One sign may precede the digits: "-12abc" gives -12, "abc" gives 0.
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Capping at every step keeps the 64-bit value from overflowing however many digits
        // follow. The cap is one above INT32_MAX, so that a negative number can still reach
        // INT32_MIN; the clamp below brings a positive one back.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), static_cast<int64_t>(INT32_MAX) + 1);
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The job number a saved-job file name stands for, when the name is one that the
// job store itself writes ("savedJobs/<number>.job" or "<number>_p.job").
bool IsJobFileName(const std::string& path)
{
    const std::string prefix = std::string(NJobStoragePreferences::FOLDER) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    std::string name = path.substr(prefix.size());
    const std::string extension = std::string(".") + NDcsJobFile::mExtension;
    // A name no longer than the extension has no number in it; a non-zero compare means that the
    // ending differs.
    if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension)) {
        return false;
    }
    name.resize(name.size() - extension.size());
    const std::string mark = NDcsJobFile::mProtectedSuffix;
    if (name.size() > mark.size() && name.compare(name.size() - mark.size(), mark.size(), mark) == 0) {
        name.resize(name.size() - mark.size());
    }
    return NDcsJobFile::IsValidJobNumber(name);
}

} // namespace

NJobStoragePreferences::NJobStoragePreferences(NUtils::NParamGroup* parent)
    : NUtils::NParamGroup("root", parent),
      NUtils::NWLanguage(TracerText::ClassOf<NJobStoragePreferences_Language>()),
      NThreadNew("JobStorageThread"),
      mHistory("History", this)
{
    mLabel = "Job History Settings";
    mMaxStorable.Init(1000, 100, 1000, "MaxStorable");
    mMaxStorable.SetUILabel("Max # Stored");
    // The thread writes the two counts, so their fields are disabled for the user.
    mNumStored.Init(0, 0, 200, "NumStored");
    mNumStored.SetUILabel("# Jobs");
    mNumStored.SetEnabled(false);
    // Holds the number of unprotected jobs, as its label says and not as its name suggests.
    mNumProtected.Init(0, 0, 200, "NumProtected");
    mNumProtected.SetUILabel("# Unprotected");
    mNumProtected.SetEnabled(false);
    mConfirmation.Init(false, "Confirmation");
    mConfirmation.SetUILabel("Prompt before Deleting");
    mDefaultProtect.Init(false, "DefaultProtect");
    mDefaultProtect.SetUILabel("Always Protect");
    mSortOrder.mName = "SortOrder";
    // The item's id decides which list SelectedLocked returns.
    mSortOrder.AddItem("Numerical", "", SORT_NUMERICAL);
    mSortOrder.AddItem("Date", "", SORT_DATE);
    mSortOrder.SetUILabel("Sort Order");
    mOverwriteWarning.Init(true, "OverwriteWarning");
    mOverwriteWarning.SetUILabel("Overwrite Warning");
    for (NParam* param : std::initializer_list<NParam*>{&mMaxStorable, &mNumStored, &mNumProtected, &mConfirmation,
                                                         &mDefaultProtect, &mSortOrder, &mOverwriteWarning}) {
        Add(param);
    }

    mJobNumberSearch.Init("", "JobNumberSearch");
    mJobNumberSearch.SetUILabel("Job # (Search)");
    mJobNumber.Init("", "JobNumber");
    mJobNumber.SetUILabel("Job #");
    mJobNumber.SetEnabled(false);
    InitButton(mPrevJob, "JOB_PREV_JOB", "Prev Job");
    InitButton(mNextJob, "JOB_NEXT_JOB", "Next Job");
    mProtected.Init(false, "Protected");
    mProtected.SetUILabel("Protected");
    mProtected.SetEnabled(false);
    InitButton(mView, "JOB_VIEW", "View");
    InitButton(mToggleProtection, "JOB_TOGGLE_PROTECTION_STATUS", "(Un)Protect");
    InitButton(mDeleteAll, "JOB_DELETE_ALL", "Delete All");
    InitButton(mDeleteUnprotected, "JOB_DELETE_UNPROTECTED", "Delete Unprotected");
    InitButton(mDeleteCurrent, "JOB_DELETE_CURRENT", "Delete Current");
    for (NParam* param : std::initializer_list<NParam*>{&mJobNumberSearch, &mJobNumber, &mPrevJob, &mNextJob,
                                                         &mProtected, &mView, &mToggleProtection, &mDeleteAll,
                                                         &mDeleteUnprotected, &mDeleteCurrent}) {
        mHistory.Add(param);
    }
    // A new search text arrives in UpdateObserver, which starts the search.
    mJobNumberSearch.AddObserver(this);
}

NJobStoragePreferences::~NJobStoragePreferences() = default;

// The destructor does none of this, so it has to be called while the object is still whole.
void NJobStoragePreferences::Withdraw()
{
    NSetupSystem::RemoveParamGroup(FILE_NAME);
    mJobNumberSearch.RemoveObserver(this);
}

// "savedJobs/123_p.job" is cut to "savedJobs/123_p", then to "savedJobs/123", then to "123". A
// name without leading digits gets the number 0, so unrelated files are listed too and sort among
// the lowest.
int32_t NJobStoragePreferences::JobNumberOf(const std::string& path)
{
    std::string rest = path.substr(0, path.find(".job"));
    rest = rest.substr(0, rest.find("_p"));
    const size_t slash = rest.rfind('/');
    if (slash != std::string::npos) {
        rest = rest.substr(slash + 1);
    }
    return LeadingNumber(rest);
}

// Goes in before the first entry with a greater number, so 7 lands between 5 and 9. Equal numbers,
// such as a job's plain and protected files, keep the order in which they were added.
void NJobStoragePreferences::AddToNumberList(const std::string& path, int64_t age)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const JobNameStruct entry{path, JobNumberOf(path), age};
    const auto at = std::find_if(mNumberList.begin(), mNumberList.end(),
                                 [&entry](const JobNameStruct& listed) { return listed.number > entry.number; });
    mNumberList.insert(at, entry);
}

// A greater age means an older file, so the newest job stands at the front.
void NJobStoragePreferences::AddToDateList(const std::string& path, int64_t age)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const JobNameStruct entry{path, JobNumberOf(path), age};
    const auto at = std::find_if(mDateList.begin(), mDateList.end(),
                                 [&entry](const JobNameStruct& listed) { return listed.age > entry.age; });
    mDateList.insert(at, entry);
}

// The lock is recursive, so the rebuild may call the two Add methods, which take it again.
void NJobStoragePreferences::UpdateLists(const std::map<std::string, int64_t>& ages)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    RebuildLocked(ages);
}

void NJobStoragePreferences::RebuildLocked(const std::map<std::string, int64_t>& ages)
{
    mDateList.clear();
    mNumberList.clear();
    mListed.clear();
    // Tells a folder that was listed and found empty from one not yet listed; Refresh rebuilds in
    // the second case.
    mHasListed = true;
    mCurrentIndex = -1;
    size_t protectedCount = 0;
    for (const auto& [path, age] : ages) {
        AddToDateList(path, age);
        AddToNumberList(path, age);
        mListed.insert(path);
        protectedCount += IsProtected(path) ? 1 : 0;
    }
    UpdateCountsLocked(ages.size(), ages.size() - protectedCount);
    // Cleared first, so that an empty folder shows no job; otherwise the first entry of the
    // selected list is shown.
    mJobNumber.SetValue("");
    mProtected.SetValue(false);
    const std::vector<JobNameStruct>& list = SelectedLocked();
    if (!list.empty()) {
        ShowLocked(list, 0);
    }
}

// An insertion shifts the entries behind it: with index 2 shown and a new file landing at 0, the
// index has to become 3. The current job is therefore copied beforehand and found again by its
// path, the one key that is unique in the list.
void NJobStoragePreferences::InsertLocked(const std::string& path, int64_t age)
{
    // The browser stays on the job it shows, wherever the new file lands.
    const std::optional<JobNameStruct> current = GetCurrentJob();
    AddToNumberList(path, age);
    AddToDateList(path, age);
    mListed.insert(path);
    if (!current) {
        return;
    }
    const std::vector<JobNameStruct>& list = SelectedLocked();
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&current](const JobNameStruct& listed) { return listed.path == current->path; });
    if (at != list.end()) {
        mCurrentIndex = at - list.begin();
    }
}

void NJobStoragePreferences::UpdateCountsLocked(size_t count, size_t unprotected)
{
    // Both numbers are capped before the cast, as a size_t may not fit an int.
    mNumProtected.SetValue(static_cast<int>(std::min<size_t>(unprotected, INT32_MAX)));
    mNumStored.SetValue(static_cast<int>(std::min<size_t>(count, INT32_MAX)));
}

// The index must lie within the list; callers check this, and nothing here does.
void NJobStoragePreferences::ShowLocked(const std::vector<JobNameStruct>& list, int64_t index)
{
    const JobNameStruct& entry = list[static_cast<size_t>(index)];
    mCurrentIndex = index;
    mJobNumber.SetValue(std::to_string(entry.number));
    mProtected.SetValue(IsProtected(entry.path));
}

// The reference is good only while the lock is held, as the thread may change the list afterwards.
// Any sort id other than numerical selects the date list.
const std::vector<JobNameStruct>& NJobStoragePreferences::SelectedLocked() const
{
    return mSortOrder.GetId() == SORT_NUMERICAL ? mNumberList : mDateList;
}

std::map<std::string, int64_t> NJobStoragePreferences::ScanFolder() const
{
    NFolder folder(FOLDER);
    folder.ScanForFiles();
    return folder.GetFileAges();
}

void NJobStoragePreferences::AddToSetupSystem()
{
    // Loading sets values such as mSortOrder that the thread reads, so it is kept out meanwhile.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    NSetupSystem::AddParamGroup(FILE_NAME, this);
    NSetupSystem::LoadParamGroup(FILE_NAME);
}

// Brings the lists up to date with the least disturbance: new files are inserted around the shown
// job, and only a vanished file causes a rebuild, which moves the display to the first entry.
void NJobStoragePreferences::Refresh()
{
    try {
        // The folder is read before the lock is taken, so a slow disk does not hold up a command.
        const std::map<std::string, int64_t> ages = ScanFolder();
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        const bool removed = std::any_of(mListed.begin(), mListed.end(),
                                         [&ages](const std::string& path) { return ages.count(path) == 0; });
        if (removed || !mHasListed) {
            // Deleted or renamed files: the lists are built anew.
            RebuildLocked(ages);
            return;
        }
        // Every file that arrived since the last pass, oldest first, so that files
        // saved within one pass all get in.
        std::vector<std::pair<std::string, int64_t>> added;
        for (const auto& [path, age] : ages) {
            if (mListed.count(path) == 0) {
                added.emplace_back(path, age);
            }
        }
        // Ages 5, 30 and 12 become 30, 12, 5. Files of equal age stay in path order, which is how
        // the map delivers them.
        std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [path, age] : added) {
            InsertLocked(path, age);
        }
        // Counted from the whole scan and not added up from the new files, so the counts match the
        // folder as it was just read.
        const size_t unprotected = static_cast<size_t>(
            std::count_if(ages.begin(), ages.end(), [](const auto& entry) { return !IsProtected(entry.first); }));
        UpdateCountsLocked(ages.size(), unprotected);
    } catch (const std::exception&) {
        std::cout << "Error in jobstorage thread" << std::endl;
    }
}

void NJobStoragePreferences::Execute()
{
    try {
        // If this first scan fails, mHasListed stays false and the first Refresh that succeeds
        // builds the lists.
        UpdateLists(ScanFolder());
    } catch (const std::exception&) {
        std::cout << "Error in jobstorage thread" << std::endl;
    }
    // Ends when the thread is told to stop, which is noticed during the pause and not in the
    // middle of a pass.
    while (SleepUnlessStopped(PASS_PAUSE_MS)) {
        Refresh();
    }
}

// Returns a copy made under the lock, so the caller can read it while the thread changes the
// original; the two getters below do the same.
std::vector<JobNameStruct> NJobStoragePreferences::GetNumberList() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return mNumberList;
}

std::vector<JobNameStruct> NJobStoragePreferences::GetDateList() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return mDateList;
}

std::vector<JobNameStruct> NJobStoragePreferences::GetSelectedList() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return SelectedLocked();
}

int64_t NJobStoragePreferences::GetCurrentIndex() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    return mCurrentIndex;
}

// An index outside the selected list is no error: it clears the selection. The empty job number it
// leaves makes the delete and protect commands for the current job do nothing.
void NJobStoragePreferences::SetCurrentIndex(int64_t index)
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const std::vector<JobNameStruct>& list = SelectedLocked();
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        mCurrentIndex = -1;
        mJobNumber.SetValue("");
        mProtected.SetValue(false);
        return;
    }
    ShowLocked(list, index);
}

std::optional<JobNameStruct> NJobStoragePreferences::GetCurrentJob() const
{
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const std::vector<JobNameStruct>& list = SelectedLocked();
    // The lists can be shorter than when the index was set, so both ends are tested.
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int64_t>(list.size())) {
        return std::nullopt;
    }
    return list[static_cast<size_t>(mCurrentIndex)];
}

void NJobStoragePreferences::UpdateObserver(NObservable* source, void* hint)
{
    NUtils::NParamGroup::UpdateObserver(source, hint);
    if (source == &mJobNumberSearch) {
        Search();
    }
}

void NJobStoragePreferences::Search()
{
    const std::string text = mJobNumberSearch.GetValue();
    // An empty field and "-1" both mean that no search is wanted.
    if (text.empty() || text == "-1") {
        return;
    }
    const int32_t number = LeadingNumber(text);
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    const std::vector<JobNameStruct>& list = SelectedLocked();
    // Takes the first match in the selected order, so with equal numbers under date order the
    // newest file wins.
    const auto found =
        std::find_if(list.begin(), list.end(), [number](const JobNameStruct& entry) { return entry.number == number; });
    if (found == list.end()) {
        mJobNumber.SetValue(NOT_FOUND);
        return;
    }
    ShowLocked(list, found - list.begin());
}

// Returns false for a word that is none of its commands, JOB_VIEW included. A command that fails
// leaves by exception, so true means that it ran to its end.
bool NJobStoragePreferences::HandleCommand(const std::string& command)
{
    std::cout << "NJobStoragePreferences::HandleCommand " << command << std::endl;
    // Held for the whole command, so that the thread cannot move entries between finding the
    // current job and acting on it.
    const std::lock_guard<std::recursive_mutex> hold(mLock);
    if (command == mNextJob.GetActionValue()) {
        NextLocked();
    } else if (command == mPrevJob.GetActionValue()) {
        PreviousLocked();
    } else if (command == mDeleteAll.GetActionValue()) {
        DeleteAllLocked();
    } else if (command == mDeleteUnprotected.GetActionValue()) {
        DeleteUnprotectedLocked();
    } else if (command == mDeleteCurrent.GetActionValue()) {
        DeleteCurrentLocked();
    } else if (command == mToggleProtection.GetActionValue()) {
        ToggleProtectionLocked();
    } else {
        return false;
    }
    return true;
}

// Used when there is nothing to step to; unlike a cleared selection, it shows the not-found text.
void NJobStoragePreferences::ShowNoneLocked()
{
    mCurrentIndex = -1;
    mJobNumber.SetValue(NOT_FOUND);
    mProtected.SetValue(false);
}

void NJobStoragePreferences::NextLocked()
{
    const std::vector<JobNameStruct>& list = SelectedLocked();
    std::cout << "List Sizes " << mNumberList.size() << std::endl;
    if (list.empty()) {
        ShowNoneLocked();
        return;
    }
    const int64_t last = static_cast<int64_t>(list.size()) - 1;
    // Wraps around: with three jobs the index runs 0, 1, 2, 0, and with nothing selected it starts
    // at 0.
    const int64_t next = (mCurrentIndex < 0 || mCurrentIndex >= last) ? 0 : mCurrentIndex + 1;
    ShowLocked(list, next);
}

void NJobStoragePreferences::PreviousLocked()
{
    const std::vector<JobNameStruct>& list = SelectedLocked();
    if (list.empty()) {
        ShowNoneLocked();
        return;
    }
    const int64_t last = static_cast<int64_t>(list.size()) - 1;
    // Nothing selected: back from "after the last", as next counts it.
    const int64_t previous = (mCurrentIndex <= 0 || mCurrentIndex > last) ? last : mCurrentIndex - 1;
    ShowLocked(list, previous);
}

// Returns a reference that can be written to, because ToggleProtectionLocked changes the path in
// place; SelectedLocked gives only a const list. The reference must not outlive the lock.
JobNameStruct& NJobStoragePreferences::CurrentLocked()
{
    std::vector<JobNameStruct>& list = mSortOrder.GetId() == SORT_NUMERICAL ? mNumberList : mDateList;
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int64_t>(list.size())) {
        throw NUtils::NWException(this, "ERR_NO_CURRENT_JOB");
    }
    return list[static_cast<size_t>(mCurrentIndex)];
}

// The path replaces %PATH% in the wording, so the key has to be one whose text carries that mark.
void NJobStoragePreferences::ThrowFileError(const char* key, const std::string& path) const
{
    throw NUtils::NWException(NUtils::NWStringID(GetClassID(), key), NUtils::NWStringVar("PATH", path));
}

// Removes everything in the folder, protected jobs, other files and subfolders included, without
// the name test of the other delete commands.
void NJobStoragePreferences::DeleteAllLocked()
{
    // The folder itself stays, with its owner and mode: only what it holds goes. A
    // link in it is removed as a link; what it points to is not the store's.
    std::error_code error;
    std::filesystem::directory_iterator entries(FOLDER, error);
    // Without a folder there is nothing to delete, and that counts as success.
    if (error == std::errc::no_such_file_or_directory) {
        return;
    }
    std::vector<std::string> failed;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string path = std::string(FOLDER) + "/" + entries->path().filename().string();
        std::error_code removal;
        // Has its own error code, so one entry that cannot be removed does not end the walk. The
        // rest still go, and the first failure is reported at the end.
        std::filesystem::remove_all(entries->path(), removal);
        if (removal) {
            failed.push_back(path);
        }
    }
    // The thread rebuilds the lists from the folder on its next pass.
    if (error) {
        ThrowFileError("ERR_JOB_DELETE_FAILED", FOLDER);
    }
    if (!failed.empty()) {
        ThrowFileError("ERR_JOB_DELETE_FAILED", failed.front());
    }
}

// Reads the folder afresh instead of using the lists, so files saved since the last pass are
// deleted too.
void NJobStoragePreferences::DeleteUnprotectedLocked()
{
    NFolder folder(FOLDER);
    folder.ScanForFiles();
    std::vector<std::string> failed;
    for (const auto& entry : folder.GetFileAges()) {
        const std::string& path = entry.first;
        if (!IsJobFileName(path) || IsProtected(path)) {
            continue;
        }
        std::error_code error;
        // The result is false for an error and also for a file that is already gone; both are
        // reported as failures, after the remaining files have been tried.
        if (!std::filesystem::remove(path, error)) {
            failed.push_back(path);
        }
    }
    // The thread rebuilds the lists from the folder on its next pass.
    if (!failed.empty()) {
        ThrowFileError("ERR_JOB_DELETE_FAILED", failed.front());
    }
}

// With no job number shown the command does nothing; otherwise the path must pass the name and
// protection tests before the file goes. The entry stays listed until the next pass finds the file
// missing and rebuilds the lists.
void NJobStoragePreferences::DeleteCurrentLocked()
{
    if (mJobNumber.GetValue().empty()) {
        return;
    }
    const std::string path = CurrentLocked().path;
    if (!IsJobFileName(path)) {
        ThrowFileError("ERR_NOT_A_JOB_FILE", path);
    }
    if (IsProtected(path)) {
        ThrowFileError("ERR_JOB_PROTECTED", path);
    }
    std::error_code error;
    if (!std::filesystem::remove(path, error)) {
        ThrowFileError("ERR_JOB_DELETE_FAILED", path);
    }
}

void NJobStoragePreferences::ToggleProtectionLocked()
{
    if (mJobNumber.GetValue().empty()) {
        return;
    }
    JobNameStruct& entry = CurrentLocked();
    // Copied, because the entry's own path is overwritten below while the old one is still needed
    // to search the other list.
    const std::string oldPath = entry.path;
    if (!IsJobFileName(oldPath)) {
        ThrowFileError("ERR_NOT_A_JOB_FILE", oldPath);
    }
    // PROTECTED_MARK takes the place of ".job" and so has to include the extension:
    // "savedJobs/12.job" becomes "savedJobs/12_p.job" and back again.
    const std::string newPath = IsProtected(oldPath)
                                    ? oldPath.substr(0, oldPath.find(PROTECTED_MARK)) + ".job"
                                    : oldPath.substr(0, oldPath.find(".job")) + PROTECTED_MARK;
    std::cout << "Rename " << oldPath << " to " << newPath << std::endl;
    std::error_code error;
    // Never over another file: the other form of the same job may exist already.
    if (std::filesystem::exists(newPath, error)) {
        ThrowFileError("ERR_JOB_RENAME_FAILED", oldPath);
    }
    std::filesystem::rename(oldPath, newPath, error);
    if (error) {
        ThrowFileError("ERR_JOB_RENAME_FAILED", oldPath);
    }
    entry.path = newPath;
    // Keeps the set in step with the disk; otherwise the next pass would take the old path for a
    // deleted file, rebuild the lists and lose the browser's place.
    mListed.erase(oldPath);
    mListed.insert(newPath);
    // The other list holds the same file.
    for (std::vector<JobNameStruct>* list : {&mNumberList, &mDateList}) {
        for (JobNameStruct& listed : *list) {
            if (listed.path == oldPath) {
                listed.path = newPath;
            }
        }
    }
    // The shown state comes from the new path, since the file name alone records the protection.
    mProtected.SetValue(IsProtected(newPath));
}
