#pragma once
// The capture program's command icons, drawn once in a 16- and a 24-pixel size (small and large
// toolbar icons). The view icons differ with the video size mode (0 Full, 1 Rational).
#include <QIcon>

QIcon CaptureCommandIcon(int commandId, int videoSizeMode = 0);
