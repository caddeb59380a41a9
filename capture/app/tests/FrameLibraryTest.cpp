// The frame's video library, folder and equipment commands: their enabled states, the folder
// texts they keep, Config.txt and the log, and the library over a recording of the filter.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/ChooseDir.h"
#include "capture/ui/EquipmentDlg.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/ShowBgrImageDialog.h"
#include "capture/ui/VDXListCtrlEx.h"
#include "capture/ui/VideoLibrary.h"
#include "framework/base/ZentLog.h"
#include "platform/qt/QtMessageSink.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Recordings wait for the camera's frames and the files' first seconds: more time than the default.
template <typename Pred> bool WaitFor(Pred pred) { return capturetest::WaitFor(pred, 10000); }

// Acts on the next modal dialog of type T once it runs.
template <typename T> void WhenModal(std::function<void(T*)> act)
{
    // The timer fires in the event loop that the dialog starts, so WhenModal has to be called
    // before the command that opens it. That command blocks until the dialog closes, which keeps
    // locals captured by reference alive. The action must close the dialog itself, or the command
    // never returns.
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(dlg);
    });
}

// Code and text must match in the same entry, so a right code with a wrong folder or equipment
// name is not accepted.
bool LoggedCode(const char* code, const std::string& text)
{
    const ZentLog& log = ZentLog::Instance();
    for (int i = 0; i <= log.GetCounter(); ++i) {
        if (log.GetCode(i) == code && log.GetMessageText(i) == text)
            return true;
    }
    return false;
}

// Starts the frame on two existing folders and a full Config.txt. rec and arch are built from
// home, a member of the base class, which is already constructed when these initialisers run.
struct FrameLibrary : capturetest::CaptureFrameFixture {
    std::string rec = home.path() + "Video";
    std::string arch = home.path() + "Archive";
    std::unique_ptr<CMainFrame> frame;

    // Folders and Config.txt have to exist before StartFrame, which reads them. The check is an
    // EXPECT because ASSERT returns from its function, which a constructor does not allow.
    FrameLibrary()
    {
        fs::create_directories(rec);
        fs::create_directories(arch);
        // Folders written by hand, without their separators.
        EXPECT_TRUE(testsupport::WriteFileBytes(
            home.file("Config.txt"),
            "Version=2\nEquipment=Zentor HNQ\nRecording Dir=" + rec + "\nArchive Dir=" + arch +
                "\nUpdate Dir=" + home.path() +
                "upd\nPreview W=320\nPreview H=240\nPreview X=30\nPreview Y=40\n"
                "Video Size=Full\nSettings File=\nLayout Type=Normal\nNormal Main X=10\nNormal Main Y=10\n"
                "Normal Main W=900\nNormal Main H=700\nExpanded Wnd Icon Size=Large\n"));
        frame = StartFrame();
    }
    ~FrameLibrary() override
    {
        // A test may end while the filter still records, as CommandsAreOfferedWhileIdleOnly does.
        // Stopping takes time, so the end is awaited before the frame is closed and destroyed.
        if (frame && frame->GetFilter() && frame->GetFilter()->IsRecording()) {
            frame->GetFilter()->StopRecording();
            WaitFor([&] { return !frame->GetFilter()->IsRecording(); });
        }
        frame->close();
        frame.reset();
    }
    bool Enabled(int id)
    {
        // The enabled states are brought up to date first; without this the action would still
        // show the state of an earlier update.
        frame->UpdateCommandUI();
        return frame->GetCommandTable().Action(id)->isEnabled();
    }
};

TEST_F(FrameLibrary, FoldersReadFromConfigBecomePrefixes)
{
    EXPECT_EQ(frame->GetConfig().recordingFolder, rec + "/");
    EXPECT_EQ(frame->GetConfig().archiveFolder, arch + "/");
    // The update folder was never created on disk, yet it gets its separator like the others.
    EXPECT_EQ(frame->GetConfig().updateFolder, home.path() + "upd/");
    EXPECT_EQ(frame->GetFilter()->GetRecordingFolder(), rec + "/");
    // The start itself writes the completed folder back, so Config.txt changes without any command
    // being run.
    const std::string config = testsupport::ReadFileBytes(home.file("Config.txt"));
    EXPECT_NE(config.find("Recording Dir=" + rec + "/\n"), std::string::npos) << config;
}

