// The video library over real folders: listing, sorting, preview through the AVI reader, copy,
// move, drop and delete between the recording and the archive folder, and the refusals.
#include "capture/ui/VideoLibrary.h"

#include "capture/model/LibraryFiles.h"
#include "capture/ui/ChooseDir.h"
#include "capture/ui/VDXListCtrlEx.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Sets access and modification time to the same whole second, so dates in the list do not depend
// on when the test runs.
void SetTime(const std::string& path, time_t t)
{
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A recording as the filter leaves it: the .AVI with its timestamps and the .DVT beside it.
void WriteRecording(const std::string& folder, const std::string& stem, int frames, time_t t)
{
    avifixture::Options o;
    o.width = 64;
    o.height = 48;
    o.frameCount = frames;
    std::string error;
    ASSERT_TRUE(avifixture::WriteAviFixture(folder + stem + ".AVI", o, {}, nullptr, &error)) << error;
    std::string dvt;
    // One line per frame: a number counted from 1, a time that starts at 1.0 and grows by 1/30,
    // and the middle of the 64 x 48 picture. For i = 1 this gives "2 1.033333 32 24 0".
    for (int i = 0; i < frames; ++i)
        dvt += std::to_string(i + 1) + " " + std::to_string(1.0 + i / 30.0) + " 32 24 0\n";
    ASSERT_TRUE(WriteFileBytes(folder + stem + ".DVT", dvt));
    // Done after both files are written, because writing would set the time anew. Both get the
    // same time, which is what makes the pair a tie when sorting by date.
    SetTime(folder + stem + ".AVI", t);
    SetTime(folder + stem + ".DVT", t);
}

std::vector<std::string> Names(const VDXListCtrlEx* list)
{
    std::vector<std::string> names;
    for (int row = 0; row < list->rowCount(); ++row)
        names.push_back(list->GetItemText(row, 0));
    return names;
}

// Compares the exact name, case included, and gives -1 when it is not listed. Rows change with
// every sort and refill, so tests look them up by name.
int RowOf(const VDXListCtrlEx* list, const std::string& name)
{
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->GetItemText(row, 0) == name)
            return row;
    }
    return -1;
}

// The user's click on a row, with the rows given selected.
void Pick(CVideoLibrary& lib, VDXListCtrlEx* list, std::initializer_list<const char*> names)
{
    // The old selection is dropped first, so that only the names given take part in the next
    // operation.
    list->DeselectAll();
    int last = -1;
    for (const char* n : names) {
        last = RowOf(list, n);
        ASSERT_GE(last, 0) << n;
        list->SelectItem(last);
    }
    // Selecting rows does not stand for a click, so the dialog is told separately. The last name
    // given is the clicked row, and its list becomes the active one.
    lib.OnListClick(list, last);
}

// Both folder paths end in "/", so file names can be appended directly. They are built from dir,
// which must therefore be declared before them.
struct Library : ::testing::Test {
    testsupport::TempDir dir;
    std::string rec = dir.path() + "rec/";
    std::string arch = dir.path() + "arch/";
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scopedSink {&sink};
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scopedDialogs {&dialogs};
    // The base for all file times. The recording folder uses offsets of 0, 600, 1200 and 1800
    // seconds, which gives each recording or single file its own place by date.
    static constexpr time_t kDay = 1767280440;

    Library()
    {
        fs::create_directories(rec);
        fs::create_directories(arch);
        WriteRecording(rec, "RAT001", 12, kDay);
        WriteRecording(rec, "RAT002", 30, kDay + 600);
        WriteRecording(arch, "OLD001", 5, kDay - 86400 * 40);
        // Must never show up in a list: the recording folder holds seven files, but six rows are
        // expected.
        EXPECT_TRUE(WriteFileBytes(rec + "notes.txt", "not listed"));
        // Only 23 bytes, listed by its name although no video can be read from it. The lower-case
        // name also tests the sort order.
        EXPECT_TRUE(WriteFileBytes(rec + "lower.avi", "too short to be a video"));
        SetTime(rec + "lower.avi", kDay + 1200);
        EXPECT_TRUE(WriteFileBytes(rec + "Mixed.Avi", std::string(5000, 'm')));
        SetTime(rec + "Mixed.Avi", kDay + 1800);
    }
    // The preview graph is shared by the whole process and outlives the dialog. The destructor
    // body runs before the members are destroyed, so the graph is released while the temporary
    // folder still exists.
    ~Library() override { ReleasePreviewGraph(); }

