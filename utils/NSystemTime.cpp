/*
 * Reads the wall clock, splits it into local calendar fields and formats them as text.
 */
#include "utils/NSystemTime.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

std::unique_ptr<NSystemTime> NSystemTime::GetCurrentTimes()
{
    timeval now{};
    // Seconds and microseconds come from this one reading, so they cannot disagree at the edge of
    // a second.
    gettimeofday(&now, nullptr);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);

    auto result = std::make_unique<NSystemTime>();
    // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become year 2024 and
    // month 1.
    result->mYear = local.tm_year + 1900;
    result->mMonth = local.tm_mon + 1;
    result->mWeekday = local.tm_wday;
    result->mDay = local.tm_mday;
    result->mHour = local.tm_hour;
    result->mMinute = local.tm_min;
    result->mSecond = local.tm_sec;
    // Cut off, not rounded: 999999 microseconds give 999, so the field cannot reach 1000.
    result->mMillisecond = static_cast<int32_t>(now.tv_usec / 1000);
    return result;
}

std::string NSystemTime::ToString(bool commaSeparated) const
{
    char text[64];
    std::snprintf(text, sizeof text,
                  commaSeparated ? "%02u/%02u/%04u,%02u:%02u:%02u.%03u" : "%02u/%02u/%04u %02u:%02u:%02u.%03u",
                  static_cast<unsigned>(mMonth), static_cast<unsigned>(mDay), static_cast<unsigned>(mYear),
                  static_cast<unsigned>(mHour), static_cast<unsigned>(mMinute), static_cast<unsigned>(mSecond),
                  static_cast<unsigned>(mMillisecond));
    return text;
}
