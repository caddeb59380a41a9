/*
 * Fills in the built-in colours: the display and print setters write the same five fields and
 * leave Unit alone, so a complete set also needs SetUnitDefaults.
 */
#include "markup/model/ColorSet.h"

void ColorSet::SetDisplayDefaults()
{
    Invalid = 0x808080;
    Backgr = 0x000000;
    Text = 0x00FF00;
    Selection = 0xFF00FF;
    Grid = 0x686882;
}

void ColorSet::SetPrintDefaults()
{
    Invalid = 0x808080;
    Backgr = 0xFFFFFF;
    Text = 0x000000;
    Selection = 0xFF00FF;
    Grid = 0x40406E;
}

void ColorSet::SetUnitDefaults()
{
    // Red is the low byte, so 0x00FFFF is yellow and 0xFFFF00 is cyan.
    static constexpr COLORREF first[17] = {0xC0C0C0, 0x00FFFF, 0x00FF00, 0xFFFF00, 0x0000FF, 0x00C0C0,
                                           0x00C000, 0xC00000, 0x0000C0, 0xC000C0, 0xC0C000, 0xFFFFFF,
                                           0xFFC000, 0x00C0FF, 0xC000FF, 0xC0FF00, 0xFFFFC0};
    for (int i = 0; i < 17; ++i)
        Unit[i] = first[i];
    // Units 17..26 repeat units 1..10.
    for (int i = 17; i < UnitCount; ++i)
        Unit[i] = Unit[i - 16];
}
