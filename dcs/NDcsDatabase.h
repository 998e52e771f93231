#pragma once

#include "dcs/NDcsDBMfr.h"
#include "params/NBoolParam.h"
#include "utils/NFolder.h"
#include "utils/NSemaphore.h"
#include "utils/NThread.h"
#include "utils/NWLanguage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A catalogue of stored record files as a tree of manufacturers (the sub-folders of
// its folder), models and eye sizes. Its thread lists the manufacturers once; the
// models of a manufacturer and the eye sizes of a model are built on request. The
// semaphore "DrillDB" guards the whole tree: whoever walks it holds the lock.
// The final subclass holds the thread's worker (NWorker) as its last member.
class NDcsDatabase : public NUtils::NWLanguage, public NThread {
public:
    // The thread is created waiting; the owner resumes it.
    NDcsDatabase(const std::string& folder, const std::string& extension, int32_t fileLimit);
    ~NDcsDatabase() override;

    void Execute() override;

    // The record file of the eye size of a model of a manufacturer: the manufacturer
    // and the eye size compared without regard to case, the model exactly; empty when
    // the tree holds none. Rebuilds that manufacturer's models and that model's eye
    // sizes from the files, under the lock.
    std::string FindFile(const std::string& manufacturer, const std::string& model, const std::string& eyeSize);

    // True once the thread has listed the manufacturers.
    bool IsLoaded() const { return mLoaded.load(); }
    NSemaphore& GetLock() { return mLock; }
    // Read and changed under the lock only.
    const std::vector<std::unique_ptr<NDcsDBMfr>>& GetManufacturers() const { return mManufacturers; }
    NDcsDBMfr* FindManufacturer(const std::string& name) const;
    const std::string& GetExtension() const { return mExtension; }
    int32_t GetFileLimit() const { return mFileLimit; }

    // Nothing in the system raises it.
    NBoolParam mRefreshContents;

protected:
    void ListManufacturers();
    void StopExecute() override;

    int32_t mFileLimit;
    std::atomic<bool> mLoaded{false};
    NFolder mFolder;
    NSemaphore mLock{"DrillDB", NSemaphore::LOCK};
    std::vector<std::unique_ptr<NDcsDBMfr>> mManufacturers;
    std::atomic<bool> mStop{false};
    std::string mExtension;

private:
    std::mutex mWakeLock;
    std::condition_variable mWake;
};
