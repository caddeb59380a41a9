/*
 * Runs the project's NEX and ZQX exports. NEX goes straight to a writer made for the call, while
 * ZQX is written by the document's own loader and so works only while that loader is a CLoaderZQX.
 * For ZQX, false covers cancelling, a refused path and a failed write alike.
 */
#include "markup/model/ExportCommands.h"

#include "framework/base/ZentLog.h"
#include "markup/model/ExportDialogs.h"
#include "markup/model/ExportSupport.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"

bool ExportProjectToNex(CVidarraDoc& doc)
{
    CLoaderNEX writer(&doc);
    return writer.Export();
}

bool CanExportToZqx(const CVidarraDoc& doc)
{
    // A null loader also casts to null, so a document without one answers false.
    return dynamic_cast<const CLoaderZQX*>(doc.GetDataLoader()) != nullptr && !doc.m_neuralPath.empty();
}

bool ExportProjectToZqx(CVidarraDoc& doc)
{
    auto* loader = dynamic_cast<CLoaderZQX*>(doc.GetDataLoader());
    if (!loader)
        return false;
    const std::optional<ZqxExportChoice> choice = ExportDialogs().ExportToZqxDialog(doc);
    if (!choice || choice->path.empty())
        return false;
    // By identity, not by name: a link or another spelling of the open file is refused too.
    if (IsSameFile(choice->path, doc.m_neuralPath)) {
        platform::AppMessage(nexmsg::OverwriteSource);
        return false;
    }
    // Asked only when the path is taken; any answer but Yes ends the export before the loader
    // writes.
    if (platform::PathEntryExists(choice->path) &&
        platform::AppMessage(FormatText(nexmsg::Exists, choice->path.c_str()), platform::MsgIcon::Question,
                             platform::MsgButtons::YesNo) != platform::IDYES)
        return false;
    ZENT_LOG("Saving ZQX to %s", choice->path.c_str());
    return loader->Export(choice->path, choice->exportInvalidated, choice->strobedMode, choice->scalar,
                          choice->led1, choice->led2, choice->led3, choice->centroid, choice->motion);
}
