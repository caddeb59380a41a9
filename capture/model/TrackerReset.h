#pragma once
// Starting the tracking filter's current tracker afresh after its zones or its mode changed.
#include "platform/tracker/TrackerFilter.h"

// The current mode's tracker initialised (mode 0 tracks nothing). The caller holds the lock.
void InitModeTracker(platform::TrackerFilter& filter);

// Zone statistics, the current mode's tracker, tracking and history reset after a change of
// zones, under the filter's lock.
void ReinitTracking(platform::TrackerFilter& filter);
