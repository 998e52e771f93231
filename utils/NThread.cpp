/*
 * Starts, parks, runs and ends a thread around a subclass's Execute, and keeps the process's tick
 * base and list of threads. Attaching the worker starts the thread, but Run waits on a semaphore
 * until Resume releases it to work or Abandon releases it to leave. An exception out of Execute is
 * translated, stored under the error lock and flagged, and TakeFirstError collects it by walking
 * the list.
 */
#include "utils/NThread.h"

#include "utils/NTickClock.h"
#include "utils/NTickCondition.h"
#include "utils/NWException_Language.h"
#include "utils/NWStringVar.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

namespace {

constexpr int64_t UNSET_TIME_POINT = INT64_MIN;

// Taken at static initialisation, so the tick counts from the process start.
const bool gTimePointTaken = (NThread::ResetTimePoint(), true);

} // namespace

// Constant-initialised, so it holds the sentinel before the initialiser above runs and does not
// overwrite the base stored there.
std::atomic<int64_t> g_TimePoint{UNSET_TIME_POINT};
// Both live until the process is gone: a thread object behind a static made before
// the list (a setup system made again after a reset) still leaves the list at exit.
std::list<NThread*>& NThread::ThreadList()
{
    static std::list<NThread*>* const list = new std::list<NThread*>();
    return *list;
}

std::mutex& NThread::ThreadListLock()
{
    static std::mutex* const lock = new std::mutex();
    return *lock;
}

std::vector<NThread*> NThread::GetThreadList()
{
    const std::lock_guard<std::mutex> hold(ThreadListLock());
    return {ThreadList().begin(), ThreadList().end()};
}

NThread::NThread(NThread* self, int argument, const char* name)
    : mName(std::string(name).substr(0, NAME_LENGTH_LIMIT)), mArgument(argument), mSelf(self)
{
    const std::lock_guard<std::mutex> hold(ThreadListLock());
    // The object is listed before its subclass is built, so code walking the list may touch base
    // members only.
    ThreadList().push_back(this);
}

// The subclass's worker has joined the thread already: it went with the subclass.
NThread::~NThread()
{
    const std::lock_guard<std::mutex> hold(ThreadListLock());
    const auto entry = std::find(ThreadList().begin(), ThreadList().end(), this);
    if (entry != ThreadList().end()) {
        ThreadList().erase(entry);
    }
}

void NThread::AttachWorker(NWorker* worker)
{
    mWorker = worker;
    if (mWorker != nullptr) {
        mWorker->Start([this] { Run(this); });
    }
}

void NThread::RequestStopForJoin()
{
    StopExecute();
    // A thread never resumed still waits on its semaphore, and the join would hang unless it is
    // let go.
    if (mSuspended.load()) {
        Abandon();
    }
}

void NThread::Abandon()
{
    // Set before the signal, so the woken thread finds it.
    mAbandoned.store(true);
    mSemaStart.V();
}

void* NThread::Run(void* object)
{
    auto* thread = static_cast<NThread*>(object);
    thread->mSemaStart.P();
    if (thread->mAbandoned.load()) {
        return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    try {
        thread->mSelf->Execute();
    } catch (...) {
        thread->SetLastError(TranslateCurrentException(thread->mName));
    }
    // Raised after any error is stored. An abandoned thread returns earlier, so HasEnded stays
    // false for it.
    thread->mEnded.store(true);
    return nullptr;
}

void NThread::Resume()
{
    NWorker::Require(mWorker, mName);
    if (mSuspended.exchange(false)) {
        mSemaStart.V();
    }
}

void NThread::WaitForEnd()
{
    if (mWorker == nullptr) {
        return;
    }
    if (mSuspended.load()) {
        Abandon();
    }
    mWorker->Join();
}

int64_t NThread::GetTickMs()
{
    const int64_t now = NTickClock::Get()->NowNs();
    int64_t base = g_TimePoint.load();
    // If another thread sets the base first, the failed exchange loads that value into base.
    if (base == UNSET_TIME_POINT && g_TimePoint.compare_exchange_strong(base, now)) {
        base = now;
    }
    const int64_t difference = now - base;
    // Division truncates towards zero, so a difference down to -999999 ns gives 0, as when the
    // base was set just after now was read. Further back, the base moves to now: 2500000 ns gives
    // 2, -3000000 ns gives 0.
    if (difference >= -999999) {
        return difference / 1000000;
    }
    g_TimePoint.store(now);
    return 0;
}

void NThread::ResetTimePoint()
{
    g_TimePoint.store(NTickClock::Get()->NowNs());
    // The tick restarted from 0: whoever sleeps until a tick deadline looks again.
    NTickCondition::ClockMoved();
}

namespace {

const NUtils::NWClassID& SystemErrorClass()
{
    static const NUtils::NWClassID exceptionClass("NUtils", "NWException");
    return exceptionClass;
}

} // namespace

void NThread::PrepareErrorTexts()
{
    (void)SystemErrorClass();
    NUtils::NWException_Language table;
    table.LoadText();
    // The plain-text form builds the exception class's own table too.
    const NUtils::NWException unused{std::string()};
    (void)unused;
}

NUtils::NWException NThread::TranslateCurrentException(const std::string& threadName)
{
    try {
        throw;
    } catch (const NUtils::NWException& error) {
        // Caught first to keep its own text; the return by value keeps just the NWException part
        // of a derived class.
        return error;
    } catch (const std::exception& error) {
        std::printf("Thread %s caught std exception: %s\n", threadName.c_str(), error.what());
        std::fflush(stdout);
        NUtils::NWException_Language table;
        table.LoadText();
        return NUtils::NWException(NUtils::NWStringID(&SystemErrorClass(), "SYSTEM_ERROR"),
                                   NUtils::NWStringVar("MSG", error.what()));
    } catch (...) {
        std::printf("Thread %s caught unknown exception!\n", threadName.c_str());
        std::fflush(stdout);
        return NUtils::NWException("Unknown exception in thread " + threadName + ".");
    }
}

// Takes one error per call: with the second and fifth threads flagged, the first call returns the
// second's and the next call the fifth's. The list lock keeps a thread's destructor from finishing
// while its error is copied.
bool NThread::TakeFirstError(NUtils::NWException& error)
{
    const std::lock_guard<std::mutex> hold(ThreadListLock());
    for (NThread* thread : ThreadList()) {
        if (thread->mErrorFlag.exchange(false)) {
            error = thread->GetLastError();
            return true;
        }
    }
    return false;
}

NUtils::NWException NThread::GetLastError() const
{
    const std::lock_guard<std::mutex> hold(mErrorLock);
    return mLastError;
}

// Only the latest error is kept; one not yet collected is overwritten.
void NThread::SetLastError(const NUtils::NWException& error)
{
    {
        const std::lock_guard<std::mutex> hold(mErrorLock);
        mLastError = error;
    }
    mErrorFlag.store(true);
}
