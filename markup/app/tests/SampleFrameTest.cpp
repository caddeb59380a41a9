// The program's own main frame with all its real panes over the sample recording: continuous
// channels shown in the activity raster, a very long marker name in the raster and the status
// bar, the window shrunk and enlarged, and the panes waiting behind their auto-hide tabs.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/app/MarkupMain.h"
#include "markup/model/Channel.h"
#include "markup/model/ColorSet.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/ActivityPane.h"
#include "markup/ui/ChannelsPane.h"
#include "markup/ui/NDPix.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

// Each pass handles the events then pending. Handling one may post others, such as a layout
// request that leads to a paint, so several passes are made, and the count is fixed so that a
// widget that keeps posting cannot hold the test forever.
void Pump(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

// sendEvent delivers at once, so the widget's handlers have run when this returns; only what they
// post needs a Pump afterwards. The point is in w's own coordinates, so for a grid w must be the
// viewport, which is where an item view takes its mouse events.
void Click(QWidget* w, QPoint p)
{
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // A release names the button that changed but no longer lists it among those held, hence
    // LeftButton followed by NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Where a grid draws the check box of a cell, as its delegate lays the cell out.
QPoint CheckBoxAt(QTableView& view, const QModelIndex& index)
{
    QStyleOptionViewItem opt;
    opt.initFrom(view.viewport());
    opt.widget = &view;
    // visualRect answers in viewport coordinates, so the returned centre can be passed straight to
    // a Click on the viewport. The cell must have been scrolled into view first, or the point lies
    // outside it.
    opt.rect = view.visualRect(index);
    // Without this feature flag the style lays out no check box and the rectangle asked for below
    // would be empty.
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    opt.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    opt.displayAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    opt.decorationSize = view.iconSize();
    return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, &view).center();
}

// Watches the raster's paints: progress shown or a widget made while it paints would run Qt's
// painting inside the paint. Passes the progress on to the frame's status bar as before.
class PaintWatch : public QObject, public platform::ProgressSink {
public:
    // m_next takes the sink in force before the body installs this object. Read after that, it
    // would point back here and each forwarded call would recurse without end.
    explicit PaintWatch(CNDPix* raster) : m_raster(raster), m_next(&platform::Progress())
    {
        platform::SetProgressSink(this);
        // A filter on the application sees events for the objects of the GUI thread, so a child
        // added to some other widget during the raster's paint is noticed too.
        qApp->installEventFilter(this);
    }
    // Puts back the sink found at construction. The pointer is not owned, so that sink must
    // outlive the watch; as a local of the test body the watch is gone before TearDown destroys
    // the frame.
    ~PaintWatch() override
    {
        qApp->removeEventFilter(this);
        platform::SetProgressSink(m_next);
    }
    void BeginProgress(const std::string& text) override
    {
        // Every start of progress counts here, inside a paint or not; progressInPaint counts only
        // those begun while the raster was painting.
        ++reads;
        if (Painting())
            ++progressInPaint;
        m_next->BeginProgress(text);
    }
    void SetProgress(int percent) override { m_next->SetProgress(percent); }
    void EndProgress() override { m_next->EndProgress(); }

    int reads = 0;
    int progressInPaint = 0;
    int widgetsMadeInPaint = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ChildAdded to the parent, so the type check is on the parent: what counts is a
        // child given to a widget while the raster paints.
        if (event->type() == QEvent::ChildAdded && watched->isWidgetType() && Painting())
            ++widgetsMadeInPaint;
        // The base filter returns false, so every event goes on to its receiver and watching
        // changes nothing.
        return QObject::eventFilter(watched, event);
    }

private:
    bool Painting() const { return m_raster && m_raster->paintingActive(); }
    // A QPointer turns null when the raster is destroyed, so Painting() then answers false instead
    // of reaching into a dead widget.
    QPointer<CNDPix> m_raster;
    platform::ProgressSink* m_next;
};

class SampleFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables must be set before the frame is created, because its configuration folder
        // and the key store are placed under them. Each test thus starts without saved layouts and
        // leaves the user's own settings alone.
        setenv("ZENT_HOME", home.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
        folder = home.path() + "sample";
        sample::Options options;
        options.seconds = 6.0;
        std::string error;
        ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
        app.m_doLatencyCorrection = false;
        RegisterZqxLoader();
        InstallProjectRoads(app);
        std::unique_ptr<CZentMainFrame> made = markup_start::CreateMainFrame();
        // The cast decides whether frame gets an object at all: a frame of another class gives
        // null, and the next check ends the set-up.
        frame.reset(dynamic_cast<CMainFrame*>(made.release()));
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->Create(), 0);
        frame->resize(1280, 800);
        frame->show();
        Pump();
    }
    void TearDown() override
    {
        // Projects are closed while the frame and its panes still exist to be told of it; then the
        // frame goes, before the app member it works with.
        app.CloseOpenProjects();
        frame.reset();
        Pump();
    }

    CVidarraDoc* OpenSample()
    {
        CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
        Pump();
        return doc;
    }
    // Null means either that the pane does not exist or that its window is of another class, so
    // callers assert before using the result.
    template <typename T> T* View(int paneId) const
    {
        CZentPane* pane = frame->FindPane(paneId);
        return pane ? dynamic_cast<T*>(pane->GetClientWindow()) : nullptr;
    }

    // Members are destroyed in reverse order: the frame before the app, each scope before the sink
    // or provider it installed, and the temporary folder last.
    testsupport::TempDir home;
    std::string folder;
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink sinkScope {&sink};
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider filesScope {&files};
    CVidarraApp app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(SampleFrameTest, ContinuousChannelsShowScrollAndZoomWithoutReadingInsideAPaint)
{
    CVidarraDoc* doc = OpenSample();
    ASSERT_NE(doc, nullptr) << (sink.shown.empty() ? "" : sink.shown.back().text);
    auto* activity = View<CActivityView>(IDP_ACTIVITY);
    auto* channels = View<CChannelsView>(IDP_CHANNELS);
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(channels, nullptr);
    CNDPix* raster = activity->Raster();
    // Installed after the project has opened, so reads made by the opening are not counted.
    PaintWatch watch(raster);

    // Tick Show for every continuous channel in the Channels pane.
    CChannelsModel* model = channels->Model();
    int continuous = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        // CellText counts rows and columns from 1, the model's index() from 0: row 0 is read as
        // CellText(1, CC_TYPE) and clicked at index(0, CC_SHOW - 1).
        if (model->CellText(row + 1, CC_TYPE) != QStringLiteral("Continuous"))
            continue;
        ++continuous;
        CChannel* ch = doc->GetChannel(row);
        ASSERT_NE(ch, nullptr);
        // Switched off first, so that one click must switch it on whatever the sample had set. The
        // field is written directly, so the grid is refilled to show it.
        ch->m_enabled = false;
        channels->FillGrid();
        const QModelIndex cell = model->index(row, CC_SHOW - 1);
        channels->scrollTo(cell);
        Pump();
        Click(channels->viewport(), CheckBoxAt(*channels, cell));
        Pump();
        EXPECT_TRUE(ch->m_enabled) << ch->m_name;
    }
    ASSERT_GE(continuous, 1);
    // repaint() paints before it returns, while update() would only ask for a paint later.
    raster->repaint();
    Pump();

    // Scroll through the recording and zoom in and out, painting after every step.
    for (int i = 0; i < 6; ++i) {
        activity->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        Pump();
        raster->repaint();
    }
    activity->ZoomInButton()->click();
    Pump();
    raster->repaint();
    activity->ScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    Pump();
    // One click in and four out ask for a view three steps wider than the first one.
    for (int i = 0; i < 4; ++i) {
        activity->ZoomOutButton()->click();
        Pump();
        raster->repaint();
    }
    Pump();

    EXPECT_EQ(watch.progressInPaint, 0);
    EXPECT_EQ(watch.widgetsMadeInPaint, 0);
    EXPECT_GE(watch.reads, 1);  // the samples were read, outside the paints
    EXPECT_EQ(frame->GetProgressControl(), nullptr);

    // The traces show: the continuous rows hold the trace colour.
    QImage shot;
    testsupport::SaveScreenshot(frame.get(), "markup_continuous_channels_shown", &shot);
    const QImage picture = raster->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A COLORREF keeps red in its lowest byte: 0x00FF8000 unpacks to red 0, green 128, blue 255.
    const COLORREF unit0 = app.m_colors.Unit[0];
    const QColor trace(unit0 & 0xFF, (unit0 >> 8) & 0xFF, (unit0 >> 16) & 0xFF);
    EXPECT_GT(testsupport::CountPixelsNear(picture, picture.rect(), trace), 100);
}

