#pragma once
// Tests that build the frame with the program's real panes put the placeholders back after
// them: the pane factories are the process's, and the other tests build their frames with
// placeholder panes.

#include "markup/app/MainFramePanes.h"

inline void ResetMarkupPaneFactories()
{
    int count = 0;
    const MarkupPaneInfo* panes = MarkupPaneTable(count);
    for (int i = 0; i < count; ++i)
        RegisterMarkupPaneFactory(panes[i].id, {});
}