    // Folders and placement have to be set before Initialize(), which fills the lists from them.
    void Open(CVideoLibrary& lib, const std::string& r, const std::string& a)
    {
        lib.SetRecordingFolder(r);
        lib.SetArchiveFolder(a);
        lib.SetPreviewPlacement(320, 240, 40, 50);
        lib.Initialize();
    }
};

TEST_F(Library, ListsBothFoldersSortedByNameWithDatesSizesAndFreeSpace)
{
    CVideoLibrary lib;
    Open(lib, rec, arch.substr(0, arch.size() - 1));  // a typed archive folder gets its "/"
    EXPECT_EQ(lib.GetArchiveFolder(), arch);
    // Names sort by byte value, so capitals come before small letters: "M", then "R", and
    // "lower.avi" last.
    EXPECT_EQ(Names(lib.RecordingList()),
              (std::vector<std::string> {"Mixed.Avi", "RAT001.AVI", "RAT001.DVT", "RAT002.AVI", "RAT002.DVT",
                                         "lower.avi"}));
    EXPECT_EQ(Names(lib.ArchiveList()), (std::vector<std::string> {"OLD001.AVI", "OLD001.DVT"}));
    const int row = RowOf(lib.RecordingList(), "Mixed.Avi");
    EXPECT_EQ(lib.RecordingList()->GetItemText(row, 1), FormatLibraryDate(kDay + 1800));
    // Sizes are rounded up to whole KB: 5000 bytes are 4.88 KB and show as 5.
    EXPECT_EQ(lib.RecordingList()->GetItemText(row, 2), "5 KB");
    EXPECT_EQ(lib.Label(1007)->text().toStdString(), rec);
    // The amount depends on the disk, so only the ending of the text can be checked.
    EXPECT_TRUE(lib.Label(1008)->text().endsWith(QStringLiteral(" KB free")));
    EXPECT_TRUE(lib.Label(1011)->text().endsWith(QStringLiteral(" KB free")));
    EXPECT_TRUE(lib.ConfirmBox()->isChecked());
    EXPECT_FALSE(lib.Button(1014)->isEnabled());  // nothing clicked yet
    EXPECT_TRUE(lib.Button(1018)->isEnabled());

    // By date: oldest first, then newest first; the pair of one recording keeps its order.
    lib.RecordingList()->OnColumnClick(1);
    EXPECT_EQ(Names(lib.RecordingList()),
              (std::vector<std::string> {"RAT001.AVI", "RAT001.DVT", "RAT002.AVI", "RAT002.DVT", "lower.avi",
                                         "Mixed.Avi"}));
    // Newest first, yet each .AVI still stands before its .DVT. Their times are equal, and equal
    // keys keep their order in a descending sort too.
    lib.RecordingList()->OnColumnClick(1);
    EXPECT_EQ(Names(lib.RecordingList()),
              (std::vector<std::string> {"Mixed.Avi", "lower.avi", "RAT002.AVI", "RAT002.DVT", "RAT001.AVI",
                                         "RAT001.DVT"}));
    lib.RecordingList()->OnColumnClick(2);
    const std::vector<std::string> bySize = Names(lib.RecordingList());
    // lower.avi and both .DVT files come to 1 KB each, so this is a tie. lower.avi leads because
    // it stood above the .DVT files in the order by date just before.
    EXPECT_EQ(bySize.front(), "lower.avi");
    int64_t last = -1;
    for (const std::string& name : bySize) {
        // The same rounding up as in the list: 23 bytes give (23 + 1023) / 1024 = 1. Equal
        // neighbours are allowed, so the comparison is "less or equal".
        const int64_t kb = (static_cast<int64_t>(fs::file_size(rec + name)) + 1023) / 1024;
        EXPECT_LE(last, kb) << name;
        last = kb;
    }

    testsupport::SaveScreenshot(&lib, QStringLiteral("capture_video_library"));
}