TEST_F(SampleFrameTest, VeryLongMarkerNameIsCutInTheRasterAndTheStatusBar)
{
    CVidarraDoc* doc = OpenSample();
    ASSERT_NE(doc, nullptr);
    auto* activity = View<CActivityView>(IDP_ACTIVITY);
    ASSERT_NE(activity, nullptr);
    CNDPix* raster = activity->Raster();
    // Widths are taken before the long name exists, to be compared once it is shown.
    std::map<int, int> widths;
    const int statusIds[] = {ID_INDICATOR_MARKER, ID_INDICATOR_OCCURRENCE, ID_INDICATOR_MOUSE_TIME,
                             ID_INDICATOR_MEMORY, ID_INDICATOR_DROPPED};
    auto indicator = [this](int id) {
        return frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicator_%1").arg(id));
    };
    for (int id : statusIds) {
        ASSERT_NE(indicator(id), nullptr) << id;
        widths[id] = indicator(id)->width();
    }

    std::string name;
    // The phrase has 42 characters, so eight rounds give 336, which resize then cuts to exactly
    // 309.
    while (name.size() < 309)
        name += "Rearing with both forepaws off the floor, ";
    name.resize(309);
    auto marker = std::make_unique<CMarker>(name, MT_TIME);
    marker->m_show = true;
    CMarker* added = doc->AddMarker(std::move(marker));
    ASSERT_NE(added, nullptr);
    doc->SelectMarker(doc->GetMarkerIndex(added));
    Pump();
    raster->repaint();
    Pump();
    QImage shot;
    testsupport::SaveScreenshot(frame.get(), "markup_long_marker_name", &shot);

    // The label area takes at most a third of the raster; the time-lines keep the rest.
    EXPECT_LE(raster->Layout().labelWidth, raster->width() / 3);
    // The lower bound catches a label area that has collapsed: a raster 900 wide allows 91 to 300.
    EXPECT_GT(raster->Layout().labelWidth, raster->width() / 10);
    const QImage picture = raster->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Leaves out two pixels on each side, so the edges of the label area and header add no colours
    // to the count.
    const QRect data(raster->Layout().labelWidth + 2, raster->Layout().headerHeight + 2,
                     raster->width() - raster->Layout().labelWidth - 4,
                     raster->height() - raster->Layout().headerHeight - 4);
    EXPECT_GT(testsupport::CountColours(picture, data), 3);  // spikes and markers drawn

    // Every status pane keeps its size and stays on the window.
    EXPECT_TRUE(frame->StatusText(ID_INDICATOR_MARKER).endsWith(QString::fromStdString(name)));
    for (int id : statusIds) {
        QLabel* label = indicator(id);
        EXPECT_EQ(label->width(), widths[id]) << id;
        EXPECT_TRUE(label->isVisible()) << id;
        const QRect r = testsupport::RectIn(label, frame.get());
        EXPECT_LE(r.right(), frame->width()) << id;
    }
    // StatusText still ends with the whole name; the label's own text is the shortened one and
    // must fit by its font's measure.
    QLabel* markerLabel = indicator(ID_INDICATOR_MARKER);
    EXPECT_TRUE(markerLabel->text().startsWith(QStringLiteral("Marker: Rearing with")));
    EXPECT_LE(markerLabel->fontMetrics().horizontalAdvance(markerLabel->text()), markerLabel->width());
}

TEST_F(SampleFrameTest, PanesComeBackAfterTheWindowWasShrunkAndEnlarged)
{
    ASSERT_NE(OpenSample(), nullptr);
    std::map<int, QSize> before;
    // Docks waiting auto-hidden are not visible and so are skipped. Sizes are kept by kind because
    // FindPane looks panes up by it afterwards.
    for (const auto& [id, pane] : frame->GetPaneMap())
        if (QDockWidget* dock = pane->GetDockingPane(); dock && dock->isVisible())
            before[pane->GetKind()] = dock->size();
    ASSERT_GE(before.size(), 5u);
    frame->resize(200, 150);
    Pump();
    frame->resize(1280, 800);
    Pump();
    testsupport::SaveScreenshot(frame.get(), "markup_after_shrink_and_enlarge");
    for (const auto& [kind, size] : before) {
        QDockWidget* dock = frame->FindPane(kind)->GetDockingPane();
        // Multiplying before dividing keeps the rounding small: a width of 299 requires 239, where
        // dividing first would require only 232.
        EXPECT_GE(dock->width(), size.width() * 8 / 10) << frame->FindPane(kind)->GetTitle().toStdString();
        EXPECT_GE(dock->height(), size.height() * 8 / 10) << frame->FindPane(kind)->GetTitle().toStdString();
    }
}

