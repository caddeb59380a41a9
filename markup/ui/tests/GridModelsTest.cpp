// Qt's model tester watches the two grid models while the document changes under them: every
// signal and row count must agree with what the views are told.

#include "GridPaneFixture.h"
#include "markup/ui/MarkerOccsPane.h"
#include "markup/ui/MarkersPane.h"

#include <QAbstractItemModelTester>

namespace {

std::vector<std::string>* g_failures = nullptr;

// The tester reports each broken rule as a warning starting with "FAIL!".
void CollectFailures(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_failures && text.contains(QStringLiteral("FAIL!")))
        g_failures->push_back(text.toStdString());
}

using GridModelsTest = GridPaneTest;

TEST_F(GridModelsTest, MarkersAndOccurrencesModelsKeepTheModelRules)
{
    std::vector<std::string> failures;
    g_failures = &failures;
    const QtMessageHandler previous = qInstallMessageHandler(CollectFailures);

    CMarkersView markers;
    CMarkerOccsView occurrences;
    frame.views = {&markers, &occurrences};
    markers.OnInitialUpdate();
    occurrences.OnInitialUpdate();
    {
        QAbstractItemModelTester markersTester(markers.Model(),
                                               QAbstractItemModelTester::FailureReportingMode::Warning);
        QAbstractItemModelTester occurrencesTester(occurrences.Model(),
                                                   QAbstractItemModelTester::FailureReportingMode::Warning);

        CMarker* a = Add("Alpha", MT_TIME, 'A');
        CMarker* b = Add("Beta", MT_INTERVAL);
        for (int64_t t : {30, 10, 20})
            a->InsertTime(t, false);
        BroadcastHint(HINT_MARKER_DEFS_CHANGED);
        doc->SelectMarker(0);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        a->RemoveOccurrence(1);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        doc->SelectMarker(1);
        doc->DeleteMarker(b, true);
        BroadcastHint(HINT_MARKERS_RESET);
        doc->Undo();
        BroadcastHint(HINT_MARKERS_RESET);
        QApplication::processEvents();
    }

    qInstallMessageHandler(previous);
    g_failures = nullptr;
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

}  // namespace
