#pragma once
// Virtual-key numbers of the media keys the markup program handles by key code.

inline constexpr int kVkMediaNextTrack = 0xB0;  // 176
inline constexpr int kVkMediaPrevTrack = 0xB1;  // 177
inline constexpr int kVkMediaStop = 0xB2;  // 178
