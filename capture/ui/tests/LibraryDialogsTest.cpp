// The folder, equipment, update and background image dialogs: their refusals, the texts they
// hand back and what they show.
#include "capture/ui/ChooseDir.h"
#include "capture/ui/EquipmentDlg.h"
#include "capture/ui/ShowBgrImageDialog.h"
#include "capture/ui/UpdateDlg.h"

#include "capture/model/CaptureConfig.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Members are built in the order written: dir must come first because video and archive are
// derived from it, and each scoped object is declared after the recorder it points to, so it is
// destroyed before that recorder.
struct Dialogs : ::testing::Test {
    testsupport::TempDir dir;
    std::string video = dir.path() + "Video";
    std::string archive = dir.path() + "Archive";
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scopedSink {&sink};
    platform::ScriptedDialogProvider provider;
    platform::ScopedDialogProvider scopedDialogs {&provider};

    // Creates only these two folders, and neither path ends in a separator. The refusals rely on
    // names such as "missing", "nope" and "gone" having no folder behind them.
    Dialogs()
    {
        fs::create_directories(video);
        fs::create_directories(archive);
    }
    // An empty string stands for "nothing was shown", so a refusal that fails to appear is
    // reported as a text mismatch instead of calling back() on an empty list.
    std::string LastMessage() const { return sink.shown.empty() ? std::string() : sink.shown.back().text; }
};

TEST_F(Dialogs, ChooseFoldersRefusesAndStaysOpen)
{
    // The first two rows leave the archive empty, so their message can only come from the
    // recording folder. The last row has a valid recording folder, which lets the check reach the
    // archive.
    const struct {
        std::string recording, archive;
        const char* message;
    } cases[] = {
        {"   ", "", "Recording folder can not be blank. Please enter correct name"},
        {dir.path() + "missing", "", "Recording folder doesn't exists! Please choose another one."},
        {video, video, "Recording folder can not be the same as the archive one! Please choose another one."},
        // The same folder written differently is the same folder.
        {video, video + "/",
         "Recording folder can not be the same as the archive one! Please choose another one."},
        {video + "/", dir.path() + "Archive/../Video",
         "Recording folder can not be the same as the archive one! Please choose another one."},
        {video, dir.path() + "nope", "Archive folder doesn't exists! Please choose another one."},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each row keeps the result of one case from reaching the next.
        CChooseDir dlg;
        dlg.Initialize();
        dlg.RecordingEdit()->setText(QString::fromStdString(c.recording));
        dlg.ArchiveEdit()->setText(QString::fromStdString(c.archive));
        // Cleared just before OnOK(), so that LastMessage() belongs to this row alone.
        sink.shown.clear();
        dlg.OnOK();
        EXPECT_EQ(LastMessage(), c.message) << c.recording << " | " << c.archive;
        // QDialog starts with result 0, so this value shows that OnOK() neither accepted nor
        // closed the dialog with another code.
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(sink.shown.back().title, "Vidarra Capture");
        EXPECT_EQ(dlg.RecordingEdit()->text().toStdString(), c.recording);  // kept as typed
    }
}

TEST_F(Dialogs, ChooseFoldersAcceptsWithSeparatorsAndAnEmptyArchive)
{
    CChooseDir dlg;
    // Set before Initialize(), which carries the stored folder into the edit. "/old/" is replaced
    // before OnOK(), so it is never judged as a folder here.
    dlg.SetRecordingFolder("/old/");
    dlg.Initialize();
    EXPECT_EQ(dlg.RecordingEdit()->text(), QStringLiteral("/old/"));
    dlg.RecordingEdit()->setText(QString::fromStdString(video));  // typed without its "/"
    dlg.ArchiveEdit()->setText(QString::fromStdString(archive));
    dlg.OnOK();
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Both getters add the separator missing from the typed text, so callers can append a file
    // name directly.
    EXPECT_EQ(dlg.GetRecordingFolder(), video + "/");
    EXPECT_EQ(dlg.GetArchiveFolder(), archive + "/");

    // The archive edit is never filled here. An empty archive is accepted and must stay "" rather
    // than become "/", which would name the root folder.
    CChooseDir alone;
    alone.Initialize();
    alone.RecordingEdit()->setText(QString::fromStdString(video + "/"));
    alone.OnOK();
    EXPECT_EQ(alone.result(), QDialog::Accepted);
    EXPECT_EQ(alone.GetArchiveFolder(), "");
}