TEST_F(FrameLibrary, CommandsAreOfferedWhileIdleOnly)
{
    for (int id : {ID_FILE_VIDEO_LIBRARY, ID_FILE_DATA_FOLDERS, ID_FILE_EQUIPMENT})
        EXPECT_TRUE(Enabled(id)) << id;
    frame->GetFilter()->StartRecording();
    // Recording begins some time after the request, and the commands are judged by the actual
    // state, so checking at once could still see them enabled.
    ASSERT_TRUE(WaitFor([&] { return frame->GetFilter()->IsRecording(); }));
    for (int id : {ID_FILE_VIDEO_LIBRARY, ID_FILE_DATA_FOLDERS, ID_FILE_EQUIPMENT})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(FrameLibrary, ChangedFoldersAreLoggedWrittenAndHandedToTheFilter)
{
    const std::string other = home.path() + "Other";
    fs::create_directories(other);
    // Only registered here; it runs inside the Execute below. The new folder is entered without
    // its closing slash, and the archive is emptied to see how a cleared folder is treated.
    WhenModal<CChooseDir>([&](CChooseDir* dlg) {
        EXPECT_EQ(dlg->RecordingEdit()->text().toStdString(), rec + "/");
        dlg->RecordingEdit()->setText(QString::fromStdString(other));
        dlg->ArchiveEdit()->clear();
        dlg->OnOK();
    });
    frame->GetCommandTable().Execute(ID_FILE_DATA_FOLDERS);
    EXPECT_EQ(frame->GetConfig().recordingFolder, other + "/");
    // An empty folder stays empty. A slash added here would turn "no archive" into the root
    // folder.
    EXPECT_EQ(frame->GetConfig().archiveFolder, "");
    EXPECT_EQ(frame->GetFilter()->GetRecordingFolder(), other + "/");
    EXPECT_TRUE(LoggedCode("C118", "Recording folder set to \"" + other + "/\""));
    // Clearing a folder leaves no entry that names an empty path, although the change itself is
    // stored.
    EXPECT_FALSE(LoggedCode("C119", "Archive folder set to \"\""));
    const std::string config = testsupport::ReadFileBytes(home.file("Config.txt"));
    // The two lines follow each other in the file, so one search covers the new recording folder
    // and the emptied archive.
    EXPECT_NE(config.find("Recording Dir=" + other + "/\nArchive Dir=\n"), std::string::npos) << config;

    WhenModal<CEquipmentDlg>([](CEquipmentDlg* dlg) {
        // The position in the list is not the equipment mode: entry 4 stands for the name checked
        // below, and the filter then reports mode 3.
        dlg->List()->setCurrentIndex(4);
        dlg->accept();
    });
    frame->GetCommandTable().Execute(ID_FILE_EQUIPMENT);
    EXPECT_EQ(frame->GetConfig().equipment, "Zentor Archivon 2.2 or earlier");
    EXPECT_EQ(frame->GetFilter()->GetEquipmentMode(), 3);
    EXPECT_TRUE(
        LoggedCode("C106", "External equipment now configured as \"Zentor Archivon 2.2 or earlier\""));
}

TEST_F(FrameLibrary, TheLibraryListsWhatTheFilterRecordedAndHandsBackItsPlacement)
{
    platform::TrackerFilter* filter = frame->GetFilter();
    filter->SetOutputDvt(true);  // both files
    filter->StartRecording();
    // Half a second of recording gives the files enough content for the preview to show a picture
    // later.
    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() > 0.5; }));
    // The titles are taken while the recording runs, as they name the current files, and are
    // compared with the library's first column after the stop.
    const std::string avi = filter->GetCurrentAviTitle();
    const std::string dvt = filter->GetCurrentDvtTitle();
    filter->StopRecording();
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    ASSERT_FALSE(avi.empty());

    std::vector<std::string> listed;
    WhenModal<CVideoLibrary>([&](CVideoLibrary* lib) {
        for (int row = 0; row < lib->RecordingList()->rowCount(); ++row)
            listed.push_back(lib->RecordingList()->GetItemText(row, 0));
        // Selecting in code is followed by the click handler, called by hand, because ShowPreview
        // needs to know the row.
        lib->RecordingList()->SelectItem(0);
        lib->OnListClick(lib->RecordingList(), 0);
        lib->ShowPreview();
        EXPECT_FALSE(lib->PreviewWindow()->VideoArea()->Frame().isNull());
        // Config.txt started with 30 and 40, so 60 and 70 can only come from the place where the
        // window stood when the library closed. The size was not touched and stays 320 wide.
        lib->PreviewWindow()->move(60, 70);
        lib->OnDone();
    });
    frame->GetCommandTable().Execute(ID_FILE_VIDEO_LIBRARY);
    EXPECT_TRUE(sink.shown.empty());
    // Exactly two: the recording made one AVI and one DVT file, and the folder was empty before.
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_NE(std::find(listed.begin(), listed.end(), avi), listed.end()) << avi;
    EXPECT_NE(std::find(listed.begin(), listed.end(), dvt), listed.end()) << dvt;
    EXPECT_TRUE(LoggedCode("C126", "Show video library"));
    EXPECT_EQ(frame->GetConfig().previewX, 60);
    EXPECT_EQ(frame->GetConfig().previewY, 70);
    EXPECT_EQ(frame->GetConfig().previewWidth, 320);
    const std::string config = testsupport::ReadFileBytes(home.file("Config.txt"));
    EXPECT_NE(config.find("Preview X=60\nPreview Y=70\n"), std::string::npos) << config;
}

