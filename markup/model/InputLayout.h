#pragma once
// Where the input pane's marker buttons go: beside the mode group or below it, in a grid whose
// cells are at most 150 x 100 pixels.

#include <vector>

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

struct InputButtonLayout {
    bool beside = false;
    int rows = 0;
    int columns = 0;
    PixelRect area;  // the frame behind the buttons
    int cellWidth = 0;
    int cellHeight = 0;
    std::vector<PixelRect> buttons;
};

// groupLeft, groupWidth, groupHeight: the mode group's rectangle; W x H the client area;
// buttons: how many marker buttons exist.
InputButtonLayout LayOutInputButtons(int groupLeft, int groupWidth, int groupHeight, int W, int H,
                                     int buttons);
