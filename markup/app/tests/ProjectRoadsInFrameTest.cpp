// The program started as the user starts it (real main frame, real panes, offscreen), with a
// project opened after start-up by each road: File > Open, the welcome dialog's recent list,
// the New Project wizard; a file that is no project; the clipboard keys in a grid; Undo of a
// comment in the File Info pane; Reset to Default Layout.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/app/MarkupMain.h"
#include "markup/app/tests/MarkupFrameFixture.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/ActivityPane.h"
#include "markup/ui/ChannelsPane.h"
#include "markup/ui/FileSumPane.h"
#include "markup/ui/MarkersPane.h"
#include "markup/ui/NewProjectDialogs.h"
#include "markup/ui/tests/WhenOpen.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;

// The new-project wizard and its verify page, answered as the user would.
class WizardAnswers : public IProjectDialogs {
public:
    NewProjectPaths paths;
    bool NewProjectWizard(int round, NewProjectPaths& shown) override
    {
        if (round > 0)
            return false;
        shown = paths;
        return true;
    }
    VerifyAnswer VerifyProject(CVidarraDoc&) override { return VerifyAnswer::Continue; }
};

class ProjectRoadsTest : public MarkupFrameTest<WizardAnswers> {
protected:
    // Starts the program without a project; welcome: what the welcome dialog does; size: the
    // window's size when first shown (else the program's own first-start size).
    void Start(std::function<WelcomeResult()> welcome = {}, QSize size = QSize())
    {
        MarkupFrameTest::Start({}, [&](CVidarraApp::Seams& seams) {
            if (size.isValid())
                seams.showMainFrame = [this, size] {
                    frame->resize(size);
                    frame->ShowWithSavedPlacement(1);
                };
            if (welcome)
                seams.showWelcomeDialog = std::move(welcome);
        });
    }

    CMarkersView* Markers() const { return ViewOf<CMarkersView>(IDP_MARKERS); }

    // The Markers pane shows one row for each marker of the open project, named as the marker,
    // and the first row's name is drawn.
    void ExpectMarkerRows(const char* shotName)
    {
        CVidarraDoc* doc = app->GetDocument();
        ASSERT_NE(doc, nullptr);
        CMarkersView* view = Markers();
        ASSERT_NE(view, nullptr);
        ASSERT_GT(doc->GetMarkerCount(), 0);
        ASSERT_EQ(view->Model()->rowCount(), doc->GetMarkerCount());
        for (int r = 1; r <= doc->GetMarkerCount(); ++r)
            EXPECT_EQ(view->Model()->CellText(r, MC_NAME).toStdString(), doc->GetMarker(r - 1)->m_name) << r;
        Pump();
        QImage shot;
        EXPECT_FALSE(testsupport::SaveScreenshot(frame.get(), shotName, &shot).isEmpty());
        const QRect firstName = picturecheck::AreaIn(shot, frame.get(), view->viewport(),
                                                     view->visualRect(view->Model()->index(0, MC_NAME - 1)));
        EXPECT_GT(picturecheck::InkPixels(shot, firstName), 10) << "no name drawn in the first row";
    }
};