TEST_F(Dialogs, BrowsingStoresTheFolderWithItsSeparatorAtOnce)
{
    CChooseDir dlg;
    dlg.SetRecordingFolder(video + "/");
    dlg.Initialize();
    // One answer is used up per browse call, in order: the archive folder first, then nullopt,
    // which stands for a cancelled dialog.
    provider.folderAnswers = {archive, std::nullopt};
    dlg.OnBrowseArchive();
    ASSERT_EQ(provider.calls.size(), 1u);
    EXPECT_EQ(provider.calls[0].title, "Select Archive Folder");
    // No OnOK() has run, so browsing by itself updates the stored folder as well as the edit.
    EXPECT_EQ(dlg.GetArchiveFolder(), archive + "/");
    EXPECT_EQ(dlg.ArchiveEdit()->text().toStdString(), archive + "/");
    dlg.OnBrowseRecording();  // cancelled: nothing changes
    EXPECT_EQ(provider.calls[1].title, "Select Recording Folder");
    // The chooser opens at the recording folder held at that moment, separator included.
    EXPECT_EQ(provider.calls[1].startFolder, video + "/");
    EXPECT_EQ(dlg.GetRecordingFolder(), video + "/");
    // Both on one local volume: whatever the warnings say, the choice stands.
    provider.folderAnswers = {video};
    dlg.OnBrowseRecording();
    EXPECT_EQ(dlg.RecordingEdit()->text().toStdString(), video + "/");
    dlg.show();
    testsupport::SaveScreenshot(&dlg, QStringLiteral("capture_choose_folders"));
}

TEST_F(Dialogs, EquipmentSelectsByPrefixFromTheSecondEntryAndWraps)
{
    // Index 0 is tried last: "Zentor" is a prefix of entries 0 and 1 and yields 1, while "Zentor
    // HNQ" fits only entry 0 and is found after the search wraps round. A text that fits nothing
    // gives -1, no selection.
    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"Other equipment controlled by Capture", 5},
        {"Zentor HNQ", 0},
        {"zentor hnq", 0},  // without regard to case
        {"Zentor Archivon 2.3", 1},  // a prefix: the first after index 0
        {"Zentor", 1},
        {"Unknown", -1},
    };
    for (const auto& c : cases) {
        CEquipmentDlg dlg;
        dlg.SetEquipment(c.text);
        dlg.Initialize();
        // Fatal on a mismatch, since the expected indexes up to 5 mean nothing for a list of
        // another length.
        ASSERT_EQ(dlg.List()->count(), 6);
        EXPECT_EQ(dlg.List()->currentIndex(), c.index) << c.text;
        // Holds for the prefix and the unknown text too: selecting an entry during setup must not
        // overwrite the stored equipment, or merely opening the dialog would change it.
        EXPECT_EQ(dlg.GetEquipment(), c.text);  // unchanged until the user picks
    }
    CEquipmentDlg dlg;
    dlg.SetEquipment("Zentor HNQ");
    // Initialize() is not called here, so the list has to be filled by the time the dialog has
    // been shown.
    dlg.show();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dlg.List()->itemText(i).toStdString(), kEquipmentTypes[i]);
    // QComboBox reports index changes made from code as well, so this stands in for the user's
    // pick and does change the stored text.
    dlg.List()->setCurrentIndex(3);
    EXPECT_EQ(dlg.GetEquipment(), "Zentor Archivon 2.3 or later + QBRK");
    testsupport::SaveScreenshot(&dlg, QStringLiteral("capture_equipment"));
}

TEST_F(Dialogs, UpdateFolderRefusesBlankAndMissingAndGetsItsSeparator)
{
    CUpdateDlg dlg;
    // Names a folder that was never created, which makes the chooser start from "" below instead
    // of from a path that cannot be opened.
    dlg.SetFolder(dir.path() + "gone/");
    dlg.Initialize();
    provider.folderAnswers = {video};
    dlg.OnBrowse();
    EXPECT_EQ(provider.calls[0].title, "Select Update Folder");
    EXPECT_EQ(provider.calls[0].startFolder, "");  // the folder typed did not exist
    EXPECT_EQ(dlg.Edit()->text().toStdString(), video + "/");

    // Blanks alone count as no name, so this gets the "blank" message and not the "doesn't exist"
    // one.
    dlg.Edit()->setText(QStringLiteral("  "));
    dlg.OnOK();
    EXPECT_EQ(LastMessage(), "Update folder can not be blank. Please enter folder name.");
    dlg.Edit()->setText(QString::fromStdString(dir.path() + "gone"));
    dlg.OnOK();
    EXPECT_EQ(LastMessage(), "Update folder doesn't exist! Please choose another.");
    // Still 0 after two refusals in a row: the same dialog stays usable, and the valid folder
    // below is then accepted.
    EXPECT_EQ(dlg.result(), 0);
    dlg.Edit()->setText(QString::fromStdString(archive));
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetFolder(), archive + "/");
    dlg.show();
    testsupport::SaveScreenshot(&dlg, QStringLiteral("capture_update"));
}

