// Marker Occurrences pane on a marker with 200,000 occurrences: the time from opening the pane
// to its first paint, and scrolling from top to bottom a page at a time (rows per second).
// The limit beside each: the same table view over a model that returns one fixed text (the
// cost of the view itself).
#include "BenchTable.h"
#include "MarkupBench.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/MarkerOccsPane.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Two pairs of benchmarks do the same work on the occurrence view and on a bare QTableView over a
// constant model, so the ratio within a pair shows what the pane adds to Qt's own cost. TheProject
// builds one document with a selected scalar marker, shared by both pane benchmarks; each puts its
// view into the project's frame before OnInitialUpdate and takes it out before the view is
// destroyed. ScrollAll holds the timed scrolling loop for both kinds of view. main looks the
// results up by benchmark name and prints a row for each pair.
constexpr int kOccurrences = 200000;

// The view's own cost: every cell the same text.
class FixedModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return kOccurrences; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(QStringLiteral("123.456789"))
                                                          : QVariant();
    }
};

struct Project : markupbench::BenchProject {
    Project() : BenchProject("occs")
    {
        auto marker = std::make_unique<CMarker>("Scalar", MT_SCALAR);
        marker->m_startTimes.reserve(kOccurrences);
        for (int i = 0; i < kOccurrences; ++i) {
            marker->m_startTimes.push_back(int64_t(i) * 1000);
            // The cast wraps above 32767, so the values run through the whole int16_t range about
            // three times (200,000 / 65,536) and the cells vary in sign and width.
            marker->m_values1.push_back(static_cast<int16_t>(i));
        }
        // The marker has to be in the document before index 0 can be selected.
        doc->InsertMarkerAt(0, std::move(marker));
        doc->SelectMarker(0);
        SetMarkupFrame(&frame);
    }
};

// Built on the first call, which comes from a benchmark body ahead of its timed loop, so the
// QApplication in main already exists and the filling is not measured.
Project& TheProject()
{
    static Project project;
    return project;
}

void BM_OpenToFirstPaint(benchmark::State& state)
{
    Project& p = TheProject();
    for (auto _ : state) {
        CMarkerOccsView view;
        p.frame.view = &view;
        view.resize(300, 600);
        view.OnInitialUpdate();
        view.show();
        QApplication::processEvents();  // the delayed layout of the rows
        // repaint() paints before it returns, whereas update() would only queue a paint that could
        // fall outside the iteration.
        view.repaint();
        if (view.Model()->rowCount() != kOccurrences)
            state.SkipWithError("the pane does not show every occurrence");
        // Cleared while the view is still alive, so the frame never keeps a pointer to a local of
        // a finished iteration.
        p.frame.view = nullptr;
    }
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenToFirstPaintPlainView(benchmark::State& state)
{
    FixedModel model;
    for (auto _ : state) {
        QTableView view;
        view.setModel(&model);
        view.resize(300, 600);
        view.show();
        QApplication::processEvents();
        view.repaint();
    }
}
BENCHMARK(BM_OpenToFirstPaintPlainView)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pages from the top to the bottom, each painted; rows per second.
template <typename View> void ScrollAll(benchmark::State& state, View& view)
{
    view.resize(300, 600);
    view.show();
    QApplication::processEvents();
    view.repaint();
    QScrollBar* bar = view.verticalScrollBar();
    // The scroll range grows with the number of rows; a maximum below 100,000 means they were not
    // laid out and the loop would time almost nothing.
    if (bar->maximum() < kOccurrences / 2)
        state.SkipWithError("the view did not lay out its rows");
    int64_t rows = 0;
    for (auto _ : state) {
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep()) {
            bar->setValue(v);
            // Painting at once gives each position its own paint; queued updates for several
            // positions could merge into one.
            view.viewport()->repaint();
        }
        // A pass counts as the whole table, and kIsRate divides by the elapsed time: two passes in
        // 0.5 s give 400,000 / 0.5 = 800,000 rows/s.
        rows += kOccurrences;
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_ScrollTopToBottom(benchmark::State& state)
{
    Project& p = TheProject();
    CMarkerOccsView view;
    p.frame.view = &view;
    view.OnInitialUpdate();
    ScrollAll(state, view);
    p.frame.view = nullptr;
}
BENCHMARK(BM_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollTopToBottomPlainView(benchmark::State& state)
{
    FixedModel model;
    QTableView view;
    view.setModel(&model);
    ScrollAll(state, view);
}
BENCHMARK(BM_ScrollTopToBottomPlainView)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed; a
    // platform chosen by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // QApplication takes the C locale from the environment on Unix, so the numeric part is set
    // back after it, to keep the decimal point in printed and parsed numbers.
    std::setlocale(LC_NUMERIC, "C");
    return benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        // UseRealTime adds "/real_time" to the registered name, so these strings must follow any
        // renaming of the benchmarks.
        const double open = r.Ms("BM_OpenToFirstPaint/real_time");
        const double openPlain = r.Ms("BM_OpenToFirstPaintPlainView/real_time");
        if (open > 0 && openPlain > 0)
            benchtable::Row("occurrence pane, open to first paint (200,000 rows)", benchtable::Ms(open),
                            "plain table view " + benchtable::Ms(openPlain), openPlain / open, "under 50 ms",
                            open < 50.0);
        const double rate = r.Counter("BM_ScrollTopToBottom/real_time", "rows/s");
        const double ratePlain = r.Counter("BM_ScrollTopToBottomPlainView/real_time", "rows/s");
        benchtable::RateRow("occurrence pane, scroll top to bottom", rate, ratePlain, "rows/s",
                            "plain table view", "report", true);
    });
}