TEST_F(Library, EnlargingTheDialogGivesTheRoomToTheNames)
{
    CVideoLibrary lib;
    Open(lib, rec, arch);
    lib.resize(820, 520);
    lib.show();
    // Qt delivers layout and resize events through the event queue. Without this the widths read
    // below could be those from before the resize.
    QApplication::processEvents();
    for (VDXListCtrlEx* list : {lib.RecordingList(), lib.ArchiveList()}) {
        const int name = list->columnWidth(0), date = list->columnWidth(1), size = list->columnWidth(2);
        lib.resize(1420, 700);
        QApplication::processEvents();
        // The viewport's new width less the old width of all three columns: the room that the name
        // column has to take up for the columns to fill the list exactly.
        const int gained = list->viewport()->width() - (name + date + size);
        // The window grows by 600 pixels. Without this check a list that did not grow at all could
        // pass the comparison that follows.
        EXPECT_GT(gained, 200);
        EXPECT_EQ(list->columnWidth(0), name + gained);
        EXPECT_EQ(list->columnWidth(1), date);
        EXPECT_EQ(list->columnWidth(2), size);
        testsupport::SaveScreenshot(&lib, QStringLiteral("capture_video_library_enlarged"));
        // Back to the small size, so that the second list is also measured from its starting
        // widths.
        lib.resize(820, 520);
        QApplication::processEvents();
    }
}

TEST_F(Library, AMissingRecordingFolderShowsNotAvailableWhileTheArchiveWorks)
{
    CVideoLibrary lib;
    // "gone/" is never created. The dialog must still open and treat each side on its own.
    Open(lib, dir.path() + "gone/", arch);
    EXPECT_EQ(lib.Label(1007)->text(), QStringLiteral("N/A"));
    EXPECT_EQ(lib.Label(1008)->text(), QStringLiteral("Free Space: N/A"));
    EXPECT_FALSE(lib.RecordingList()->isEnabled());
    EXPECT_EQ(lib.RecordingList()->rowCount(), 0);
    EXPECT_TRUE(lib.ArchiveList()->isEnabled());
    EXPECT_EQ(lib.ArchiveList()->rowCount(), 2);
    // Towards the missing folder nothing can be copied or moved.
    Pick(lib, lib.ArchiveList(), {"OLD001.AVI"});
    // Both buttons stay off even with an archive row selected, because there is no folder for the
    // file to go to.
    EXPECT_FALSE(lib.Button(1018)->isEnabled());
    EXPECT_FALSE(lib.Button(1017)->isEnabled());
}

TEST_F(Library, PreviewFollowsTheAviRowsAndShowsFramesThroughTheReader)
{
    CVideoLibrary lib;
    Open(lib, rec, arch);
    const struct {
        const char* name;
        bool preview;
    } rows[] = {{"Mixed.Avi", false}, {"RAT001.AVI", true}, {"RAT001.DVT", false}, {"lower.avi", true}};
    // The content does not decide: lower.avi enables the button although it is no video, and
    // whether a file can be opened only shows once the preview tries it.
    for (const auto& r : rows) {
        Pick(lib, lib.RecordingList(), {r.name});
        EXPECT_EQ(lib.Button(1014)->isEnabled(), r.preview) << r.name;
    }

    Pick(lib, lib.RecordingList(), {"RAT002.AVI"});
    lib.ShowPreview();
    ASSERT_NE(lib.PreviewWindow(), nullptr);
    EXPECT_TRUE(lib.PreviewWindow()->isVisible());
    ASSERT_NE(ThePreviewGraph().reader, nullptr);
    EXPECT_EQ(ThePreviewGraph().frameCount, 30);
    const QImage first = lib.PreviewWindow()->VideoArea()->Frame();
    // The frame keeps the size of the video, 64 x 48, and not the 320 x 240 given for the preview
    // window.
    ASSERT_EQ(first.size(), QSize(64, 48));
    // The frame as the reader decodes it, top row first.
    AviReader reader;
    AviFileInfo info;
    // A second reader opens the same file on its own, so the expected colour does not come from
    // the preview being tested.
    ASSERT_EQ(reader.OpenAviFile(rec + "RAT002.AVI", info), AVI_OPEN_OK);
    // The size covers the header as well as the pixels, which is why the header is skipped when
    // the row address is worked out.
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    // Frames count from 0 here, so 29 is the last of 30.
    ASSERT_EQ(reader.DecodeAviFrame(29, dib.data()), AVI_DECODE_OK);
    const int stride = (3 * 64 + 3) & ~3;
    // Rows are stored from the bottom up, so the top row is the last one, number 47. With a stride
    // of 192 bytes it starts 9024 bytes after the header.
    const uint8_t* topRow = dib.data() + kAviDibHeaderSize + stride * 47;
    lib.PreviewWindow()->SeekBar()->setValue(100);  // frame min(30, 29)
    const QImage lastFrame = lib.PreviewWindow()->VideoArea()->Frame();
    EXPECT_NE(lastFrame, first);
    // The stored bytes are blue, green, red and QColor takes red first, hence the order 2, 1, 0.
    EXPECT_EQ(QColor(lastFrame.pixel(0, 0)), QColor(topRow[2], topRow[1], topRow[0]));
    testsupport::SaveScreenshot(lib.PreviewWindow(), QStringLiteral("capture_video_library_preview"));

    // A .dvt row clicked while the preview shows: placeholder, file closed.
    Pick(lib, lib.RecordingList(), {"RAT002.DVT"});
    // The click alone does this: while the preview window is open, it follows the selected row
    // without another ShowPreview().
    EXPECT_EQ(ThePreviewGraph().reader, nullptr);
    EXPECT_TRUE(lib.PreviewWindow()->VideoArea()->Frame().isNull());
    // A file that is no video leaves the placeholder.
    Pick(lib, lib.RecordingList(), {"lower.avi"});
    EXPECT_EQ(ThePreviewGraph().reader, nullptr);
    EXPECT_TRUE(lib.PreviewWindow()->VideoArea()->Frame().isNull());

    // Moved, then Done: the placement comes back at the new place with the size it was given.
    lib.PreviewWindow()->move(111, 122);
    lib.OnDone();
    int w = 0, h = 0, x = 0, y = 0;
    // The values come back as width, height, x, y, in the order in which SetPreviewPlacement()
    // took them. OnDone() has to read the position before the window goes, since there is no
    // preview window afterwards.
    lib.GetPreviewPlacement(w, h, x, y);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(x, 111);
    EXPECT_EQ(y, 122);
    EXPECT_EQ(lib.PreviewWindow(), nullptr);
}

