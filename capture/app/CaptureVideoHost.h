#pragma once
// The video view's link to the capture frame and its graph.
#include "capture/ui/VideoView.h"

#include <memory>

class CMainFrame;

std::unique_ptr<CVideoViewHost> MakeCaptureVideoHost(CMainFrame& frame);
