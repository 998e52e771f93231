#pragma once

#include "utils/NLogSource.h"
#include "utils/NSemaphore.h"
#include "utils/NThread.h"

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// The log: a line is formatted and stamped on the caller's thread and queued; the
// "Log system" thread appends the queued lines once a second to one file per
// category under mLogPath, and keeps one older generation of a file that outgrew
// its limit.
class NLog final : public NThread {
public:
    enum LOG_LEVEL {
        LOG_LEVEL_0 = 0,
        LOG_LEVEL_1 = 1,
        LOG_LEVEL_2 = 2,
        LOG_LEVEL_3 = 3,
        LOG_LEVEL_4 = 4,
        LOG_LEVEL_5 = 5,
        LOG_LEVEL_6 = 6,
        LOG_LEVEL_7 = 7,
    };

    enum LOG_CATEGORY {
        LOG_INIT = 0,
        LOG_CYCLE = 1,
        LOG_PARAMS = 2,
        LOG_COMM = 3,
        LOG_SYS = 4,
        LOG_DCS = 5,
        LOG_TPL = 6,
        LOG_UI = 7,
        LOG_AUTOMATION = 8,
        LOG_THROUGHPUT = 9,
        LOG_TOOLS = 10,
        LOG_BLOCKLESS = 11,
        LOG_REGISTRY = 12,
        LOG_TEST_SCREEN = 13,
        LOG_ROBOT = 14,
        LOG_MACHINE = 15,
        LOG_IO = 16,
        LOG_CALIBRATION = 17,
        LOG_PVT_SENDER = 18,
    };
    static constexpr int CATEGORY_COUNT = 19;
    static constexpr size_t BUFFER_SIZE = 2048;

    static NLog* GetInstance();
    // Whether the log was made (and its thread started) in this process.
    static bool Exists();

    // A null source drops the call; lines above mMinLogLevel are dropped.
    static void Log(const NLogSource* source, LOG_CATEGORY category, LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The same with the arguments of a caller that takes its own.
    static void LogArguments(const NLogSource* source, LOG_CATEGORY category, LOG_LEVEL level, const char* format,
                             va_list arguments) __attribute__((format(printf, 4, 0)));
    // The source given as text; tagged "[SWD]" for levels 5 and 6, else "[USR]".
    static void Log(std::string source, LOG_CATEGORY category, LOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    static std::string GetLogFileName(LOG_CATEGORY category);
    // Every byte that is not printable in the C locale as "<%02X>".
    static std::string GetCStyleSafeString(const std::string& text, bool unused = true);

    void WriteLog(LOG_CATEGORY category);
    void Execute() override;

    static std::atomic<int32_t> mMinLogLevel;
    // Constant, so that it is in place for a log started during static initialisation.
    static const char* mLogPath;
    static const char* const mLogFileName[CATEGORY_COUNT];
    static const int32_t mLogMaxSize[CATEGORY_COUNT];

private:
    // The end asked of the writer thread, and its answer once it has written the last lines.
    static std::atomic<bool> mNeedToTerminate;
    static std::atomic<bool> mHasTerminated;

    struct Record {
        int32_t mCategory;
        std::string mLine;
    };

    NLog();
    static void Queue(const std::string& tag, const std::string& source, LOG_CATEGORY category, const char* format,
                      va_list arguments);
    // One second between passes, cut short when termination is asked for.
    void Pause();
    void StopExecute() override;

    NSemaphore mQueueSema{"Log sema", NSemaphore::LOCK};
    NSemaphore mBufferSema{"Log buffer sema", NSemaphore::LOCK};
    char mBuffer[BUFFER_SIZE] = {};
    std::deque<Record> mQueue;
    std::mutex mPauseLock;
    std::condition_variable mWake;
    NWorker mWorker{*this};
};
