/*
 * Fills the command table with the commands on markers and their occurrences and with the three
 * toggles that choose how occurrences are inserted. A handler looks up the document, the selected
 * marker or the application when it runs, not when it is registered, and does nothing if that
 * lookup gives null. The enabled rules are built from the small predicates at the top, joined with
 * Offers where the command opens a dialog. A rule and its handler both start from the current
 * selection, so they speak of the same marker.
 */
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

using namespace markup_commands;

namespace {

// Occurrences of the Frame marker are the video's own: they are not edited by hand.
bool SelectedIsNotFrame()
{
    const CMarker* m = SelectedMarker();
    // No selection gives false too, so a rule built on this needs no null test of its own.
    return m && m->GetType() != MT_FRAME;
}

bool SelectedHasOccurrences()
{
    const CMarker* m = SelectedMarker();
    return m && m->GetOccurrenceCount() > 0;
}

// Needs a chosen index, at least one occurrence in the marker and a type other than MT_FRAME. With
// index 0 and an empty marker the count test makes it false.
bool OccurrenceSelected()
{
    CVidarraDoc* doc = Doc();
    return doc && doc->GetSelectedOccurrence() >= 0 && SelectedHasOccurrences() && SelectedIsNotFrame();
}

// Runs the action on the document and its selected marker when both are there.
template <class F> std::function<void()> OnSelected(F action)
{
    // The action is copied into the returned function, which outlives this call; both pointers are
    // fetched anew at each run because the selection may change in between.
    return [action]() {
        CVidarraDoc* doc = Doc();
        CMarker* selected = SelectedMarker();
        if (doc && selected)
            action(*doc, selected);
    };
}

// Runs the action on the document when there is one.
template <class F> std::function<void()> OnDocument(F action)
{
    return [action]() {
        if (CVidarraDoc* doc = Doc())
            action(*doc);
    };
}

}  // namespace

void RegisterMarkerCommands(CMainFrame& /*frame*/, CCommandTable& t)
{
    auto hasSelected = []() { return SelectedMarker() != nullptr; };
    t.Register({.id = IDM_DEFINE_NEW_MARKER,
                .text = "Define New Marker...",
                .handler = OnDocument([](CVidarraDoc& doc) { doc.NewMarkerByDialog(); }),
                .enabled = []() { return Offers(IDocumentServices::Marker); },
                .buttonText = "New Mkr"});
    t.Register({.id = IDM_EDIT_SELECTED_MARKER,
                .text = "Edit Selected Marker...",
                .handler = OnDocument([](CVidarraDoc& doc) { doc.OnEditSelectedMarker(); }),
                .enabled = [hasSelected]() { return hasSelected() && Offers(IDocumentServices::Marker); },
                .buttonText = "Edit Mkr"});
    // Delete and Copy ask for a selected marker but for no dialog provider, so they stay enabled
    // when Offers would say no.
    t.Register({.id = IDM_DELETE_SELECTED_MARKER,
                .text = "Delete Selected Marker",
                .handler = OnDocument([](CVidarraDoc& doc) { doc.OnDeleteSelectedMarker(); }),
                .enabled = hasSelected,
                .buttonText = "Del Mkr"});
    t.Register({.id = IDM_COPY_SELECTED_MARKER,
                .text = "Copy Selected Marker",
                .handler = OnDocument([](CVidarraDoc& doc) { doc.OnCopySelectedMarker(); }),
                .enabled = hasSelected,
                .buttonText = "Copy Mkr"});

    t.Register({.id = IDM_ADD_OCCURRENCE,
                .text = "Add New Marker Occurrence...",
                .handler = OnSelected([](CVidarraDoc& doc, CMarker* m) { doc.AddOccurrenceByDialog(m); }),
                .enabled = []() { return SelectedIsNotFrame() && Offers(IOccurrenceDialogs::MarkerOcc); },
                .buttonText = "Add Occ"});
    t.Register({.id = IDM_DELETE_OCCURRENCE,
                .text = "Delete Selected Marker Occurrence",
                .handler = OnSelected([](CVidarraDoc& doc, CMarker* m) {
                    // The index is read when the command runs, so it goes with the marker
                    // OnSelected has just fetched.
                    doc.DeleteOccurrence(m, doc.GetSelectedOccurrence());
                }),
                .enabled = OccurrenceSelected,
                .buttonText = "Del Occ"});
    t.Register({.id = IDM_EDIT_OCCURRENCE,
                .text = "Edit Selected Marker Occurrence...",
                .handler = OnSelected([](CVidarraDoc& doc, CMarker* m) {
                    doc.EditOccurrenceByDialog(m, doc.GetSelectedOccurrence());
                }),
                .enabled = []() { return OccurrenceSelected() && Offers(IOccurrenceDialogs::MarkerOcc); },
                .buttonText = "Edit Occ"});
    // Works on the whole marker, so it asks for occurrences but not for a selected one: an index
    // of -1 leaves it enabled.
    t.Register({.id = IDM_DELETE_ALL_OCCURRENCES,
                .text = "Delete All Marker Occurrences",
                .handler = OnSelected([](CVidarraDoc& doc, CMarker* m) { doc.DeleteAllOccurrences(m); }),
                .enabled = []() { return SelectedHasOccurrences() && SelectedIsNotFrame(); },
                .buttonText = "Del All"});

    // How occurrences are entered: each mode flips between inserting and its other use.
    t.Register({.id = IDM_KEYSTROKE_INSERTS,
                .text = "Keystroke Inserts Marker",
                .handler =
                    []() {
                        // Only IM_FIND leads to IM_INSERT; from another mode the result is
                        // IM_FIND. Two runs starting at IM_FIND go to IM_INSERT and back.
                        if (CVidarraApp* app = App())
                            app->SetKeystrokeMode(app->GetKeystrokeMode() == IM_FIND ? IM_INSERT : IM_FIND);
                    },
                .checked = []() { return App() && App()->GetKeystrokeMode() == IM_INSERT; }});
    t.Register({.id = IDM_LEFT_CLICK_INSERTS,
                .text = "Left-Click Inserts Marker",
                .handler =
                    []() {
                        // The click's other use is IM_SELECT, where keystrokes and buttons have
                        // IM_FIND, so this toggle tests for a different mode.
                        if (CVidarraApp* app = App())
                            app->SetClickMode(app->GetClickMode() == IM_SELECT ? IM_INSERT : IM_SELECT);
                    },
                .checked = []() { return App() && App()->GetClickMode() == IM_INSERT; }});
    t.Register({.id = IDM_BUTTON_INSERTS,
                .text = "Button Press Inserts Marker",
                .handler =
                    []() {
                        if (CVidarraApp* app = App())
                            app->SetButtonMode(app->GetButtonMode() == IM_FIND ? IM_INSERT : IM_FIND);
                    },
                .checked = []() { return App() && App()->GetButtonMode() == IM_INSERT; }});
}
