#pragma once
// The two looks of the property grids: the Whidbey grid theme goes with the Icy Grey frame theme,
// the Office 2003 grid theme with the others. Both are palettes plus the category rows' shade;
// read-only values keep their grey text (RGB 128, 128, 128) in either.
class CPropertyGrid;
class QColor;

enum class PropertyGridTheme { Whidbey, Office2003 };

// The grid theme that goes with a frame theme (the frame's THEME_* numbers).
PropertyGridTheme GridThemeForFrameTheme(int frameTheme);
// The shade of category rows in that theme.
QColor GridCategoryColor(PropertyGridTheme theme);
// Sets the grid's palette and shades its categories.
void ApplyPropertyGridTheme(CPropertyGrid* grid, PropertyGridTheme theme);
