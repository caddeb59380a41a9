#pragma once
// The 32 colours of the screen or of printing, as COLORREF (0x00BBGGRR).

#include "platform/ColorRef.h"

using platform::COLORREF;

struct ColorSet {
    static constexpr int UnitCount = 27;

    COLORREF Invalid = 0;
    COLORREF Backgr = 0;
    COLORREF Text = 0;
    COLORREF Selection = 0;
    COLORREF Unit[UnitCount] = {};
    COLORREF Grid = 0;

    void SetDisplayDefaults();
    void SetPrintDefaults();
    void SetUnitDefaults();

    bool operator==(const ColorSet&) const = default;
};
