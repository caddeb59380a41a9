// File pairing dialog: listing, pairing, sorting and folder choice, offscreen.

#include "markup/ui/SelectFilePairsDlg.h"

#include "platform/DialogProvider.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

// Sets access and modification time to the same whole second, so that sorting by date and pairing
// by nearest time do not depend on when the test runs.
void MakeFile(const std::string& path, int64_t mtime)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "data"));
    struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// The list's rows as shown.
std::vector<std::string> Rows(const CFolderFileList& list)
{
    // Read from the tree widget itself, top to bottom, so comparisons cover the order on screen as
    // well as the names.
    std::vector<std::string> rows;
    for (int i = 0; i < list.List()->topLevelItemCount(); ++i)
        rows.push_back(list.List()->topLevelItem(i)->text(0).toStdString());
    return rows;
}

// A user's click on a row.
void Click(CFolderFileList& list, int row) { list.List()->setCurrentItem(list.List()->topLevelItem(row)); }

constexpr int64_t kDay = 1767225600;  // a fixed day in 2026

// Builds both folders afresh for each test. The directory member must stay first, since the two
// paths are made from it and members are initialised in order of declaration.
struct PairsDialog : ::testing::Test {
    testsupport::TempDir dir;
    std::string videos = dir.path() + "videos/";
    std::string neural = dir.path() + "neural/";

    PairsDialog()
    {
        fs::create_directories(videos);
        fs::create_directories(neural);
        // The offsets are chosen for pairing. rat1 and rat3 have partners of the same name 10
        // seconds away, while rat9 has none and must fall back on time, with rat6 10 seconds off
        // and rat5 20. Mixed case in names and extensions checks that case is ignored, and
        // notes.txt must not be listed.
        MakeFile(videos + "rat1.avi", kDay + 100);
        MakeFile(videos + "rat3.AVI", kDay + 300);
        MakeFile(videos + "rat9.avi", kDay + 520);
        MakeFile(videos + "notes.txt", kDay + 50);
        MakeFile(neural + "rat1.zqx", kDay + 110);
        MakeFile(neural + "Rat3.nex", kDay + 290);
        MakeFile(neural + "rat3.dvt", kDay + 400);
        MakeFile(neural + "rat5.ZQX", kDay + 500);
        MakeFile(neural + "rat6.nex", kDay + 530);
        fs::create_directories(neural + "folder.zqx");  // folders are not files
    }
};

// Trailing slashes or backslashes become a single forward slash, and separators inside the path
// are left alone. An empty folder stays empty rather than turning into the root.
TEST(FolderText, NormalisedWithOneSlash)
{
    EXPECT_EQ(NormalizeFolder("/data/videos"), "/data/videos/");
    EXPECT_EQ(NormalizeFolder("/data/videos//"), "/data/videos/");
    EXPECT_EQ(NormalizeFolder("C:\\data\\"), "C:\\data/");
    EXPECT_EQ(NormalizeFolder("/"), "/");
    EXPECT_EQ(NormalizeFolder(""), "");
}

TEST(FilePairing, SameNameFirstThenNearestTimeEarlierRowOnATie)
{
    const std::vector<FolderFileEntry> rows = {{"rat1.zqx", 100}, {"Rat3.nex", 300}, {"rat3.dvt", 400}};
    // By time row 0 would win, being 100 away, yet row 1 is chosen because its name matches apart
    // from case and extension. Row 2 matches too, but comes later.
    EXPECT_EQ(FindPairRow(rows, {"rat3.AVI", 0}), 1);
    // No name matches, so time decides: 340 is 40 from row 1 and 60 from row 2. At 351 below, the
    // distances are 51 and 49 and the choice moves to row 2.
    EXPECT_EQ(FindPairRow(rows, {"mouse.avi", 340}), 1);
    EXPECT_EQ(FindPairRow(rows, {"mouse.avi", 350}), 1);  // 50 both ways: the earlier row
    EXPECT_EQ(FindPairRow(rows, {"mouse.avi", 351}), 2);
    EXPECT_EQ(FindPairRow({}, {"x.avi", 1}), -1);
    // The distance to the first row does not fit in a signed 64-bit number, so a plain subtraction
    // could not rank it; the second row is 1 away.
    EXPECT_EQ(FindPairRow({{"a", INT64_MAX}, {"b", INT64_MIN}}, {"c", INT64_MIN + 1}), 1);  // no overflow
}