TEST_F(SampleFrameTest, AutoHiddenPanesWaitBehindTabsOnTheRightEdge)
{
    // The default layout auto-hides the Audio, File Info and Messages panes.
    CAutoHideBar* bar = frame->GetAutoHideBar(Qt::RightDockWidgetArea);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->TabCount(), 3);
    EXPECT_EQ(frame->toolBarArea(bar), Qt::RightToolBarArea);
    // Ticks are read from the commands, so they are refreshed before each group of checks.
    frame->UpdateCommandUI();
    for (int id : {IDP_AUDIO, IDP_FILE_INFO, IDP_MESSAGES}) {
        CZentPane* pane = frame->FindPane(id);
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_FALSE(pane->GetDockingPane()->isVisible()) << id;
        CAutoHideTab* tab = bar->TabOf(pane->GetDockingPane());
        ASSERT_NE(tab, nullptr) << id;
        EXPECT_TRUE(tab->isVisible()) << id;
        EXPECT_EQ(tab->text(), pane->GetTitle());
        // The View menu ticks every pane that exists, also one waiting behind its tab.
        EXPECT_TRUE(frame->GetCommand(id)->isChecked()) << id;
    }
    for (int id : {IDP_MARKERS, IDP_ACTIVITY, IDP_CHANNELS})
        EXPECT_TRUE(frame->GetCommand(id)->isChecked()) << id;
    QImage shot;
    testsupport::SaveScreenshot(frame.get(), "markup_auto_hide_tabs", &shot);
    const QRect tabArea = testsupport::RectIn(bar->TabOf(frame->FindPane(IDP_AUDIO)->GetDockingPane()), frame.get());
    EXPECT_GT(testsupport::CountColours(shot, tabArea), 2);  // its title is drawn

    // A click on the Audio tab brings the pane back; its tab goes, the others stay.
    CZentPane* audio = frame->FindPane(IDP_AUDIO);
    CAutoHideTab* tab = bar->TabOf(audio->GetDockingPane());
    Click(tab, tab->rect().center());
    Pump();
    EXPECT_TRUE(audio->GetDockingPane()->isVisible());
    EXPECT_FALSE(frame->IsPaneAutoHidden(audio));
    EXPECT_EQ(bar->TabCount(), 2);
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommand(IDP_AUDIO)->isChecked());
    EXPECT_TRUE(frame->GetCommand(IDP_MESSAGES)->isChecked());

    // The View menu brings one back the same way.
    frame->GetCommand(IDP_FILE_INFO)->trigger();
    Pump();
    EXPECT_TRUE(frame->FindPane(IDP_FILE_INFO)->GetDockingPane()->isVisible());
    EXPECT_EQ(bar->TabCount(), 1);

    // Auto-hidden again, the pane is back behind a tab.
    frame->AutoHidePane(audio);
    Pump();
    EXPECT_FALSE(audio->GetDockingPane()->isVisible());
    EXPECT_NE(bar->TabOf(audio->GetDockingPane()), nullptr);
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommand(IDP_AUDIO)->isChecked());

    // A saved layout brings its auto-hidden panes back behind tabs.
    std::string xml;
    frame->SaveLayoutString(xml);
    ASSERT_TRUE(frame->LoadLayoutString(xml));
    Pump();
    // Fetched again, since loading a layout may have replaced the bar.
    bar = frame->GetAutoHideBar(Qt::RightDockWidgetArea);
    ASSERT_NE(bar, nullptr);
    // The two are Audio, hidden again above, and Messages, never opened; File Info was brought
    // back and stays docked.
    EXPECT_EQ(bar->TabCount(), 2);
    EXPECT_NE(bar->TabOf(frame->FindPane(IDP_AUDIO)->GetDockingPane()), nullptr);
    EXPECT_NE(bar->TabOf(frame->FindPane(IDP_MESSAGES)->GetDockingPane()), nullptr);
    EXPECT_TRUE(frame->FindPane(IDP_FILE_INFO)->GetDockingPane()->isVisible());
}

}  // namespace
