#pragma once

#include "utils/NSemaphore.h"
#include "utils/NWException.h"
#include "utils/NWorker.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>
#include <mutex>
#include <string>

// The time base of GetTickMs: nanoseconds on the process's tick clock (NTickClock).
extern std::atomic<int64_t> g_TimePoint;

// Worker base: the thread exists from the construction of the subclass's worker
// (NWorker, its last member), waits until Resume(), runs Execute() once and ends.
// An exception escaping Execute() never ends the process: it becomes the thread's
// last error and raises the error flag, which the cycle looks at after every state
// (TakeFirstError).
//
// The worker joins the thread before any other member of the subclass goes; a
// subclass whose Execute() loops says in StopExecute() how it is made to return.
class NThread : public NWorker::Owner {
public:
    static constexpr uint32_t NAME_LENGTH_LIMIT = 64;

    // The object the thread works on (the subclass passes itself), an integer the
    // base only keeps, and the name (cut to 64 characters; must not be null).
    NThread(NThread* self, int argument, const char* name);
    NThread(const NThread&) = delete;
    NThread& operator=(const NThread&) = delete;
    virtual ~NThread();

    // The thread entry; given the object.
    static void* Run(void* object);

    // Lets the thread start; only the first call has an effect. Ends the process
    // when the subclass holds no worker.
    void Resume();

    virtual void Execute() = 0;
    virtual void BeforeDestruction() {}

    // Milliseconds since the time base, on a clock that wall-clock steps do not move.
    static int64_t GetTickMs();
    // Moves the time base to now: the tick restarts from 0.
    static void ResetTimePoint();

    // The exception in flight (call inside a catch block only) as a thread stores
    // it, printing the console line that goes with its kind.
    static NUtils::NWException TranslateCurrentException(const std::string& threadName);
    // Builds the texts and class ids TranslateCurrentException uses. An object built
    // after this call is destroyed before them at the process's exit, so a thread it
    // waits for there may still report an error.
    static void PrepareErrorTexts();

    // The cycle's check: at the first listed thread whose error flag is raised, lower
    // the flag, copy its last error into error and return true.
    static bool TakeFirstError(NUtils::NWException& error);

    const std::string& GetName() const { return mName; }
    int GetArgument() const { return mArgument; }
    bool HasEnded() const { return mEnded.load(); }
    NUtils::NWException GetLastError() const;

    // A snapshot of every constructed and not yet destroyed thread, in order of
    // construction. The pointers are only safe to follow while the threads are
    // known to live; TakeFirstError walks the list itself under its lock.
    static std::vector<NThread*> GetThreadList();

    std::atomic<bool> mSuspended{true};
    // Raised when an exception escaped Execute(); the cycle lowers it.
    std::atomic<bool> mErrorFlag{false};

protected:
    // The error is in place before the flag rises, so whoever sees the flag finds it.
    void SetLastError(const NUtils::NWException& error);
    // Waits until the thread has ended: after Execute() returned when resumed, at
    // once when never resumed (the waiting thread is released without running).
    void WaitForEnd();
    // Asks a running Execute() to return soon and wakes it where it waits (taking
    // that wait's mutex, so the wake-up is not lost between its look at the stop
    // condition and its wait). The worker calls it before it joins the thread, resumed
    // or not; an Execute() that ends by itself needs none.
    virtual void StopExecute() {}

private:
    void AttachWorker(NWorker* worker) override;
    void RequestStopForJoin() override;
    // Lets the waiting thread go without running Execute().
    void Abandon();

    // The list is reached through these so that threads built during static
    // initialisation (the setup system's) find it constructed.
    static std::list<NThread*>& ThreadList();
    static std::mutex& ThreadListLock();

    uint32_t mNameLengthLimit = NAME_LENGTH_LIMIT;
    std::string mName;
    int mArgument;
    NThread* mSelf;
    NSemaphore mSemaStart{"mSemaStart", NSemaphore::SIGNAL};
    std::atomic<bool> mAbandoned{false};
    std::atomic<bool> mEnded{false};
    mutable std::mutex mErrorLock;
    NUtils::NWException mLastError;
    NWorker* mWorker = nullptr;
};