TEST_F(FrameLibrary, MissingFoldersAreReportedAndTheLibraryStillOpens)
{
    // The folders vanish after the start, so it is the opening of the library that finds them
    // missing. The boxes come for the recording folder first and for the archive second.
    fs::remove_all(rec);
    fs::remove_all(arch);
    bool opened = false;
    WhenModal<CVideoLibrary>([&](CVideoLibrary* lib) {
        opened = true;
        lib->reject();
    });
    frame->GetCommandTable().Execute(ID_FILE_VIDEO_LIBRARY);
    EXPECT_TRUE(opened);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].text, FindCaptureMessageCode("C900")->boxText);
    EXPECT_EQ(sink.shown[1].text, FindCaptureMessageCode("C903")->boxText);
    EXPECT_EQ(sink.shown[0].title, "Vidarra Capture");
}

// A user who reads each of the program's own question boxes for a second before answering
// Yes; meanwhile no progress window may come up over the box (a window-modal progress over a
// question blocks both, and the program must be killed).
class SlowUser : public QObject {
public:
    // The timer also fires inside the event loops of modal dialogs on this thread, which lets the
    // object answer a box while the library's command is still blocked in it.
    SlowUser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Look(); });
        m_timer.start(50);
    }
    std::vector<std::string> questions;
    bool progressOverQuestion = false;

private:
    // Made is enough, shown or not: Qt shows a progress dialog only once its value is set or its
    // minimum duration has passed, and a dialog made before the questions would come up over one.
    static bool ProgressMade()
    {
        // The list of top-level widgets contains hidden ones too, so a progress dialog counts from
        // its creation on.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w))
                return true;
        return false;
    }
    void Look()
    {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        if (!box) {
            m_seen = nullptr;
            return;
        }
        if (box != m_seen) {
            // A box not seen before starts its own second. m_seen is a QPointer and becomes null
            // when a box is deleted, so a new box at the same address is not taken for the old
            // one.
            m_seen = box;
            m_since.start();
        }
        // Once set, the flag stays set. With a look about every 50 ms, a progress dialog has some
        // twenty chances to be noticed during the second a box stays open.
        progressOverQuestion = progressOverQuestion || ProgressMade();
        if (m_since.elapsed() < 1000)
            return;
        questions.push_back(box->text().toStdString());
        // The text was stored first because the click closes the box. Forgetting the box before
        // clicking makes the next question wait its full second as well.
        m_seen = nullptr;
        box->button(QMessageBox::Yes)->click();
    }
    QTimer m_timer;
    QPointer<QMessageBox> m_seen;
    QElapsedTimer m_since;
};

