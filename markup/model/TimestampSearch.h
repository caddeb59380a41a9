#pragma once
// Search in sorted timestamp arrays and rounding of doubles, shared by the markup program.

#include <cstdint>

// Index of the first timestamp >= t in a[0..n-1] (sorted ascending); n when all are below t;
// 0 for an empty array. Among equal timestamps the first one is returned. hint is a position
// near the expected answer (0 when none); one outside 0..n-1 is ignored.
int FindTimestampIndex(const int64_t* a, int n, int64_t t, int hint);

// floor(x) when the fraction is below one half, else floor(x) + 1 (-2.5 gives -2).
double RoundHalfUp(double x);

// RoundHalfUp converted to int, clamped to the int range.
int RoundToInt(double x);

// Converts a double to int64 after truncation toward zero, clamped to the int64 range (NaN gives 0).
int64_t ClampToInt64(double x);
// The same for int32.
int32_t ClampToInt32(double x);
