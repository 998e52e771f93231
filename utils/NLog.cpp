#include "utils/NLog.h"

#include "utils/NFileWriter.h"
#include "utils/NProcessState.h"
#include "utils/NSystemTime.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {
constexpr int32_t FIRST_MIN_LOG_LEVEL = 7;
} // namespace

std::atomic<int32_t> NLog::mMinLogLevel{FIRST_MIN_LOG_LEVEL};
std::atomic<bool> NLog::mNeedToTerminate{false};
std::atomic<bool> NLog::mHasTerminated{false};
const char* NLog::mLogPath = "logs/";

const char* const NLog::mLogFileName[NLog::CATEGORY_COUNT] = {
    "init", "cycle", "params",   "comm",        "sys",   "dcs",     "tpl", "ui",          "automation", "throughput",
    "tools", "blockless", "registry", "test screen", "robot", "machine", "io",  "calibration", "pvt_sender",
};

const int32_t NLog::mLogMaxSize[NLog::CATEGORY_COUNT] = {
    512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 60, 512, 512, 512, 512, 512, 512, 512, 512,
};

namespace {

const char* LevelTag(int level)
{
    if (level <= 1) {
        return "[ERR]";
    }
    if (level == 2) {
        return "[WRN]";
    }
    if (level <= 4) {
        return "[USR]";
    }
    if (level <= 6) {
        return "[SWD]";
    }
    return "[DBG]";
}

const char* TextSourceTag(int level)
{
    return level == 5 || level == 6 ? "[SWD]" : "[USR]";
}

// Built before the instance (see GetInstance), so it outlives the last pass of the
// log's thread at exit.
std::mutex& WriterLock()
{
    static std::mutex lock;
    return lock;
}

// The size of the log, made empty when missing; -1 (errno set) when it cannot be
// opened, a link at its name included.
long FileSize(const std::string& path)
{
    const NFileWriter::Stream file = NFileWriter::OpenWithoutLink(path, NFileWriter::APPEND);
    if (!file) {
        return -1;
    }
    std::fseek(file.get(), 0, SEEK_END);
    return std::ftell(file.get());
}

// A log that cannot be opened loses its lines; the console hears it once, not on
// every pass of the log's thread. Used under the writer lock.
void TellUnopenable(int category, const std::string& path, int error)
{
    static int told[NLog::CATEGORY_COUNT] = {};
    if (told[category] == error) {
        return;
    }
    told[category] = error;
    if (error != 0) {
        std::printf("Unable to open the log %s: %s\n", path.c_str(), std::strerror(error));
    }
}

} // namespace

namespace {
std::atomic<bool> gLogMade{false};

// The log itself stays once made: its thread is the process's for good (a test
// program's death test forks without it). What comes back is the level.
const NProcessState::Registrar gLogState(NProcessState::UTILS, 50, "log",
                                         [] { NLog::mMinLogLevel = FIRST_MIN_LOG_LEVEL; });
} // namespace

NLog::NLog() : NThread(this, 1, "Log system")
{
    gLogMade.store(true);
    Resume();
}

bool NLog::Exists()
{
    return gLogMade.load();
}

void NLog::StopExecute()
{
    {
        const std::lock_guard<std::mutex> hold(mPauseLock);
        mNeedToTerminate.store(true);
    }
    mWake.notify_all();
}

NLog* NLog::GetInstance()
{
    // Made on first use, so it ends at exit before the statics its thread relies on.
    (void)WriterLock();
    static const std::unique_ptr<NLog> instance(new NLog());
    return instance.get();
}

void NLog::Log(const NLogSource* source, LOG_CATEGORY category, LOG_LEVEL level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogArguments(source, category, level, format, arguments);
    va_end(arguments);
}

void NLog::LogArguments(const NLogSource* source, LOG_CATEGORY category, LOG_LEVEL level, const char* format,
                        va_list arguments)
{
    if (mNeedToTerminate.load() || source == nullptr || level > mMinLogLevel.load()) {
        return;
    }
    Queue(LevelTag(level), source->GetName(), category, format, arguments);
}