// File > Open after start-up fills the Markers pane, also when the same file is opened again.
TEST_F(ProjectRoadsTest, FileOpenFillsTheMarkersPane)
{
    Start();
    ASSERT_EQ(Markers()->Model()->rowCount(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CVidarraDoc* doc = OpenThroughFileMenu(project);
        ASSERT_EQ(doc ? doc->GetPathName() : "", project)
            << (sink.shown.empty() ? "" : sink.shown.back().text);
        ExpectMarkerRows("markup_file_open_markers");
    }
}

// The next start offers the project in the welcome dialog's recent list; choosing it there
// fills the Markers pane.
TEST_F(ProjectRoadsTest, TheWelcomeDialogsRecentListFillsTheMarkersPane)
{
    Start();
    OpenThroughFileMenu(project);
    Stop();

    Start([this] {
        WhenOpen<CWelcomeDlg>([this](CWelcomeDlg& dlg) {
            ASSERT_EQ(dlg.RecentList()->item(0)->text().toStdString(), project);
            dlg.RecentList()->setCurrentRow(0);
            dlg.Button(1475)->click();  // Open the Selected Recent Vidarra Project
        });
        return RunWelcomeDialog(app->GetRecentFiles(), frame.get());
    });
    ASSERT_NE(app->GetDocument(), nullptr) << (sink.shown.empty() ? "" : sink.shown.back().text);
    EXPECT_EQ(app->GetDocument()->GetPathName(), project);
    ExpectMarkerRows("markup_welcome_recent_markers");
}

// A project made by the New Project wizard shows its markers.
TEST_F(ProjectRoadsTest, TheNewProjectWizardFillsTheMarkersPane)
{
    Start();
    wizard.paths = {folder + "/sample.avi", folder + "/sample.zqx", home.path() + "made.vkj"};
    Frame()->ExecuteCommand(IDM_FILE_NEW);
    Pump();
    ASSERT_NE(app->GetDocument(), nullptr) << (sink.shown.empty() ? "" : sink.shown.back().text);
    EXPECT_TRUE(fs::exists(home.path() + "made.vkj"));
    ExpectMarkerRows("markup_new_project_markers");
}

// Opening a file that is no project closes the open one: no pane, status text or time range
// shows it any more.
TEST_F(ProjectRoadsTest, AFailedOpenShowsTheClosedState)
{
    Start();
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr);
    doc->SelectMarker(1);
    doc->SelectOccurrence(0);
    Frame()->SetMouseTime(1.5);
    auto* channels = ViewOf<CChannelsView>(IDP_CHANNELS);
    ASSERT_NE(channels, nullptr);
    ASSERT_GT(channels->model()->rowCount(), 0);
    ASSERT_NE(Frame()->StatusText(ID_INDICATOR_MARKER), "Marker:");
    ASSERT_NE(Frame()->StatusText(ID_INDICATOR_OCCURRENCE), "idx:    t:");
    auto* activity = ViewOf<CActivityView>(IDP_ACTIVITY);
    ASSERT_NE(activity, nullptr);
    app->SetTimeWindow(1.0, 3.0, true);
    Pump();
    ASSERT_EQ(activity->EndLabel()->text().toStdString(), "3.0000");
    QDockWidget* occurrences = frame->FindPane(IDP_MARKER_OCCS)->GetDockingPane();
    ASSERT_NE(occurrences->windowTitle(), "Marker Occurrences");

    const std::string notAProject = home.file("notes.vkj");
    {
        std::FILE* f = std::fopen(notAProject.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a project\n", f);
        std::fclose(f);
    }
    sink.shown.clear();
    EXPECT_EQ(OpenThroughFileMenu(notAProject), nullptr);
    EXPECT_FALSE(sink.shown.empty()) << "the failure is reported";
    ASSERT_EQ(app->GetDocument(), nullptr);
    EXPECT_EQ(Markers()->Model()->rowCount(), 0);
    EXPECT_EQ(channels->model()->rowCount(), 0);
    EXPECT_EQ(Frame()->StatusText(ID_INDICATOR_MARKER).toStdString(), "Marker:");
    EXPECT_EQ(Frame()->StatusText(ID_INDICATOR_OCCURRENCE).toStdString(), "idx:    t:");
    EXPECT_EQ(Frame()->StatusText(ID_INDICATOR_MOUSE_TIME).toStdString(), "Mouse t:");
    EXPECT_EQ(activity->StartLabel()->text().toStdString(), "0.0000");
    EXPECT_EQ(activity->EndLabel()->text().toStdString(), "0.0000");
    EXPECT_EQ(activity->ScrollBar()->maximum(), 0);
    EXPECT_EQ(occurrences->windowTitle().toStdString(), "Marker Occurrences");
    auto* info = ViewOf<CFileSumView>(IDP_FILE_INFO);
    if (info && info->IsInitialised()) {
        EXPECT_EQ(info->Model()->CellText(3, 2), QString());
    }
    EXPECT_FALSE(testsupport::SaveScreenshot(frame.get(), "markup_failed_open").isEmpty());
}

// Edit > Copy and Ctrl+C copy the highlighted cells of the grid with the focus; Ctrl+C, Ctrl+X
// and Ctrl+V in a grid never reach the document as marker keys, even in keystroke insert mode.
TEST_F(ProjectRoadsTest, ClipboardKeysBelongToTheGrid)
{
    Start();
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr);
    // Time markers keyed C, X and V.
    std::vector<CMarker*> timeMarkers;
    for (int i = 0; i < doc->GetMarkerCount(); ++i)
        if (doc->GetMarker(i)->GetType() == MT_TIME)
            timeMarkers.push_back(doc->GetMarker(i));
    ASSERT_FALSE(timeMarkers.empty());
    CMarker* keyed = timeMarkers[0];
    const char keys[] = {'C', 'X', 'V'};
    for (size_t k = 0; k < timeMarkers.size() && k < std::size(keys); ++k)
        timeMarkers[k]->m_key = keys[k];
    Frame()->ExecuteCommand(IDM_KEYSTROKE_INSERTS);
    ASSERT_TRUE(app->GetKeystrokeMode() == 2);
    std::map<const CMarker*, int> counts;
    for (int i = 0; i < doc->GetMarkerCount(); ++i)
        counts[doc->GetMarker(i)] = doc->GetMarker(i)->GetOccurrenceCount();

    CMarkersView* view = Markers();
    frame->activateWindow();
    view->setFocus();
    Pump();
    EXPECT_EQ(Frame()->GetActivePane(), frame->FindPane(IDP_MARKERS));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Frame()->UpdateCommandUI();
    EXPECT_FALSE(Frame()->GetCommand(IDM_EDIT_COPY)->isEnabled()) << "nothing highlighted";
    const int keyedRow = doc->GetMarkerIndex(keyed);
    view->selectRow(keyedRow);
    Frame()->UpdateCommandUI();
    EXPECT_TRUE(Frame()->GetCommand(IDM_EDIT_COPY)->isEnabled());
    EXPECT_FALSE(Frame()->GetCommand(IDM_EDIT_CUT)->isEnabled());
    EXPECT_FALSE(Frame()->GetCommand(IDM_EDIT_PASTE)->isEnabled());
    const QString row = view->SelectedText();
    EXPECT_TRUE(row.startsWith(QString::fromStdString(keyed->m_name) + QLatin1Char('\t'))) << row.toStdString();

    Frame()->GetCommand(IDM_EDIT_COPY)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), row.toStdString());

    // The keys, as typed: through the window's shortcuts first, then to the grid.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), row.toStdString());
    view->selectRow(keyedRow == 0 ? 1 : 0);
    Frame()->GetCommand(IDM_EDIT_COPY)->setEnabled(false);  // as before the next update
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), view->SelectedText().toStdString());
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    Pump();
    for (const auto& [marker, count] : counts)
        EXPECT_EQ(marker->GetOccurrenceCount(), count) << marker->m_name;

    // The key C alone still enters an occurrence of its marker.
    QTest::keyClick(view, Qt::Key_C);
    EXPECT_EQ(keyed->GetOccurrenceCount(), counts[keyed] + 1);
}

