/*
 * Maps linearly between a device's range and 0..255, in double so that the differences of extreme
 * int limits cannot overflow.
 */
#include "capture/model/CameraScaling.h"

#include <cmath>

int ScaleFromDevice(int value, int minimum, int maximum)
{
    if (maximum <= minimum)
        return 0;
    // In 0..100, 50 gives 127.5 and rounds to 128; ScaleToDevice makes that 50.2, so 50.
    const double scaled =
        (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum) * 255.0;
    if (scaled <= 0)
        return 0;
    return scaled >= 255.0 ? 255 : static_cast<int>(std::lround(scaled));
}

int ScaleToDevice(int scaled, int minimum, int maximum)
{
    if (maximum <= minimum)
        return minimum;
    const double device =
        minimum + (static_cast<double>(maximum) - minimum) * (static_cast<double>(scaled) / 255.0);
    if (device <= minimum)
        return minimum;
    return device >= maximum ? maximum : static_cast<int>(std::lround(device));
}
