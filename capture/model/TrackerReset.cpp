/*
 * Dispatches on the filter's mode (1 contour, 2 LED, 3 color, others nothing); ReinitTracking
 * keeps one lock from the statistics reset through the history reset.
 */
#include "capture/model/TrackerReset.h"

void InitModeTracker(platform::TrackerFilter& f)
{
    switch (f.GetTrackerMode()) {
    case 3:
        f.InitColorTracker();
        break;
    case 2:
        f.InitLedTracker();
        break;
    case 1:
        f.InitContourTracker();
        break;
    default:
        break;
    }
}

void ReinitTracking(platform::TrackerFilter& f)
{
    platform::FilterLock lock(f);
    f.ResetZoneStatistics();
    InitModeTracker(f);
    f.ResetTracking();
    f.ResetTrackHistory();
}