// Undo of a comment edit shows the old comment in the File Info pane; opening and leaving the
// cell afterwards writes nothing back.
TEST_F(ProjectRoadsTest, FileInfoShowsAnUndoneCommentAndDoesNotBringItBack)
{
    Start();
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr);
    doc->SetComment("first line\nsecond line");
    Frame()->ExecuteCommand(IDP_FILE_INFO);
    Pump();
    auto* view = ViewOf<CFileSumView>(IDP_FILE_INFO);
    ASSERT_NE(view, nullptr);
    const int row = view->Model()->CommentRow();
    ASSERT_GT(row, 0);
    const QModelIndex cell = view->Model()->index(row - 1, 1);
    const QModelIndex other = view->Model()->index(row - 2, 1);
    EXPECT_EQ(cell.data().toString().toStdString(), "first line second line");

    auto editAndLeave = [&](const QString& text) {
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        if (!text.isNull())
            editor->setText(text);
        view->setCurrentIndex(other);
        Pump();
    };
    editAndLeave(QStringLiteral("changed"));
    ASSERT_EQ(doc->GetComment(), "changed");
    ASSERT_TRUE(doc->CanUndo());

    Frame()->ExecuteCommand(IDM_EDIT_UNDO);
    Pump();
    EXPECT_EQ(doc->GetComment(), "first line\nsecond line");
    EXPECT_EQ(cell.data().toString().toStdString(), "first line second line");
    editAndLeave(QString());
    EXPECT_EQ(doc->GetComment(), "first line\nsecond line");
    EXPECT_FALSE(doc->CanUndo());
}

