#pragma once
// A monotonic clock in seconds from an arbitrary origin; callers use only
// differences between two readings.

// Prepares the clock; always true (the steady clock needs no set-up).
bool InitHighResTimer();
// Seconds since the clock's origin.
long double GetHighResSeconds();
