/*
 * Registers the occurrence operations, the two editors and the options commands. The operation and
 * editor handlers are plain document methods wrapped by OnDocument, which finds the document at
 * run time and does nothing without one; the options commands go to the application. The enabled
 * rules ask whether the needed dialog is there and, for some commands, whether there is a selected
 * marker or an interval marker.
 */
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

using namespace markup_commands;

namespace {

// The document's command, when there is a document.
std::function<void()> OnDocument(void (CVidarraDoc::*command)())
{
    // Only the member pointer is captured, so the function stays usable when one document is
    // closed and another opened.
    return [command]() {
        if (CVidarraDoc* doc = Doc())
            (doc->*command)();
    };
}

}  // namespace

void RegisterToolsCommands(CMainFrame& /*frame*/, CCommandTable& t)
{
    // Builds a rule for one dialog. The inner function copies the dialog value, since the
    // parameter is gone by the time the rule runs.
    auto selectedAnd = [](IOccurrenceDialogs::Dialog dialog) {
        return [dialog]() { return SelectedMarker() != nullptr && Offers(dialog); };
    };
    t.Register({.id = IDM_SHIFT_OCCURRENCES,
                .text = "Shift Marker Occurrences...",
                .handler = OnDocument(&CVidarraDoc::OnShiftOccurrences),
                .enabled = selectedAnd(IOccurrenceDialogs::Shift)});
    t.Register({.id = IDM_SNAP_OCCURRENCES,
                .text = "Snap-To Marker Occurrences...",
                .handler = OnDocument(&CVidarraDoc::OnSnapToOccurrences),
                .enabled = selectedAnd(IOccurrenceDialogs::SnapTo)});
    t.Register({.id = IDM_INTERPOLATE_MISSING,
                .text = "Interpolate Missing Occurrences...",
                .handler = OnDocument(&CVidarraDoc::OnInterpolateMissing),
                .enabled = []() { return Offers(IOccurrenceDialogs::InterpMissing); }});
    t.Register({.id = IDM_INTERVAL_OPERATIONS,
                .text = "Interval Operations...",
                .handler = OnDocument(&CVidarraDoc::OnIntervalOperations),
                .enabled = []() {
                    // The document is tested first because the count is read through it; with zero
                    // interval markers there is nothing to operate on.
                    return Doc() && Doc()->GetIntervalMarkerCount() > 0 &&
                        Offers(IOccurrenceDialogs::IntervalOps);
                }});

    t.Register({.id = IDM_LEVELS_EDITOR,
                .text = "Levels Editor...",
                .handler = OnDocument(&CVidarraDoc::OnLevelsEditor),
                .enabled = []() { return Offers(IDocumentServices::Levels); },
                .buttonText = "Levels"});
    t.Register({.id = IDM_ZONES_EDITOR,
                .text = "Zones Editor...",
                .handler = OnDocument(&CVidarraDoc::OnZonesEditor),
                .enabled = []() { return Offers(IDocumentServices::Zones); },
                .buttonText = "Zones"});

    auto options = []() {
        if (CVidarraApp* app = App())
            app->OnToolsOptions();
    };
    // Tests that the showOptions seam is filled, which start-up does in InstallFrameSeams; both
    // options commands share this rule and the handler above.
    auto hasOptions = []() { return App() && App()->GetSeams().showOptions != nullptr; };
    t.Register({.id = IDM_TOOLS_OPTIONS, .text = "&Options...", .handler = options, .enabled = hasOptions});
    t.Register({.id = IDM_TOOLBAR_OPTIONS,
                .text = "Options",
                .handler = options,
                .enabled = hasOptions,
                .buttonText = "Options"});
}
