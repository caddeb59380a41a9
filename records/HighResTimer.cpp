/*
 * Reads the steady clock and scales its ticks to seconds in long double arithmetic.
 */
#include "records/HighResTimer.h"

#include <chrono>

bool InitHighResTimer() { return true; }

long double GetHighResSeconds()
{
    using Clock = std::chrono::steady_clock;
    auto ticks = Clock::now().time_since_epoch().count();
    return static_cast<long double>(ticks) * Clock::period::num / Clock::period::den;
}