void NLog::Log(std::string source, LOG_CATEGORY category, LOG_LEVEL level, const char* format, ...)
{
    if (mNeedToTerminate.load() || level > mMinLogLevel.load()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    Queue(TextSourceTag(level), source, category, format, arguments);
    va_end(arguments);
}

void NLog::Queue(const std::string& tag, const std::string& source, LOG_CATEGORY category, const char* format,
                 va_list arguments)
{
    NLog* log = GetInstance();
    std::string line = NSystemTime::GetCurrentTimes()->ToString(false) + " " + tag + " " + source + ": ";
    log->mBufferSema.P();
    log->mBuffer[0] = '\0';
    std::vsnprintf(log->mBuffer, BUFFER_SIZE - 1, format, arguments);
    line += log->mBuffer;
    log->mBufferSema.V();
    line += "\n";
    log->mQueueSema.P();
    log->mQueue.push_back({static_cast<int32_t>(category), std::move(line)});
    log->mQueueSema.V();
}

std::string NLog::GetLogFileName(LOG_CATEGORY category)
{
    return std::string(mLogPath) + mLogFileName[category] + ".log";
}

std::string NLog::GetCStyleSafeString(const std::string& text, bool /*unused*/)
{
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 128 && std::isprint(byte)) {
            safe += c;
            continue;
        }
        char mark[8];
        std::snprintf(mark, sizeof mark, "<%02X>", byte);
        safe += mark;
    }
    return safe;
}

void NLog::WriteLog(LOG_CATEGORY category)
{
    // One writer at a time: the writer takes lines off the queue by position, which
    // a second writer would shift (the test programs write what is left between tests).
    const std::lock_guard<std::mutex> writer(WriterLock());
    mQueueSema.P();
    const bool empty = mQueue.empty();
    mQueueSema.V();
    if (empty) {
        return;
    }

    const std::string path = GetLogFileName(category);
    long size = FileSize(path);
    if (size < 0 && errno == ENOENT) {
        // The folder made at the start is gone (removed by hand, or the working
        // folder changed): made again, no line is lost.
        mkdir(mLogPath, 0775);
        size = FileSize(path);
    }
    TellUnopenable(category, path, size < 0 ? errno : 0);
    if (size >= 0 && size / 1000 > mLogMaxSize[category]) {
        const std::string older = std::string(mLogPath) + mLogFileName[category] + "0" + ".log";
        std::remove(older.c_str());
        std::rename(path.c_str(), older.c_str());
    }

    NFileWriter::Stream file(nullptr, std::fclose);
    bool opened = false;
    size_t i = 0;
    for (;;) {
        mQueueSema.P();
        if (i >= mQueue.size()) {
            mQueueSema.V();
            break;
        }
        const Record record = mQueue[i];
        mQueueSema.V();
        if (record.mCategory != category) {
            ++i;
            continue;
        }
        if (!opened) {
            opened = true;
            file = NFileWriter::OpenWithoutLink(path, NFileWriter::APPEND);
        }
        if (file && std::fwrite(record.mLine.data(), 1, record.mLine.size(), file.get()) < record.mLine.size()) {
            std::printf("Unable to write %s", record.mLine.c_str());
        }
        mQueueSema.P();
        mQueue.erase(mQueue.begin() + static_cast<std::ptrdiff_t>(i));
        mQueueSema.V();
    }
}

void NLog::Execute()
{
    mkdir(mLogPath, 0775);
    for (;;) {
        for (int category = 0; category < CATEGORY_COUNT; ++category) {
            if (mNeedToTerminate.load()) {
                // No line comes after the request to end (Log drops them), so what
                // is queued now is the last: it is written, not thrown away.
                for (int last = 0; last < CATEGORY_COUNT; ++last) {
                    WriteLog(static_cast<LOG_CATEGORY>(last));
                }
                mHasTerminated.store(true);
                return;
            }
            WriteLog(static_cast<LOG_CATEGORY>(category));
        }
        Pause();
    }
}

void NLog::Pause()
{
    std::unique_lock<std::mutex> hold(mPauseLock);
    mWake.wait_for(hold, std::chrono::seconds(1), [] { return mNeedToTerminate.load(); });
}
