#pragma once
// The grid panes' commands on the document's selected marker: without one, the user is asked
// to select one first.

#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"

inline constexpr const char* kSelectMarkerFirst = "Please select a Marker first.";

// Runs action(doc, marker) on the selected marker; nothing without a document.
template <class Action> void ForSelectedMarker(CVidarraDoc* doc, Action&& action)
{
    if (!doc)
        return;
    if (CMarker* m = doc->GetSelectedMarker())
        action(*doc, *m);
    else
        platform::AppMessage(kSelectMarkerFirst);
}
