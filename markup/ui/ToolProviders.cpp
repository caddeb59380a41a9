// The providers' side of the generation, tool, zones and levels dialogs: each runs its dialog
// modally and hands the answer to the document.

#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"
#include "markup/ui/GenerationDialogs.h"
#include "markup/ui/LevelEditorDlg.h"
#include "markup/ui/MarkerDialogs.h"
#include "markup/ui/OccurrenceToolDialogs.h"
#include "markup/ui/ZoneEditorDlg.h"

#include <algorithm>

using dialog_fields::Parent;

// The choice is filled in before OnInitDialog so that the values are in place when it runs. Source
// and target both start as the given marker. A cancel gives nullopt, which the caller can tell
// from any real choice.
std::optional<ShiftChoice> CMarkupOccurrenceDialogsQt::ShiftDialog(CVidarraDoc& doc,
                                                                   const std::string& marker)
{
    CShiftDlg dlg(&doc, Parent());
    dlg.m_choice.marker = marker;
    dlg.m_choice.shiftToMarker = marker;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.m_choice;
}

// Both names come from the caller here, and again have to be set before OnInitDialog.
std::optional<SnapToChoice> CMarkupOccurrenceDialogsQt::SnapToDialog(CVidarraDoc& doc,
                                                                     const std::string& marker,
                                                                     const std::string& target)
{
    CSnapToDlg dlg(&doc, Parent());
    dlg.m_choice.marker = marker;
    dlg.m_choice.target = target;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.m_choice;
}

std::optional<InterpMissingChoice> CMarkupOccurrenceDialogsQt::InterpMissingDialog(CVidarraDoc& doc,
                                                                                   const std::string& marker)
{
    CInterpMissingDlg dlg(&doc, Parent());
    dlg.m_choice.marker = marker;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.m_choice;
}

// Nothing is passed in beforehand, so the dialog starts from its own initial choice.
std::optional<IntervalOpsChoice> CMarkupOccurrenceDialogsQt::IntervalOpsDialog(CVidarraDoc& doc)
{
    CIntervalOpsDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.m_choice;
}

void CMarkupOccurrenceDialogsQt::LoopingIntervalDialog(CVidarraDoc& doc)
{
    CLoopIntervalDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    // How the dialog was closed does not matter here, as no choice is handed back to the caller.
    dlg.exec();
}

void CMarkupMarkerServicesQt::ZoneEditorForMarker(CVidarraDoc& doc, CMarker& marker)
{
    CZoneEditorDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    // The marker is looked up by address in the dialog's own list, so this has to follow
    // OnInitDialog. If it is the third entry, the difference of the iterators is 2 and that zone
    // is selected. A marker that is not in the list leaves the initial selection alone.
    const auto it = std::find(dlg.m_zones.begin(), dlg.m_zones.end(), &marker);
    if (it != dlg.m_zones.end()) {
        dlg.SelectZone(static_cast<int>(it - dlg.m_zones.begin()));
        dlg.Refresh();
    }
    dlg.exec();
}

void CMarkupMarkerServicesQt::LevelEditor(CVidarraDoc& doc)
{
    CLevelEditorDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    dlg.exec();
}

// The same editor as for a single marker, but without choosing a zone beforehand.
void CMarkupMarkerServicesQt::ZonesEditor(CVidarraDoc& doc)
{
    CZoneEditorDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    dlg.exec();
}

bool CMarkupMarkerServicesQt::GenerateMarkerOccurrences(CVidarraDoc& doc, CMarker& marker)
{
    CAutoGenMarkerOccsDlg dlg(&doc, Parent());
    // The starting values depend on the document and must be set before OnInitDialog.
    dlg.m_choice = AutoGenMarkerDefaults(doc);
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Accepting the dialog is not enough for true: the result is that of the filling itself.
    return FillGeneratedOccurrences(doc, marker, dlg.m_choice);
}

bool CMarkupMarkerServicesQt::GenerateIntervalOccurrences(CVidarraDoc& doc, CMarker& marker)
{
    CAutoGenIntervalsDlg dlg(&doc, Parent());
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    ApplyGeneratedIntervals(doc, marker, dlg.m_choice);
    // Here, unlike with the marker occurrences above, accepting the dialog is reported as true
    // whatever was generated.
    return true;
}