TEST_F(Library, CopyAndMoveAPairToTheArchiveThenDeleteAfterConfirmation)
{
    CVideoLibrary lib;
    Open(lib, rec, arch);
    Pick(lib, lib.RecordingList(), {"RAT001.AVI"});
    // Leaves the preview open with a file, the state in which copying has to work.
    lib.ShowPreview();
    ASSERT_NE(ThePreviewGraph().reader, nullptr);

    Pick(lib, lib.RecordingList(), {"RAT001.AVI", "RAT001.DVT"});
    lib.OnCopy();
    EXPECT_EQ(ThePreviewGraph().reader, nullptr);  // closed before touching files
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(ReadFileBytes(arch + "RAT001.AVI"), ReadFileBytes(rec + "RAT001.AVI"));
    EXPECT_EQ(Names(lib.ArchiveList()),
              (std::vector<std::string> {"OLD001.AVI", "OLD001.DVT", "RAT001.AVI", "RAT001.DVT"}));
    EXPECT_EQ(lib.RecordingList()->rowCount(), 6);

    Pick(lib, lib.RecordingList(), {"RAT002.AVI", "RAT002.DVT"});
    // No name exists in the archive yet, so nothing is asked. The recording list drops from 6 rows
    // to 4 and the archive list grows from 4 to 6.
    lib.OnMove();
    EXPECT_FALSE(fs::exists(rec + "RAT002.AVI"));
    EXPECT_TRUE(fs::exists(arch + "RAT002.DVT"));
    EXPECT_EQ(lib.RecordingList()->rowCount(), 4);
    EXPECT_EQ(lib.ArchiveList()->rowCount(), 6);

    // Moving the copied pair back: each existing file is asked about; "no" keeps both sides.
    Pick(lib, lib.ArchiveList(), {"RAT001.AVI", "RAT001.DVT"});
    // One answer for each file of the pair. The message list was still empty, so the count of 2
    // below belongs to this move alone.
    sink.answers = {platform::IDNO, platform::IDNO};
    lib.OnMove();
    EXPECT_EQ(sink.shown.size(), 2u);
    EXPECT_TRUE(fs::exists(arch + "RAT001.AVI"));
    EXPECT_TRUE(fs::exists(rec + "RAT001.AVI"));

    // Delete in the archive: asked, "no" keeps, "yes" removes for good.
    sink.shown.clear();
    Pick(lib, lib.ArchiveList(), {"OLD001.AVI"});
    sink.answers = {platform::IDNO};
    lib.OnDelete();
    EXPECT_TRUE(fs::exists(arch + "OLD001.AVI"));
    Pick(lib, lib.ArchiveList(), {"OLD001.AVI"});  // the refilled list has no selection
    sink.answers = {platform::IDYES};
    lib.OnDelete();
    EXPECT_FALSE(fs::exists(arch + "OLD001.AVI"));
    EXPECT_EQ(RowOf(lib.ArchiveList(), "OLD001.AVI"), -1);
    EXPECT_EQ(sink.shown.size(), 2u);

    // Without confirmation: no question.
    lib.ConfirmBox()->setChecked(false);
    Pick(lib, lib.ArchiveList(), {"OLD001.DVT"});
    lib.OnDelete();
    EXPECT_FALSE(fs::exists(arch + "OLD001.DVT"));
    EXPECT_EQ(sink.shown.size(), 2u);
}

