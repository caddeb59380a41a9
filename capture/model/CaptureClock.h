#pragma once
// Local date and time for the capture frame's day-change rule; tests put in their own.
#include <memory>
#include <string>

struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    // clock_gettime + localtime_r.
    virtual LocalDateTime Now() const;
};

// "month.day.year" without leading zeros, as the date lines of the log show it.
std::string FormatLogDate(const LocalDateTime& t);
