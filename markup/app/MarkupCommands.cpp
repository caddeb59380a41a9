/*
 * Answers the commands' questions by asking the application, its document and the dialog providers
 * afresh on each call, keeping nothing here. SelectedMarker goes through Doc, so a missing
 * application or document ends in null.
 */
#include "markup/app/MarkupCommands.h"

#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

namespace markup_commands {

CVidarraApp* App() { return GetVidarraApp(); }

CVidarraDoc* Doc()
{
    CVidarraApp* app = GetVidarraApp();
    return app ? app->GetDocument() : nullptr;
}

CMarker* SelectedMarker()
{
    CVidarraDoc* doc = Doc();
    return doc ? doc->GetSelectedMarker() : nullptr;
}

bool Offers(IOccurrenceDialogs::Dialog dialog) { return OccurrenceDialogs().Offers(dialog); }

bool Offers(IDocumentServices::Dialog dialog) { return DocumentServices().Offers(dialog); }

bool Offers(IExportDialogs::Dialog dialog) { return ExportDialogs().Offers(dialog); }

}  // namespace markup_commands