// The undo step of an edit in a pane never goes through a link, nor into a FIFO, at its file's
// name in the Temp folder: the file a link names (here the project) keeps its bytes and Undo
// brings the old comment back; a FIFO is refused at once and told, and the edit still happens.
TEST_F(ProjectRoadsTest, UndoStepOfAnEditNeverGoesThroughALinkOrIntoAFifo)
{
    Start();
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr);
    doc->SetComment("old");
    Frame()->ExecuteCommand(IDP_FILE_INFO);
    Pump();
    auto* view = ViewOf<CFileSumView>(IDP_FILE_INFO);
    ASSERT_NE(view, nullptr);
    const int row = view->Model()->CommentRow();
    ASSERT_GT(row, 1);
    const QModelIndex cell = view->Model()->index(row - 1, 1);
    auto edit = [&](const QString& text) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last editor
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = view->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        view->setCurrentIndex(view->Model()->index(row - 2, 1));
        Pump();
    };
    const std::string projectBytes = testsupport::ReadFileBytes(project);
    const std::string linked = app->GetUndoFileName(doc->GetUndoStore().GetStepCount());
    ASSERT_EQ(::symlink(project.c_str(), linked.c_str()), 0);
    sink.shown.clear();
    edit(QStringLiteral("new"));
    ASSERT_EQ(doc->GetComment(), "new");
    EXPECT_TRUE(sink.shown.empty()) << LastMessage();
    EXPECT_TRUE(testsupport::ReadFileBytes(project) == projectBytes) << "the step went through the link";
    ASSERT_TRUE(doc->CanUndo());

    const std::string fifo = app->GetUndoFileName(doc->GetUndoStore().GetStepCount());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        testsupport::FifoWatchdog watchdog({fifo}, std::chrono::seconds(3),
                                           testsupport::FifoWatchdog::Side::Writers);
        edit(QStringLiteral("newer"));
        EXPECT_FALSE(watchdog.Fired()) << "the edit blocked on the FIFO";
    }
    EXPECT_EQ(doc->GetComment(), "newer");
    EXPECT_EQ(LastMessage(),
              "Cannot save undo data!\nError opening file: " + fifo +
                  "\nError cause: it is not a regular file");
    EXPECT_EQ(doc->GetUndoStore().GetStepCount(), 1);

    Frame()->ExecuteCommand(IDM_EDIT_UNDO);
    Pump();
    EXPECT_EQ(doc->GetComment(), "old");
    EXPECT_EQ(cell.data().toString().toStdString(), "old");
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_TRUE(testsupport::ReadFileBytes(project) == projectBytes);
}

// Reset to Default Layout gives the panes the sizes of the first start.
TEST_F(ProjectRoadsTest, ResetToDefaultLayoutGivesTheFirstStartsSizes)
{
    const QSize size(1440, 900);
    Start({}, size);
    auto sizes = [this] {
        std::map<int, QSize> out;
        for (int id : {IDP_MARKERS, IDP_MARKER_OCCS, IDP_VIDEO, IDP_ACTIVITY, IDP_INPUT, IDP_CHANNELS}) {
            CZentPane* pane = frame->FindPane(id);
            out[id] = pane && pane->GetDockingPane() ? pane->GetDockingPane()->size() : QSize();
        }
        return out;
    };
    const std::map<int, QSize> first = sizes();
    EXPECT_NEAR(first.at(IDP_ACTIVITY).height(), 250, 4);

    // The user widens the Markers pane, then resets.
    QDockWidget* markers = frame->FindPane(IDP_MARKERS)->GetDockingPane();
    frame->resizeDocks({markers}, {700}, Qt::Horizontal);
    Pump();
    ASSERT_GT(markers->width(), first.at(IDP_MARKERS).width() + 100);
    Frame()->ExecuteCommand(ID_LAYOUT_RESET);
    Pump();
    const std::map<int, QSize> reset = sizes();
    for (const auto& [id, shown] : first) {
        SCOPED_TRACE(id);
        EXPECT_NEAR(reset.at(id).width(), shown.width(), 4);
        EXPECT_NEAR(reset.at(id).height(), shown.height(), 4);
    }
    EXPECT_FALSE(testsupport::SaveScreenshot(frame.get(), "markup_layout_reset").isEmpty());
}

}  // namespace