TEST_F(FrameLibrary, EveryQuestionIsAnsweredBeforeAProgressWindowComes)
{
    struct Case {
        const char* what;
        int button;  // Delete 1016, Move 1017, Copy 1018; 0 the rows dropped onto the archive
        const char* question;
    };
    // Replaces the fixture's recording sink with real message boxes for the rest of this test,
    // since SlowUser can only find and click actual widgets.
    platform::QtMessageSink boxes;
    platform::ScopedMessageSink realBoxes(&boxes);
    for (const Case c : {Case {"delete", 1016, "Do you want to delete these 2 files permanently?"},
                         Case {"copy onto a file", 1018, "The destination already holds \"001.AVI\""},
                         Case {"move onto a file", 1017, "The destination already holds \"001.AVI\""},
                         Case {"drop onto a file", 0, "The destination already holds \"001.AVI\""}}) {
        SCOPED_TRACE(c.what);
        // The files are made anew for each case, because delete, move and drop take them away. The
        // recording has 200000 bytes and the archived one five, so the size alone tells later
        // which of them survived.
        ASSERT_TRUE(testsupport::WriteFileBytes(rec + "/001.AVI", std::string(200000, 'n')));
        ASSERT_TRUE(testsupport::WriteFileBytes(rec + "/001.DVT", "1 0.0333 10 20 0\n"));
        ASSERT_TRUE(testsupport::WriteFileBytes(arch + "/001.AVI", "older"));
        SlowUser user;
        bool ran = false;
        WhenModal<CVideoLibrary>([&](CVideoLibrary* lib) {
            VDXListCtrlEx* list = lib->RecordingList();
            lib->OnListClick(list, 0);
            // Both files are selected, but only 001.AVI has a namesake in the archive, so the
            // destination question names that file.
            list->SelectAll();
            if (c.button)
                lib->Button(c.button)->click();
            else
                EXPECT_TRUE(lib->DropRows(list));
            ran = true;
            // Copying leaves both rows in the recording list. After a delete or a move they are
            // gone, and a drop onto the archive acts as a move.
            EXPECT_EQ(list->rowCount(), c.button == 1018 ? 2 : 0);
            lib->OnDone();
        });
        frame->GetCommandTable().Execute(ID_FILE_VIDEO_LIBRARY);
        EXPECT_TRUE(ran);
        ASSERT_FALSE(user.questions.empty());
        // Only the start of the first question is compared; the text may go on after it.
        EXPECT_EQ(user.questions[0].rfind(c.question, 0), 0u) << user.questions[0];
        EXPECT_FALSE(user.progressOverQuestion);
        if (c.button == 1016) {
            EXPECT_FALSE(fs::exists(rec + "/001.AVI"));
        } else {
            EXPECT_EQ(fs::file_size(arch + "/001.AVI"), 200000u);
            EXPECT_TRUE(fs::exists(arch + "/001.DVT"));
        }
        // The archive is emptied after each case. A 001.DVT left there by a copy would bring a
        // second question in the next case.
        fs::remove_all(arch);
        fs::create_directories(arch);
    }
}

}  // namespace

// The video library of a first start, before any preview placement was kept.
struct FirstLibrary : capturetest::CaptureFrameFixture { };

