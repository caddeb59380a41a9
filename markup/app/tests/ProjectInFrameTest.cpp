// The sample project opened in the markup main frame through the project roads: what the
// user sees, the File menu's save and import commands, and the save question on closing.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoPane.h"
#include "markup/ui/VideoView.h"
#include "markup/ui/VideoViewGeometry.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Runs a set number of rounds because handling one batch of events can post more, such as layout
// followed by repaint, which a later round picks up. It doesn't wait for time to pass.
void Pump(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

// Walks the menu bar and collects the item texts of the menu titled "&File". Separators are left
// out, so entries on either side of one are neighbours in the list, which the index checks on the
// recent projects rely on. Submenus are not entered, and with no File menu the list is empty.
QStringList FileMenuTexts(CMainFrame& frame)
{
    QStringList texts;
    for (QAction* a : frame.menuBar()->actions()) {
        if (a->menu() && a->text() == QStringLiteral("&File")) {
            for (QAction* item : a->menu()->actions())
                if (!item->isSeparator())
                    texts << item->text();
        }
    }
    return texts;
}

TEST(ProjectInFrameTest, SampleProjectOpensSavesImportsAndAsksBeforeClosing)
{
    testsupport::TempDir home;
    // Both variables are set before the application object exists, so that nothing it reads from
    // them comes from the real user's settings. The paths are joined without a separator, so
    // path() has to end in a slash.
    setenv("ZENT_HOME", home.path().c_str(), 1);
    setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
    const auto oldCwd = fs::current_path();
    fs::current_path(home.path());
    // The sink and the scripted dialogs are declared outside the inner block, so they outlive the
    // frame and the application that may call on them.
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink sinkScope(&sink);
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider filesScope(&files);
    {
        const std::string folder = home.path() + "sample";
        sample::Options options;
        options.seconds = 4.0;
        std::string error;
        ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;

        CVidarraApp app;
        app.m_doLatencyCorrection = false;
        RegisterZqxLoader();
        InstallProjectRoads(app);
        // Must come before Create, so that the frame can build a CVideoPane for this id; the cast
        // to CVideoView below depends on it.
        RegisterMarkupPaneFactory(
            IDP_VIDEO, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CVideoPane>(); });
        CMainFrame frame;
        ASSERT_NE(frame.Create(), -1);
        frame.resize(1280, 800);
        frame.show();
        Pump();

        CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
        ASSERT_NE(doc, nullptr) << (sink.shown.empty() ? "" : sink.shown.back().text);
        // The time is given in ticks, so the frame number is converted first. The checks below
        // then compare the application's current frame with the frame the view really decoded,
        // after events have run.
        app.SetCurrentTime(sample::FrameTicks(30));
        Pump();
        auto* view = dynamic_cast<CVideoView*>(frame.FindPane(IDP_VIDEO)->GetClientWindow());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->HasFrameBuffer());
        EXPECT_EQ(app.GetCurrentFrame(), 30);
        EXPECT_EQ(view->GetLastDecodedFrame(), 30);
        EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "markup_frame_sample_project").isEmpty());
        const QImage frameShot = frame.grab().toImage();
        picturecheck::ExpectMenuTitlesDrawn(frameShot, frame);
        picturecheck::ExpectDockTitleDrawn(frameShot, frame, frame.FindPane(IDP_VIDEO)->GetDockingPane());
        // The video pane holds a camera picture, not a flat fill.
        EXPECT_GT(testsupport::CountColours(frameShot, picturecheck::AreaIn(frameShot, &frame, view)), 200);

        // The tracked position's crosshair sits on the animal's red dot in the picture: just
        // off the cross's arms the dot's red shows.
        const CMarker* position = doc->FindMarkerByName("Position 1");
        ASSERT_NE(position, nullptr);
        // Index 30 matches the frame shown; another sample would put the crosshair away from the
        // dot in this picture.
        const VideoWindowPoint w =
            view->GetLayout().TrackingToWindow(position->m_values1[30], position->m_values2[30]);
        const QImage shown = view->grab().toImage();
        // Diagonal offsets miss the horizontal and vertical arms. With the cross at (100, 80), the
        // pixels read are (104, 84), (96, 84), (104, 76) and (96, 76).
        for (const QPoint& d : {QPoint(4, 4), QPoint(-4, 4), QPoint(4, -4), QPoint(-4, -4)}) {
            const QColor c = shown.pixelColor(QPoint(w.x, w.y) + d);
            // Both bounds are needed: a white pixel would pass the red one and fail the green one.
            EXPECT_GT(c.red(), 180) << d.x() << "," << d.y();
            EXPECT_LT(c.green(), 110) << d.x() << "," << d.y();
            // The frame's screenshot shows the same dot.
            const QRect inFrame =
                picturecheck::AreaIn(frameShot, &frame, view, QRect(QPoint(w.x, w.y) + d, QSize(1, 1)));
            ASSERT_FALSE(inFrame.isEmpty());
            const QColor f = frameShot.pixelColor(inFrame.topLeft());
            EXPECT_GT(f.red(), 180) << d.x() << "," << d.y();
            EXPECT_LT(f.green(), 110) << d.x() << "," << d.y();
        }

        // The File menu carries both Save As forms and the marker import.
        frame.UpdateCommandUI();
        // Read after the command update, so the enabled states checked below are current.
        const QStringList texts = FileMenuTexts(frame);
        for (int id : {IDM_FILE_SAVE, IDM_FILE_SAVE_AS, IDM_FILE_SAVE_AS_PROPOSED, IDM_IMPORT_MARKERS}) {
            EXPECT_TRUE(texts.contains(frame.GetCommand(id)->text())) << id;
            EXPECT_TRUE(frame.GetCommand(id)->isEnabled()) << id;
        }

        // The answer is queued before the trigger because the dialog is answered during that call.
        files.fileAnswers.push_back(folder + "/copy.vkj");
        frame.GetCommand(IDM_FILE_SAVE_AS)->trigger();
        EXPECT_EQ(doc->GetPathName(), folder + "/copy.vkj");
        EXPECT_TRUE(fs::exists(folder + "/copy.vkj"));

        files.fileAnswers.push_back(folder + "/numbered.vkj");
        frame.GetCommand(IDM_FILE_SAVE_AS_PROPOSED)->trigger();
        ASSERT_FALSE(files.calls.empty());
        // The proposal builds on the document's present name, so copy.vkj gives copy-01.vkj. The
        // scripted answer then overrides it with numbered.vkj.
        EXPECT_EQ(files.calls.back().defaultName, "copy-01.vkj");
        EXPECT_EQ(doc->GetPathName(), folder + "/numbered.vkj");

        // The File menu lists the recent projects above Exit, most recent first.
        QMenu* fileMenu = nullptr;
        for (QAction* a : frame.menuBar()->actions())
            if (a->menu() && a->text() == QStringLiteral("&File"))
                fileMenu = a->menu();
        ASSERT_NE(fileMenu, nullptr);
        // The menu is never really opened here, so the signal that refreshes its recent entries is
        // sent by hand.
        emit fileMenu->aboutToShow();
        const QStringList menuTexts = FileMenuTexts(frame);
        // The saves make the order numbered, copy, sample. A missing entry gives -1, which the
        // next check stops on before the neighbours are read.
        const qsizetype first = menuTexts.indexOf(QString::fromStdString("&1 " + folder + "/numbered.vkj"));
        ASSERT_GE(first, 0) << menuTexts.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(menuTexts.value(first + 1), QString::fromStdString("&2 " + folder + "/copy.vkj"));
        EXPECT_EQ(menuTexts.value(first + 2), QString::fromStdString("&3 " + folder + "/sample.vkj"));
        EXPECT_EQ(menuTexts.value(first + 3), frame.GetCommand(ID_APP_EXIT)->text());
        emit fileMenu->aboutToShow();  // rebuilt, not repeated
        EXPECT_EQ(FileMenuTexts(frame).size(), menuTexts.size());

        const int before = doc->GetMarkerCount();
        files.fileAnswers.push_back(folder + "/sample.zqx");
        frame.GetCommand(IDM_IMPORT_MARKERS)->trigger();
        EXPECT_GT(doc->GetMarkerCount(), before);
        // The import leaves the document modified, which is what makes closing ask a question.
        EXPECT_TRUE(doc->IsModified());

        // Closing the window with unsaved work: Cancel keeps it open, No closes it.
        sink.shown.clear();
        sink.answers = {platform::IDCANCEL};
        EXPECT_FALSE(frame.close());
        EXPECT_TRUE(frame.isVisible());
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "The current file has been modified. Save changes?");
        EXPECT_EQ(app.GetDocument(), doc);
        // A fresh answer for the second attempt: No lets the window close without saving.
        sink.answers = {platform::IDNO};
        EXPECT_TRUE(frame.close());
        // Closes the project while the frame still exists; at the end of the block the frame is
        // destroyed before the application, having been declared after it.
        app.CloseOpenProjects();
    }
    // Leaves the temporary folder before home, declared first and so destroyed last, goes away.
    fs::current_path(oldCwd);
}

}  // namespace
