/*
 * Builds row header text and colour cells for marker grids, asks the user about colours and
 * deletions, and sorts a document's markers by type for an editor. The functions keep no state
 * between calls, and the marker pointers they hand out refer to markers held by the document. A
 * cancelled dialog stores no colour and adds no marker.
 */
#include "markup/ui/MarkerGridParts.h"

#include "markup/model/DocumentServices.h"
#include "markup/model/UndoStore.h"
#include "markup/model/VidarraDoc.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QComboBox>
#include <QTableWidgetItem>

QString EditorRowHeader(int row, bool selected)
{
    return selected ? QStringLiteral(">>%1").arg(row) : QString::number(row);
}

QTableWidgetItem* MarkerColorItem(COLORREF color)
{
    auto* item = new QTableWidgetItem(QString());
    item->setFlags(Qt::ItemIsEnabled);
    // COLORREF keeps red in its lowest byte, so 0x0000FF gives red 255, green 0 and blue 0.
    item->setBackground(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    return item;
}

bool ChooseMarkerColor(CVidarraDoc& doc, CMarker& marker)
{
    const std::optional<uint32_t> color = platform::Dialogs().ChooseColor(marker.m_color);
    if (!color)
        return false;
    // The undo step has to be saved before the assignment, while the marker still holds its old
    // colour.
    doc.SaveUndoStep(UK_EDIT_MARKER, &marker);
    marker.m_color = *color;
    return true;
}

bool ConfirmMarkerDelete()
{
    return platform::AppMessage("Delete this Marker?", platform::MsgIcon::Question,
                                platform::MsgButtons::YesNo) == platform::IDYES;
}

EditorMarkers ListEditorMarkers(CVidarraDoc* doc, int sourceType, int intervalType, QComboBox* list)
{
    EditorMarkers found;
    list->clear();
    if (doc) {
        const CMarker* selected = doc->GetSelectedMarker();
        for (int i = 0; i < doc->GetMarkerCount(); ++i) {
            CMarker* m = doc->GetMarker(i);
            if (m->GetType() == sourceType) {
                list->addItem(QString::fromStdString(m->m_name), QVariant::fromValue<void*>(m));
                if (m == selected) {
                    list->setCurrentIndex(list->count() - 1);
                    found.source = m;
                }
            } else if (m->GetType() == intervalType) {
                found.intervals.push_back(m);
                if (m == selected)
                    found.selected = m;
            }
        }
    }
    // QComboBox makes the first item it receives current by itself, so falling back to the last
    // source marker needs an explicit index.
    if (!found.source && list->count() > 0) {
        list->setCurrentIndex(list->count() - 1);
        found.source = static_cast<CMarker*>(list->currentData().value<void*>());
    }
    if (!found.selected && !found.intervals.empty())
        found.selected = found.intervals.front();
    return found;
}

CMarker* AddMarkerByDialog(CVidarraDoc& doc, std::unique_ptr<CMarker> marker)
{
    marker->m_startEventId = doc.NextFreeEventId();
    marker->m_endEventId = marker->m_startEventId + 1;
    marker->m_key = doc.NextFreeKey();
    marker->m_show = true;
    // The marker dialog in its define mode, for a marker not yet in the document.
    const std::optional<MarkerDlgData> data = DocumentServices().MarkerDialog(doc, marker.get(), true);
    if (!data)
        return nullptr;
    // The name goes through MakeUniqueMarkerName here because the marker is not yet in the
    // document; AddMarker then takes ownership and the returned pointer is what callers keep.
    marker->m_name = doc.MakeUniqueMarkerName(data->name);
    marker->m_comment = data->comment;
    marker->m_startEventId = data->startEventId;
    marker->m_endEventId = data->endEventId;
    marker->m_key = data->key;
    marker->m_color = data->color;
    marker->m_show = data->show;
    return doc.AddMarker(std::move(marker));
}
