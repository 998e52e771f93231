#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A snapshot of the local date and time to the millisecond.
class NSystemTime {
public:
    NSystemTime() = default;
    virtual ~NSystemTime() = default;

    static std::unique_ptr<NSystemTime> GetCurrentTimes();

    // "MM/DD/YYYY hh:mm:ss.mmm"; with commaSeparated a comma stands in place of the blank.
    std::string ToString(bool commaSeparated) const;

    int32_t mYear = 0;
    int32_t mMonth = 0;
    int32_t mWeekday = 0;
    int32_t mDay = 0;
    int32_t mHour = 0;
    int32_t mMinute = 0;
    int32_t mSecond = 0;
    int32_t mMillisecond = 0;
};
