/*
 * Registers the commands that search for a marker's occurrences and those that control looped
 * playback. The find dialog stores its choice in the document, and Find Back and Find Forward
 * later read the marker from there, so the three share no state of their own. Looping belongs to
 * the frame's playback clock instead.
 */
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/VidarraDoc.h"

using namespace markup_commands;

void RegisterFindLoopCommands(CMainFrame& frame, CCommandTable& t)
{
    t.Register({.id = IDM_FIND_MARKER_OCCURRENCES,
                .text = "Find Marker Occurrences...",
                .handler =
                    [&frame]() {
                        CVidarraDoc* doc = Doc();
                        if (!doc)
                            return;
                        // The dialog starts from local copies of the settings; unless it returns
                        // true, this handler writes nothing back to the document.
                        bool follows = doc->GetFindFollowsSelection();
                        int marker = doc->GetFindMarkerIndex();
                        if (OccurrenceDialogs().FindMarkerDialog(*doc, follows, marker)) {
                            doc->SetFindFollowsSelection(follows);
                            // A marker is stored only when the search does not follow the
                            // selection. The combo entry is therefore read from the document
                            // again, since in following mode it may differ from the local marker.
                            if (!follows)
                                doc->SetFindMarker(marker);
                            frame.SelectFindComboEntry(doc->GetFindMarkerIndex());
                        }
                        // Runs after a cancelled dialog too, so the keys go back to a pane.
                        frame.EnsureActivePane();
                    },
                .enabled = []() { return Doc() != nullptr && Offers(IOccurrenceDialogs::FindMarker); },
                .buttonText = "Find..."});
    auto hasFindMarker = []() { return Doc() && Doc()->GetFindMarker(); };
    // One pass for each direction: with back true the entry gets IDM_FIND_BACK and the left arrow,
    // and passes true to FindNextOccurrence.
    for (bool back : {true, false})
        t.Register({.id = back ? IDM_FIND_BACK : IDM_FIND_FORWARD,
                    .text = back ? "Find Back" : "Find Forward",
                    .icon = t.StandardIcon(back ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight),
                    .handler =
                        [back]() {
                            CVidarraDoc* doc = Doc();
                            if (doc && doc->GetFindMarker())
                                doc->FindNextOccurrence(doc->GetFindMarker(), back);
                        },
                    .enabled = hasFindMarker});

    CPlaybackClock& clock = frame.GetClock();
    // The check mark is read from the clock, so it follows the looping state wherever that was
    // changed.
    t.Register({.id = IDM_TOGGLE_LOOPING,
                .text = "Toggle Looping",
                .icon = t.StandardIcon(QStyle::SP_BrowserReload),
                .handler = [&clock]() { clock.OnToggleLooping(); },
                .checked = [&clock]() { return clock.IsLooping(); }});
    t.Register({.id = IDM_SELECT_LOOP_INTERVAL,
                .text = "Select Looping Interval...",
                .handler =
                    [&frame]() {
                        if (CVidarraDoc* doc = Doc()) {
                            OccurrenceDialogs().LoopingIntervalDialog(*doc);
                            frame.EnsureActivePane();
                        }
                    },
                .enabled = []() { return Offers(IOccurrenceDialogs::LoopingInterval); },
                .buttonText = "Loop..."});
}