TEST_F(PairsDialog, OpensWithBothFoldersListedByDate)
{
    CSelectFilePairsDlg dlg;
    dlg.SetNeuralFolder(neural);
    // Passed without its final slash, to see that the dialog normalises the folder it is given.
    dlg.SetVideoFolder(videos.substr(0, videos.size() - 1));
    dlg.Initialize();
    EXPECT_EQ(dlg.GetVideoFolder(), videos);
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"rat1.avi", "rat3.AVI", "rat9.avi"}));
    // rat3.dvt is absent because the .dvt box starts unticked, and folder.zqx because it is a
    // directory.
    EXPECT_EQ(Rows(dlg.NeuralList()),
              (std::vector<std::string> {"rat1.zqx", "Rat3.nex", "rat5.ZQX", "rat6.nex"}));
    EXPECT_EQ(dlg.VideoList().List()->topLevelItem(0)->text(1).toStdString(), FileTimeText(kDay + 100));
    // Button 1 is OK, which stays disabled until both sides have a file selected.
    EXPECT_FALSE(dlg.Button(1)->isEnabled());
    EXPECT_TRUE(dlg.CheckBox(1010)->isChecked());
}

TEST_F(PairsDialog, ChoosingOneSideSelectsItsPartner)
{
    CSelectFilePairsDlg dlg;
    dlg.SetNeuralFolder(neural);
    dlg.SetVideoFolder(videos);
    // Ticked before Initialize, so the first fill already includes the .dvt file and rat3.AVI has
    // two candidates of its own name.
    dlg.CheckBox(1008)->click();  // .dvt on as well
    dlg.Initialize();
    ASSERT_EQ(Rows(dlg.NeuralList()),
              (std::vector<std::string> {"rat1.zqx", "Rat3.nex", "rat3.dvt", "rat5.ZQX", "rat6.nex"}));

    Click(dlg.VideoList(), 1);  // rat3.AVI
    EXPECT_EQ(dlg.GetSelectedVideoFile(), "rat3.AVI");
    EXPECT_EQ(dlg.GetSelectedNeuralFile(), "Rat3.nex");
    // This flag separates a row the user clicked from one the pairing selected. The pairing may
    // move its own choice later but must leave the user's alone.
    EXPECT_TRUE(dlg.VideoList().m_userSelected);
    EXPECT_FALSE(dlg.NeuralList().m_userSelected);  // chosen by pairing
    EXPECT_TRUE(dlg.Button(1)->isEnabled());

    // The pairing's choice does not count as the user's: a new video choice moves it.
    Click(dlg.VideoList(), 2);  // rat9.avi, nearest in time: rat6.nex (530 vs 520)
    EXPECT_EQ(dlg.GetSelectedNeuralFile(), "rat6.nex");

    // Once the user picks a neural file, video choices no longer move it.
    Click(dlg.NeuralList(), 0);
    EXPECT_EQ(dlg.GetSelectedNeuralFile(), "rat1.zqx");
    EXPECT_EQ(dlg.GetSelectedVideoFile(), "rat9.avi");  // the user's video choice stays
    Click(dlg.VideoList(), 0);
    EXPECT_EQ(dlg.GetSelectedNeuralFile(), "rat1.zqx");
    EXPECT_EQ(dlg.GetNeuralFolder() + dlg.GetSelectedNeuralFile(), neural + "rat1.zqx");

    dlg.resize(dlg.sizeHint());
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "select_file_pairs", &shot).isEmpty());
    EXPECT_EQ(dlg.windowTitle(), "Select Video and Neural Data Files");
    EXPECT_EQ(testsupport::ButtonsShown(shot, &dlg),
              (std::vector<std::string> {"...", "...", "Cancel", "OK"}));
    // In both lists: the chosen first row highlighted, the other rows' names and times
    // drawn, blank below the last row.
    for (const QTreeWidget* list : {dlg.VideoList().List(), dlg.NeuralList().List()}) {
        // Item rectangles are relative to the list's viewport while the picture is of the dialog,
        // so they are shifted by this origin and clipped to the visible part.
        const QPoint origin = list->viewport()->mapTo(&dlg, QPoint(0, 0));
        const QRect viewport(origin, list->viewport()->size());
        auto row = [&](int r) {
            return list->visualItemRect(list->topLevelItem(r)).translated(origin) & viewport;
        };
        const int rows = list->topLevelItemCount();
        const QRect first = row(0);
        // Both lists have their first row selected by now. More than half its pixels must be near
        // the highlight colour, which leaves room for the text drawn over it.
        EXPECT_GT(testsupport::CountPixelsNear(shot, first, list->palette().color(QPalette::Highlight), 10),
                  first.width() * first.height() / 2);
        for (int r = 1; r < rows; ++r)
            EXPECT_GT(testsupport::TextPixels(shot, row(r), list), 40)
                << list->topLevelItem(r)->text(0).toStdString();
        // A strip two rows high just under the last row; the 1 is added because bottom() is the
        // last pixel row inside a QRect. It must lie within the viewport, or the uniform check
        // would look at something other than the list's blank area.
        const QRect below(first.left(), row(rows - 1).bottom() + 1, first.width(), first.height() * 2);
        EXPECT_TRUE(viewport.contains(below));
        EXPECT_TRUE(testsupport::IsUniform(shot, below));
    }
}

