/*
 * Checks that the timer's readings never go backwards and that a 50 ms sleep is measured as at
 * least that long.
 */
#include "records/HighResTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(HighResTimer, ReadingsNeverDecreaseAndMeasureElapsedTime)
{
    ASSERT_TRUE(InitHighResTimer());
    long double previous = GetHighResSeconds();
    for (int i = 0; i < 1000; ++i) {
        long double now = GetHighResSeconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
    long double start = GetHighResSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long double elapsed = GetHighResSeconds() - start;
    // sleep_for waits at least the time asked for, so the lower bound needs no tolerance.
    EXPECT_GE(elapsed, 0.05L);
    EXPECT_LT(elapsed, 1.0L);  // generous: a loaded machine may oversleep
}
