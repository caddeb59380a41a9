// What the markup program shows of its project's state, started as the user starts it (real
// main frame, real panes, offscreen): the window's caption, the File Info pane once the project
// is closed, the recording's date on the verify page and in File Info, the View menu's ticks, a
// Scalar value waiting to be entered, and the panes' places over restarts.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/app/MarkupMain.h"
#include "markup/app/tests/MarkupFrameFixture.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/Marker.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/FileSumPane.h"
#include "markup/ui/NewProjectDialogs.h"
#include "markup/ui/ScalarPane.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"

#include <QApplication>
#include <QDockWidget>
#include <QStatusBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utime.h>

namespace {

namespace fs = std::filesystem;

// The new-project wizard answered with fixed paths (or cancelled), and the real verify page
// built on the loaded files, whose texts are kept.
class WizardWithVerifyPage : public IProjectDialogs {
public:
    NewProjectPaths paths;
    bool cancel = false;
    std::map<int, QString> verifyTexts;
    bool NewProjectWizard(int round, NewProjectPaths& shown) override
    {
        if (cancel || round > 0)
            return false;
        shown = paths;
        return true;
    }
    VerifyAnswer VerifyProject(CVidarraDoc& doc) override
    {
        CVerifyProjWizDlg page(doc);
        for (int id : {1042, 1444, 1441})
            verifyTexts[id] = page.FieldText(id);
        return VerifyAnswer::Continue;
    }
};

class ProjectStateTest : public MarkupFrameTest<WizardWithVerifyPage> {
protected:
    CFileSumView* ShowFileInfo()
    {
        Frame()->ExecuteCommand(IDP_FILE_INFO);
        Pump();
        return ViewOf<CFileSumView>(IDP_FILE_INFO);
    }
};

// The caption names the open project and marks unsaved changes; without a project it is the
// program's name alone.
TEST_F(ProjectStateTest, TheCaptionNamesTheProjectAndMarksUnsavedChanges)
{
    Start();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Vidarra Markup");
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Vidarra Markup - sample.vkj");

    // An edit through the menu marks the caption at once.
    const CMarker* edited = nullptr;
    for (int i = 0; i < doc->GetMarkerCount() && !edited; ++i)
        if (doc->GetMarker(i)->GetType() == MT_TIME && doc->GetMarker(i)->GetOccurrenceCount() > 0) {
            doc->SelectMarker(i);
            edited = doc->GetMarker(i);
        }
    ASSERT_NE(edited, nullptr);
    Frame()->ExecuteCommand(IDM_DELETE_ALL_OCCURRENCES);
    ASSERT_TRUE(doc->IsModified());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Vidarra Markup - sample.vkj*");

    // Saved under another name: that name, unmarked.
    app->m_fileSaveBehavior = 0;
    files.fileAnswers.push_back(folder + "/day3.vkj");
    Frame()->ExecuteCommand(IDM_FILE_SAVE);
    ASSERT_FALSE(doc->IsModified()) << LastMessage();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Vidarra Markup - day3.vkj");

    // New Project cancelled closes the project.
    wizard.cancel = true;
    Frame()->ExecuteCommand(IDM_FILE_NEW);
    Pump();
    ASSERT_EQ(app->GetDocument(), nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Vidarra Markup");
}

// Once the project is closed, by New Project cancelled or by No to the question about a
// missing data file, File Info shows nothing of it.
TEST_F(ProjectStateTest, FileInfoKeepsNothingOfAClosedProject)
{
    const struct {
        const char* road;
        std::function<void()> close;
    } roads[] = {
        {"new project cancelled",
         [this] {
             wizard.cancel = true;
             Frame()->ExecuteCommand(IDM_FILE_NEW);
         }},
        {"missing data file not looked for",
         [this] {
             fs::rename(folder + "/sample.zqx", folder + "/moved.zqx");
             sink.answers = {platform::IDNO};
             OpenThroughFileMenu(project);
             fs::rename(folder + "/moved.zqx", folder + "/sample.zqx");
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        Start();
        ASSERT_NE(OpenThroughFileMenu(project), nullptr) << LastMessage();
        app->GetDocument()->SetComment("rat 07, day 3");
        CFileSumView* info = ShowFileInfo();
        ASSERT_NE(info, nullptr);
        info->OnUpdate(nullptr, HINT_PROJECT_PATH_CHANGED, 0);
        ASSERT_EQ(info->Model()->CellText(3, 2).toStdString(), project);
        ASSERT_EQ(info->Model()->CellText(4, 2).toStdString(), "rat 07, day 3");

        road.close();
        Pump();
        ASSERT_EQ(app->GetDocument(), nullptr);
        for (int row = 1; row <= info->Model()->rowCount(); ++row)
            for (int col = 1; col <= 2; ++col)
                EXPECT_EQ(info->Model()->CellText(row, col), QString()) << row << "," << col;
        Stop();
    }
}

// The verify page and File Info show the one date of the recording: the neural file's own,
// not when the file was last written.
TEST_F(ProjectStateTest, VerifyPageAndFileInfoShowTheRecordingsOwnDate)
{
    const std::string neural = folder + "/sample.zqx";
    // Copied to another disk years later: the file's time is not the recording's.
    const utimbuf old = {1262304000, 1262304000};  // 2010-01-01
    ASSERT_EQ(::utime(neural.c_str(), &old), 0);
    Start();
    wizard.paths = {folder + "/sample.avi", neural, folder + "/made.vkj"};
    Frame()->ExecuteCommand(IDM_FILE_NEW);
    Pump();
    CVidarraDoc* doc = app->GetDocument();
    ASSERT_NE(doc, nullptr) << LastMessage();
    ASSERT_TRUE(wizard.verifyTexts.count(1441));
    const QString fileTime = LongDateTimeText(1262304000);
    EXPECT_NE(wizard.verifyTexts[1441], fileTime);
    EXPECT_FALSE(wizard.verifyTexts[1441].isEmpty());

    CFileSumView* info = ShowFileInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Model()->CellText(16, 1).toStdString(), "Time & Date (from header):");
    EXPECT_EQ(info->Model()->CellText(16, 2), wizard.verifyTexts[1441]);
}

// Every pane of the default layout is ticked in the View menu, also those waiting auto-hidden
// behind their tabs; a closed pane is not.
TEST_F(ProjectStateTest, ViewMenuTicksEveryPaneThatExists)
{
    Start();
    Frame()->UpdateCommandUI();
    for (int id : {IDP_VIDEO, IDP_ACTIVITY, IDP_MARKERS, IDP_INPUT, IDP_CHANNELS, IDP_FILE_INFO, IDP_AUDIO,
                   IDP_MESSAGES}) {
        ASSERT_NE(frame->FindPane(id), nullptr) << id;
        EXPECT_TRUE(frame->GetCommand(id)->isChecked()) << id;
    }
    ASSERT_TRUE(frame->IsPaneAutoHidden(frame->FindPane(IDP_AUDIO)));

    frame->FindPane(IDP_CHANNELS)->GetDockingPane()->close();
    Pump();
    Frame()->UpdateCommandUI();
    ASSERT_EQ(frame->FindPane(IDP_CHANNELS), nullptr);
    EXPECT_FALSE(frame->GetCommand(IDP_CHANNELS)->isChecked());
}

// With Keystroke = Insert, a Scalar marker's key waits for a value: the Scalar view comes up
// (there is none in the default layout), the status bar says where to give the value, and a
// click in the view enters it.
TEST_F(ProjectStateTest, APendingScalarValueIsAnnouncedAndTakenByTheViewOpenedForIt)
{
    Start();
    frame->resize(1440, 900);
    CVidarraDoc* doc = OpenThroughFileMenu(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    auto scalar = std::make_unique<CMarker>("Pressure", MT_SCALAR);
    scalar->m_key = doc->NextFreeKey();
    scalar->m_show = true;
    CMarker* pressure = doc->AppendMarker(std::move(scalar));
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    Frame()->ExecuteCommand(IDM_KEYSTROKE_INSERTS);
    ASSERT_EQ(app->GetKeystrokeMode(), IM_INSERT);
    ASSERT_EQ(frame->FindPane(IDP_SCALAR), nullptr);

    doc->HandleKey(pressure->m_key);
    Pump();
    ASSERT_EQ(doc->GetPendingMarker(), pressure);
    CZentPane* pane = frame->FindPane(IDP_SCALAR);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(frame->IsPaneShown(pane));
    auto* view = dynamic_cast<CScalarView*>(pane->GetClientWindow());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsEntryPending());
    EXPECT_EQ(view->MarkerName(), "Pressure");
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(),
              "Value of 'Pressure': click in the Scalar view");
    EXPECT_FALSE(testsupport::SaveScreenshot(frame.get(), "markup_pending_scalar").isEmpty());

    const QPoint middle(view->width() / 2, view->height() / 2);
    QTest::mouseMove(view, middle);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle);
    Pump();
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
    EXPECT_EQ(pressure->GetOccurrenceCount(), 1);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString());