TEST_F(PairsDialog, HeaderClicksToggleTheOrderAndTheDateBox)
{
    CSelectFilePairsDlg dlg;
    dlg.SetNeuralFolder(neural);
    dlg.SetVideoFolder(videos);
    dlg.Initialize();
    QHeaderView* header = dlg.VideoList().List()->header();
    // Column 1 holds the date and is already sorted ascending, so the first click reverses it. The
    // date box is ticked for ascending date order and cleared for descending.
    emit header->sectionClicked(1);
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"rat9.avi", "rat3.AVI", "rat1.avi"}));
    EXPECT_FALSE(dlg.CheckBox(1010)->isChecked());
    emit header->sectionClicked(1);
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"rat1.avi", "rat3.AVI", "rat9.avi"}));
    EXPECT_TRUE(dlg.CheckBox(1010)->isChecked());

    emit header->sectionClicked(0);
    // The order is asked for directly because these files sort the same by ascending name as by
    // ascending date, so the rows alone could not show the change.
    EXPECT_EQ(dlg.VideoList().GetCurrentOrder(), SORT_NAME_ASC);
    emit header->sectionClicked(0);
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"rat9.avi", "rat3.AVI", "rat1.avi"}));
    EXPECT_FALSE(dlg.CheckBox(1010)->isChecked());
    dlg.CheckBox(1010)->click();  // ticking sorts both by date again
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"rat1.avi", "rat3.AVI", "rat9.avi"}));
}

TEST_F(PairsDialog, RefillDropsTheSelectionAndEmptyPatternsListNothing)
{
    CSelectFilePairsDlg dlg;
    dlg.SetNeuralFolder(neural);
    dlg.SetVideoFolder(videos);
    dlg.Initialize();
    // Pairing selects rat1.zqx along with rat1.avi, which is what enables OK before the refill.
    Click(dlg.VideoList(), 0);
    ASSERT_TRUE(dlg.Button(1)->isEnabled());
    dlg.CheckBox(1007)->click();  // .zqx off: the neural list is refilled
    EXPECT_TRUE(dlg.GetSelectedNeuralFile().empty());
    EXPECT_FALSE(dlg.Button(1)->isEnabled());
    EXPECT_EQ(Rows(dlg.NeuralList()), (std::vector<std::string> {"Rat3.nex", "rat6.nex"}));
    dlg.CheckBox(1009)->click();  // .nex off too
    EXPECT_TRUE(Rows(dlg.NeuralList()).empty());
    // With the neural list empty there is no partner to select, so a video choice alone leaves OK
    // disabled.
    Click(dlg.VideoList(), 1);
    EXPECT_FALSE(dlg.Button(1)->isEnabled());
}

TEST_F(PairsDialog, ChoosingAFolderFillsAnEmptyOtherSide)
{
    // A video placed in the neural folder gives the video list something to show once it takes
    // over that folder.
    MakeFile(neural + "day1.avi", kDay);
    platform::ScriptedDialogProvider files;
    // While this scope lives, the dialog's folder requests are answered from the script, so it has
    // to be in place before any browse call.
    platform::ScopedDialogProvider scope(&files);
    CSelectFilePairsDlg dlg;
    dlg.Initialize();
    EXPECT_TRUE(dlg.GetNeuralFolder().empty());

    files.folderAnswers.push_back(std::nullopt);  // cancelled: nothing changes
    dlg.OnBrowseNeural();
    EXPECT_TRUE(dlg.GetNeuralFolder().empty());

    files.folderAnswers.push_back(neural);
    dlg.OnBrowseNeural();
    ASSERT_GE(files.calls.size(), 2u);
    // Cancelled requests are recorded as well: calls[0] is the one answered with nothing, calls[1]
    // the one that chose the folder.
    EXPECT_EQ(files.calls[1].title, "Please select directory for neural (.zqx, .nex, .dvt) files.");
    EXPECT_EQ(dlg.GetNeuralFolder(), neural);
    EXPECT_EQ(dlg.GetVideoFolder(), neural);
    EXPECT_EQ(Rows(dlg.VideoList()), (std::vector<std::string> {"day1.avi"}));
    // The side last browsed becomes the active one, and Sync Directories copies from it. Browsing
    // for a video folder below therefore turns the copy round, and the neural side receives the
    // root.
    EXPECT_TRUE(dlg.NeuralSideActive());

    // With a video folder of its own, only Sync Directories copies the other side.
    files.folderAnswers.push_back(std::string("/"));
    dlg.OnBrowseVideo();
    EXPECT_EQ(dlg.GetVideoFolder(), "/");
    EXPECT_EQ(dlg.GetNeuralFolder(), neural);
    dlg.CheckBox(1011)->click();
    EXPECT_EQ(dlg.GetNeuralFolder(), "/");  // the video side was the active one
}

}  // namespace
