/*
 * Keeps one process-wide frame pointer, which it does not own, and forwards hints while one is
 * set.
 */
#include "markup/model/UpdateHints.h"

namespace {
IMarkupFrame* g_markupFrame = nullptr;
}

IMarkupFrame* GetMarkupFrame() { return g_markupFrame; }

void SetMarkupFrame(IMarkupFrame* frame) { g_markupFrame = frame; }

void BroadcastHint(int hint)
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->BroadcastToPanes(hint, nullptr, 0);
}