    // Waiting again when the project closes: nothing is asked for any more.
    doc->HandleKey(pressure->m_key);
    Pump();
    ASSERT_FALSE(frame->statusBar()->currentMessage().isEmpty());
    sink.answers = {platform::IDNO};  // the entered value is not saved
    wizard.cancel = true;
    Frame()->ExecuteCommand(IDM_FILE_NEW);
    Pump();
    ASSERT_EQ(app->GetDocument(), nullptr);
    EXPECT_EQ(frame->statusBar()->currentMessage(), QString());
}

// Closed with its project open and started again with it, a few times over: every pane comes
// back where it was.
TEST_F(ProjectStateTest, PanesKeepTheirPlacesOverRestarts)
{
    auto places = [this] {
        std::map<int, QRect> out;
        for (int id : {IDP_MARKERS, IDP_MARKER_OCCS, IDP_VIDEO, IDP_ACTIVITY, IDP_INPUT, IDP_CHANNELS}) {
            CZentPane* pane = frame->FindPane(id);
            QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
            out[id] = dock ? QRect(dock->mapTo(frame.get(), QPoint(0, 0)), dock->size()) : QRect();
        }
        return out;
    };
    Start({project});
    ASSERT_NE(app->GetDocument(), nullptr) << LastMessage();
    frame->resize(1280, 860);
    Pump();
    const QSize size = frame->size();
    const std::map<int, QRect> first = places();
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE(restart);
        Stop();
        Start({project});
        ASSERT_NE(app->GetDocument(), nullptr) << LastMessage();
        Pump();
        EXPECT_EQ(frame->size(), size);
        const std::map<int, QRect> now = places();
        for (const auto& [id, place] : first)
            EXPECT_EQ(now.at(id), place) << id;
    }
}

}  // namespace
