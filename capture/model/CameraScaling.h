#pragma once
// The 0..255 scale of the picture controls over a device's own range. Both ways round to the
// nearest, so a value set and read back (every load and save of the settings does it) comes
// back the same for every device range of at least 256 steps, and never drifts on a smaller
// one. A fixed control (maximum <= minimum) reads 0 and is set to its minimum.
int ScaleFromDevice(int value, int minimum, int maximum);
int ScaleToDevice(int scaled, int minimum, int maximum);