TEST_F(Library, DropMovesOntoTheOtherListOnly)
{
    CVideoLibrary lib;
    Open(lib, rec, arch);
    Pick(lib, lib.ArchiveList(), {"OLD001.AVI", "OLD001.DVT"});
    // The argument is the list the rows come from; the other list is the target. Dropping moves
    // the files, so the archive ends up empty and the recording list grows from 6 rows to 8.
    EXPECT_TRUE(lib.DropRows(lib.ArchiveList()));
    EXPECT_TRUE(fs::exists(rec + "OLD001.AVI"));
    EXPECT_FALSE(fs::exists(arch + "OLD001.DVT"));
    EXPECT_EQ(lib.ArchiveList()->rowCount(), 0);
    EXPECT_EQ(lib.RecordingList()->rowCount(), 8);
}

TEST_F(Library, NoOperationReachesOutsideTheTwoFolders)
{
    // Empty archive folder: before, copies went to bare names in the current folder.
    const fs::path cwd = fs::current_path();
    // With this as the current folder, a file written under a bare name would land in the
    // temporary folder, where the check below looks for it.
    fs::current_path(dir.path());
    CVideoLibrary lib;
    Open(lib, rec, "");
    EXPECT_EQ(lib.Label(1010)->text(), QStringLiteral("N/A"));
    Pick(lib, lib.RecordingList(), {"RAT001.AVI", "RAT001.DVT"});
    EXPECT_FALSE(lib.Button(1018)->isEnabled());
    EXPECT_FALSE(lib.Button(1017)->isEnabled());
    // Called directly, as a disabled button only stops clicks. The operations must themselves do
    // nothing when there is no target folder.
    lib.OnCopy();
    lib.OnMove();
    EXPECT_FALSE(lib.DropRows(lib.RecordingList()));
    EXPECT_FALSE(fs::exists(dir.path() + "RAT001.AVI"));
    EXPECT_TRUE(fs::exists(rec + "RAT001.AVI"));

    // Folders changed to a recording folder alone: the old archive rows go with their folder.
    CVideoLibrary lib2;
    Open(lib2, rec, arch);
    // Makes the archive list the active one, so that the later OnDelete() is aimed at it.
    Pick(lib2, lib2.ArchiveList(), {"OLD001.AVI"});
    // OnChangeFolders() blocks in a modal dialog with its own event loop. The timer is therefore
    // set up first and fires inside that loop, where it clears the archive and presses OK in place
    // of a user.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CChooseDir*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->ArchiveEdit()->clear();
        dlg->OnOK();
    });
    lib2.OnChangeFolders();
    EXPECT_EQ(lib2.GetArchiveFolder(), "");
    EXPECT_EQ(lib2.ArchiveList()->rowCount(), 0);
    lib2.OnDelete();  // the archive list was active: nothing is left to delete
    // The archive file is still on disk: emptying the list drops the rows and leaves the folder's
    // files alone.
    EXPECT_TRUE(fs::exists(arch + "OLD001.AVI"));
    // Neither dialog showed a message or asked anything; the operations without a target were
    // refused silently.
    EXPECT_TRUE(sink.shown.empty());
    // The current folder belongs to the whole process, so it is put back for the tests that follow
    // and before the temporary folder goes away.
    fs::current_path(cwd);
}

}  // namespace