TEST(BackgroundImage, BottomUpRowsShownTopDownIn24And32Bits)
{
    for (int bits : {24, 32}) {
        const int w = 640, h = 480;
        // Rows are padded to a multiple of 4 bytes. At 24 bits, 640 pixels take 1920 bytes,
        // already a multiple, while 5 pixels would take 15 and be padded to 16.
        const int stride = bits == 24 ? (3 * w + 3) & ~3 : 4 * w;
        CShowBgrImageDialog dlg;
        // The depth is not passed in; it follows from the size. 1920 * 480 = 921600 bytes over
        // 307200 pixels is 3 bytes each, so 24 bits, and 2560 * 480 = 1228800 gives 32.
        dlg.SetImageFormat(int64_t(stride) * h, w, h);
        EXPECT_EQ(dlg.GetBitCount(), bits);
        uint8_t* buffer = dlg.Buffer();
        ASSERT_NE(buffer, nullptr);
        // The first stored row is the bottom one: blue there, red in the top row (the last stored).
        for (int x = 0; x < w; ++x) {
            uint8_t* bottom = buffer + x * (bits / 8);
            // The last stored row starts at stride * (h - 1), which is 1920 * 479 = 919680 at 24
            // bits.
            uint8_t* top = buffer + int64_t(stride) * (h - 1) + x * (bits / 8);
            // Pixels are stored blue, green, red: byte 0 is blue and byte 2 is red.
            bottom[0] = 255;
            top[2] = 255;
            if (bits == 32)
                bottom[3] = top[3] = 0;  // the fourth byte is no alpha
        }
        const QImage image = dlg.Picture();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(w, h));
        EXPECT_EQ(QColor(image.pixel(5, 0)), QColor(255, 0, 0)) << bits;
        EXPECT_EQ(QColor(image.pixel(5, h - 1)), QColor(0, 0, 255)) << bits;
        // The loop above never writes the middle row, so black here also requires the buffer to
        // start out zeroed.
        EXPECT_EQ(QColor(image.pixel(5, h / 2)), QColor(0, 0, 0)) << bits;
        EXPECT_EQ(qAlpha(image.pixel(5, 0)), 255);
        if (bits == 24) {
            dlg.show();
            testsupport::SaveScreenshot(&dlg, QStringLiteral("capture_background_image"));
        }
    }
}

TEST(BackgroundImage, AnythingThatDoesNotHoldUpIsNotReady)
{
    // The counterpart to the table below: 921600 bytes with 640 x 480 is accepted as 24 bits, so
    // the first three rows fail through their width or height alone.
    EXPECT_EQ(
        [] {
            CShowBgrImageDialog dlg;
            dlg.SetImageFormat(921600, 640, 480);
            return dlg.GetBitCount();
        }(),
        24);
    // The fifth size is 614400 bytes, 2 per pixel. The last is 60 bytes for 20 pixels, exactly 3
    // each, yet four rows of 15 bytes padded to 16 need 64, so reading them would run past the
    // end.
    const struct {
        int64_t size;
        int w, h;
    } cases[] = {
        {921600, 0, 480},  // no division by zero
        {921600, 640, 0}, {921600, -640, 480}, {0, 640, 480}, {640 * 480 * 2, 640, 480},  // 16 bits
        {60, 5, 4},  // 24 bits by the count, but short of the padded rows (64 bytes)
    };
    for (const auto& c : cases) {
        CShowBgrImageDialog dlg;
        dlg.SetImageFormat(c.size, c.w, c.h);
        EXPECT_TRUE(dlg.Picture().isNull()) << c.size << " " << c.w << "x" << c.h;
    }
    CShowBgrImageDialog none;  // never prepared
    none.show();
    QImage shot;
    testsupport::SaveScreenshot(&none, QStringLiteral("capture_background_not_ready"), &shot);
    ASSERT_FALSE(shot.isNull());
    // More than half of the picture must be the mid grey background, and the next check wants over
    // 20 pixels of a lighter grey on it, so a plain empty area would not pass.
    EXPECT_GT(testsupport::CountPixelsNear(shot, shot.rect(), QColor(128, 128, 128)),
              shot.width() * shot.height() / 2);
    EXPECT_GT(testsupport::CountPixelsNear(shot, shot.rect(), QColor(192, 192, 192), 8), 20);
}

}  // namespace
