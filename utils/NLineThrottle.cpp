/*
 * Passes a line on to NLog when the limiter admits its format text or the period is not positive,
 * preceded by the count of those held back.
 */
#include "utils/NLineThrottle.h"

#include "utils/NThread.h"

#include <cstdarg>

NLineThrottle::NLineThrottle(int64_t periodMs)
    : mPeriodMs(periodMs), mLimiter([] { return NThread::GetTickMs(); }, periodMs)
{
}

void NLineThrottle::Log(const NLogSource* source, NLog::LOG_CATEGORY category, NLog::LOG_LEVEL level,
                        const char* format, ...)
{
    // Tested before the limiter, so a line the level drops does not use up its kind's turn.
    if (source == nullptr || level > NLog::mMinLogLevel.load()) {
        return;
    }
    uint64_t heldBack = 0;
    if (mPeriodMs > 0 && !mLimiter.Admit(format, heldBack)) {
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
