#pragma once
// The main frame's saved window placement put back on screen: FrameWindowPlacement's
// ReadFrom and ApplyTo, and CZentMainFrame::ShowWithSavedPlacement, live in
// FrameWindowPlacement.cpp.
#include "framework/base/GuiSettings.h"

#include <QRect>

class QWidget;

// Where a saved normal rectangle goes on the screens there are now: at least 640 x 480 when
// it is under 100 pixels either way, then cut to and moved onto the screen it overlaps most
// (the primary screen when it overlaps none).
QRect FitToScreens(QRect saved);

// Shows the window as a Windows show command asks: 0 hidden, 3 maximised, 2, 6 and 7
// minimised, anything else normal.
void ShowWindowByCommand(QWidget* window, int showCmd);
