#include "utils/NLineThrottle.h"

#include "utils/NThread.h"

#include <cstdarg>

NLineThrottle::NLineThrottle(int64_t periodMs) : mPeriodMs(periodMs)
{
}

bool NLineThrottle::Admit(const char* format, uint64_t& heldBack)
{
    heldBack = 0;
    if (mPeriodMs <= 0) {
        return true;
    }
    const int64_t now = NThread::GetTickMs();
    const std::lock_guard<std::mutex> hold(mLock);
    const auto [entry, first] = mKinds.emplace(format, Kind{now, 0});
    Kind& kind = entry->second;
    // A clock that started again counts as a period gone.
    if (!first && now >= kind.mLastMs && now - kind.mLastMs < mPeriodMs) {
        ++kind.mHeldBack;
        return false;
    }
    heldBack = kind.mHeldBack;
    kind = Kind{now, 0};
    return true;
}

void NLineThrottle::Log(const NLogSource* source, NLog::LOG_CATEGORY category, NLog::LOG_LEVEL level,
                        const char* format, ...)
{
    if (source == nullptr || level > NLog::mMinLogLevel.load()) {
        return;
    }
    uint64_t heldBack = 0;
    if (!Admit(format, heldBack)) {
        return;
    }
    if (heldBack > 0) {
        NLog::Log(source, category, level, "%llu more lines like the next were held back",
                  static_cast<unsigned long long>(heldBack));
    }
    va_list arguments;
    va_start(arguments, format);
    NLog::LogArguments(source, category, level, format, arguments);
    va_end(arguments);
}
