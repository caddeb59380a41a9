#pragma once
// The 0..255 scale of the picture controls over a device's own range. In floating point,
// truncated toward zero; a fixed control (maximum <= minimum) reads 0 and is set to its minimum.
int ScaleFromDevice(int value, int minimum, int maximum);
int ScaleToDevice(int scaled, int minimum, int maximum);
