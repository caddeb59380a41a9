/*
 * Reads the system's wall clock as local calendar fields and formats dates for the log.
 */
#include "capture/model/CaptureClock.h"

#include <ctime>

LocalDateTime CaptureClock::Now() const
{
    struct timespec now { };
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm t { };
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &t);
    // struct tm counts years from 1900 and months from 0; cutting the nanoseconds keeps
    // milliseconds within 0..999.
    return {t.tm_year + 1900,
            t.tm_mon + 1,
            t.tm_mday,
            t.tm_hour,
            t.tm_min,
            t.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

std::string FormatLogDate(const LocalDateTime& t)
{
    return std::to_string(t.month) + "." + std::to_string(t.day) + "." + std::to_string(t.year);
}