TEST_F(FirstLibrary, ThePreviewOpensBesideTheLibrary)
{
    auto frame = StartFrame(QSize(900, 600));
    const std::string data = frame->GetConfig().recordingFolder;
    ASSERT_FALSE(data.empty());
    // The content cannot be played, but the file is listed by its name and the preview window
    // still opens, which is enough to test its position.
    ASSERT_TRUE(testsupport::WriteFileBytes(data + "001.AVI", "not a video"));
    QRect expected, preview, client;
    WhenModal<CVideoLibrary>([&](CVideoLibrary* lib) {
        // The library goes to a fixed corner and pending events are handled, so that its frame
        // geometry is settled before the expected place is worked out from it.
        lib->move(0, 0);
        QApplication::processEvents();
        lib->RecordingList()->SelectItem(0);
        lib->OnListClick(lib->RecordingList(), 0);
        expected = PreviewBesideLibrary(lib->frameGeometry(), lib->screen()->availableGeometry());
        lib->ShowPreview();
        QApplication::processEvents();
        preview = lib->PreviewWindow()->frameGeometry();
        client = lib->PreviewWindow()->geometry();
        lib->OnDone();
    });
    frame->GetCommandTable().Execute(ID_FILE_VIDEO_LIBRARY);
    // Not a 160 x 120 window in the screen's corner: a 4:3 picture placed by the library.
    EXPECT_GE(expected.width(), 320);
    // The position is compared with the window's outer frame and the size with its inner area: the
    // expected rectangle gives the corner of the window but the size of the picture.
    EXPECT_EQ(preview.topLeft(), expected.topLeft());
    EXPECT_EQ(client.size(), expected.size());
    // The placement is kept for the next opening.
    const CaptureConfig& c = frame->GetConfig();
    EXPECT_EQ(QRect(c.previewX, c.previewY, c.previewWidth, c.previewHeight), expected);
    frame->close();
}

TEST(PreviewPlacement, BesideTheLibraryWhereThereIsRoom)
{
    // The picture starts level with the library's top unless it would leave the screen: with a
    // library at 900 and a height of 300, the bottom would be at 1200 of 1000, so it moves up to
    // 700.
    const QRect screen(0, 0, 1600, 1000);
    // The library ends at 100 + 820 = 920, which leaves 680 on the right, enough for the full 640
    // x 480.
    EXPECT_EQ(PreviewBesideLibrary(QRect(100, 50, 820, 520), screen), QRect(920, 50, 640, 480));
    // On the right only 80 are left. The 700 on the left are enough, and the preview ends where
    // the library begins: 700 - 640 = 60.
    EXPECT_EQ(PreviewBesideLibrary(QRect(700, 50, 820, 520), screen), QRect(60, 50, 640, 480));
    // Little room on either side: as much as there is, from 320 wide; less than that overlaps.
    EXPECT_EQ(PreviewBesideLibrary(QRect(0, 900, 1200, 520), screen), QRect(1200, 700, 400, 300));
    // With 100 free on either side the width does not go below 320, so the preview stands at the
    // right screen edge, 1600 - 320 = 1280, and covers part of the library.
    EXPECT_EQ(PreviewBesideLibrary(QRect(100, 0, 1400, 520), screen), QRect(1280, 0, 320, 240));
}

TEST_F(FrameLibrary, TheSettingsPaneShowsTheCapturedBackgroundOrSaysNoneIsReady)
{
    // The command creates the settings pane, and only then does CPropWnd::Instance() have a window
    // to return.
    frame->GetCommandTable().Execute(ID_VIEW_PROPERTIES);
    CPropWnd* wnd = CPropWnd::Instance();
    ASSERT_NE(wnd, nullptr);
    platform::TrackerFilter* f = frame->GetFilter();

    bool shown = false;
    WhenModal<CShowBgrImageDialog>([&](CShowBgrImageDialog* dlg) {
        shown = true;
        // Without a captured background the dialog opens all the same and holds a null picture.
        EXPECT_TRUE(dlg->Picture().isNull());
        dlg->reject();
    });
    wnd->ShowBackgroundImage();
    EXPECT_TRUE(shown);

    f->CaptureBackground();
    ASSERT_TRUE(WaitFor([f] { return f->IsBackgroundValid(); }));
    const int width = f->GetBackgroundImageWidth(), height = f->GetBackgroundImageHeight();
    // Reset so that the last check proves the dialog opened a second time and not just before the
    // capture.
    shown = false;
    WhenModal<CShowBgrImageDialog>([&](CShowBgrImageDialog* dlg) {
        shown = true;
        const QImage picture = dlg->Picture();
        // The picture must have the size the filter reports for its background, so it is handed
        // over unscaled.
        EXPECT_EQ(picture.size(), QSize(width, height));
        dlg->reject();
    });
    wnd->ShowBackgroundImage();
    EXPECT_TRUE(shown);
}
