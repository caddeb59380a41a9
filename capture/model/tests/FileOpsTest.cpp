// Copy, move and delete of recordings: never overwriting without a yes, never onto the source
// itself, no half files after a failure or cancel.
#include "capture/model/FileOps.h"

#include "platform/MessageSink.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Each test gets a fresh instance of this fixture, so no test sees files or message boxes left by
// another. Members are initialised in the order they stand: rec and arch are built from
// dir.path(), which already ends in a separator, so dir has to come first.
struct FileOps : ::testing::Test {
    testsupport::TempDir dir;
    std::string rec = dir.path() + "rec/";
    std::string arch = dir.path() + "arch/";
    platform::RecordingMessageSink sink;
    // Holds a pointer to sink, so it must stay declared after it: members are destroyed in reverse
    // order, and the pointer's holder then goes before the sink does.
    platform::ScopedMessageSink scoped {&sink};

    FileOps()
    {
        fs::create_directories(rec);
        fs::create_directories(arch);
        // 3 MiB plus 3 bytes. The size gives a copy room for several progress calls, which the
        // cancel test counts on, and the short tail shows up a copy that loses the last odd bytes.
        EXPECT_TRUE(WriteFileBytes(rec + "ABC001.AVI", std::string(3 << 20, 'v') + "end"));
        EXPECT_TRUE(WriteFileBytes(rec + "ABC001.DVT", "1 0.0333 10 20 0\n"));
        // A fixed modification time lets a copy that kept the source's time be told from one
        // stamped with the moment of writing. The first entry is the access time, the second the
        // modification time.
        struct timeval times[2] = {{1767280440, 0}, {1767280440, 0}};
        utimes((rec + "ABC001.AVI").c_str(), times);
    }

    // Returns every entry of the folder, so a leftover temporary file would show up in the
    // comparisons too. Directory order is unspecified, hence the sort.
    std::vector<std::string> Names(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileOps, CopyKeepsTheSourceAndTheModificationTime)
{
    // The two lists run in parallel: the source at index i goes to the destination at index i.
    const FileOpResult r = RunFileOperation(FileOpKind::Copy, {rec + "ABC001.AVI", rec + "ABC001.DVT"},
                                            {arch + "ABC001.AVI", arch + "ABC001.DVT"}, true);
    EXPECT_EQ(r.done, 2);
    EXPECT_FALSE(r.cancelled);
    // Confirming is on, yet no box appears: a copy asks only about destinations that already
    // exist, and arch is empty here.
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(ReadFileBytes(arch + "ABC001.AVI"), ReadFileBytes(rec + "ABC001.AVI"));
    EXPECT_EQ(ReadFileBytes(arch + "ABC001.DVT"), "1 0.0333 10 20 0\n");
    EXPECT_EQ(Names(rec).size(), 2u);
    EXPECT_EQ(Names(arch), (std::vector<std::string> {"ABC001.AVI", "ABC001.DVT"}));
    struct stat st { };
    ASSERT_EQ(::stat((arch + "ABC001.AVI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1767280440);
}

TEST_F(FileOps, MoveTakesThePairAwayAndReportsProgressUpToTheTotal)
{
    // Keeps each report, so that the first and the last can be checked after the run. The callback
    // returns true to let the work go on.
    std::vector<FileOpProgress> seen;
    const FileOpResult r =
        RunFileOperation(FileOpKind::Move, {rec + "ABC001.AVI", rec + "ABC001.DVT"},
                         {arch + "ABC001.AVI", arch + "ABC001.DVT"}, true, [&seen](const FileOpProgress& p) {
                             seen.push_back(p);
                             return true;
                         });
    EXPECT_EQ(r.done, 2);
    EXPECT_TRUE(Names(rec).empty());
    EXPECT_EQ(ReadFileBytes(arch + "ABC001.AVI").size(), (3u << 20) + 3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().title, "Moving files...");
    EXPECT_EQ(seen.back().doneBytes, seen.back().totalBytes);
    // The total spans both files: 3145728 + 3 bytes of AVI and 17 bytes of DVT make 3145748.
    EXPECT_EQ(seen.back().totalBytes, (3 << 20) + 3 + 17);
}

TEST_F(FileOps, AnExistingDestinationIsReplacedOnlyAfterAYesEvenWithoutConfirm)
{
    // The confirm flag makes no difference to replacing: both passes must show the same single
    // question and obey its answer.
    for (bool confirm : {true, false}) {
        // Written anew in each pass, because the move at the end of the previous pass has replaced
        // it with the real content.
        ASSERT_TRUE(WriteFileBytes(arch + "ABC001.DVT", "older"));
        sink.shown.clear();
        sink.answers = {platform::IDNO};
        FileOpResult r =
            RunFileOperation(FileOpKind::Copy, {rec + "ABC001.DVT"}, {arch + "ABC001.DVT"}, confirm);
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(ReadFileBytes(arch + "ABC001.DVT"), "older");
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].buttons, platform::MsgButtons::YesNoCancel);

        sink.answers = {platform::IDYES};
        // The yes is tried with a move, so this also checks that the source goes away once the old
        // destination has been replaced.
        r = RunFileOperation(FileOpKind::Move, {rec + "ABC001.DVT"}, {arch + "ABC001.DVT"}, confirm);
        EXPECT_EQ(r.done, 1);
        EXPECT_EQ(ReadFileBytes(arch + "ABC001.DVT"), "1 0.0333 10 20 0\n");
        EXPECT_FALSE(fs::exists(rec + "ABC001.DVT"));
        // The move took the source away; the next pass needs it again.
        ASSERT_TRUE(WriteFileBytes(rec + "ABC001.DVT", "1 0.0333 10 20 0\n"));
    }
}

TEST_F(FileOps, TheSourceItselfIsNeverADestination)
{
    const std::string before = ReadFileBytes(rec + "ABC001.AVI");
    // Through this link the source has a second path with a different folder name, so comparing
    // the path texts, even after tidying them, would not reveal that both are one file.
    fs::create_directory_symlink(rec, dir.path() + "alias");
    for (FileOpKind kind : {FileOpKind::Copy, FileOpKind::Move}) {
        // Three spellings of one file: the identical text, one with a redundant "./", and one
        // through the linked folder.
        for (const std::string& to :
             {rec + "ABC001.AVI", rec + "./ABC001.AVI", dir.path() + "alias/ABC001.AVI"}) {
            sink.shown.clear();
            // No scripted answers are set in this test, so each box gets this default.
            sink.defaultAnswer = platform::IDYES;  // even a careless yes changes nothing
            const FileOpResult r = RunFileOperation(kind, {rec + "ABC001.AVI"}, {to}, false);
            EXPECT_EQ(r.done, 0) << to;
            ASSERT_EQ(sink.shown.size(), 1u) << to;
            EXPECT_NE(sink.shown[0].text.find("the same file"), std::string::npos);
            // Compares the whole content, since opening the destination for writing would already
            // have emptied the source.
            EXPECT_EQ(ReadFileBytes(rec + "ABC001.AVI"), before);
        }
    }
    // Neither path exists, so this result cannot come from looking up the file on disk; the two
    // spellings have to be compared as paths.
    EXPECT_TRUE(IsSameFile(rec + "nothing.avi", rec + "./nothing.avi"));
    EXPECT_FALSE(IsSameFile(rec + "ABC001.AVI", arch + "ABC001.AVI"));
}

TEST_F(FileOps, DeleteAsksWhenConfirmingAndIsPermanent)
{
    sink.answers = {platform::IDNO};
    // A delete has no destinations, so that list is empty. One question covers the whole request
    // and names the number of files; a no to it counts as cancelled and leaves both files in
    // place.
    FileOpResult r = RunFileOperation(FileOpKind::Delete, {rec + "ABC001.AVI", rec + "ABC001.DVT"}, {}, true);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(Names(rec).size(), 2u);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(sink.shown[0].text.find("2 files"), std::string::npos);

    sink.answers = {platform::IDYES};
    r = RunFileOperation(FileOpKind::Delete, {rec + "ABC001.AVI"}, {}, true);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(Names(rec), (std::vector<std::string> {"ABC001.DVT"}));

    sink.shown.clear();
    // Without confirming, a delete goes ahead with no box at all, unlike a replacement, which asks
    // either way.
    r = RunFileOperation(FileOpKind::Delete, {rec + "ABC001.DVT"}, {}, false);
    EXPECT_EQ(r.done, 1);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_TRUE(Names(rec).empty());
}

TEST_F(FileOps, ACancelledOrFailedCopyLeavesNoHalfFile)
{
    int calls = 0;
    // Calls 1 and 2 return true. From call 3 on the callback returns false as soon as doneBytes is
    // above zero, so the cancel arrives when part of the 3 MiB has already been processed.
    const FileOpResult r =
        RunFileOperation(FileOpKind::Copy, {rec + "ABC001.AVI"}, {arch + "ABC001.AVI"}, true,
                         [&calls](const FileOpProgress& p) { return ++calls < 3 || p.doneBytes == 0; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.done, 0);
    EXPECT_TRUE(Names(arch).empty());  // nor a temporary file

    // A missing source and an unwritable destination each give a message, and the rest goes on.
    const FileOpResult r2 = RunFileOperation(
        FileOpKind::Copy, {rec + "missing.avi", rec + "ABC001.DVT", rec + "ABC001.AVI"},
        {arch + "missing.avi", dir.path() + "nowhere/ABC001.DVT", arch + "ABC001.AVI"}, true);
    // Only the third pair can work: the first source does not exist, and the second destination
    // lies in a folder that was never created. Both failures count as skipped and do not stop the
    // run.
    EXPECT_EQ(r2.done, 1);
    EXPECT_EQ(r2.skipped, 2);
    // The sink has not been cleared since the test began, so this also proves that the cancelled
    // copy above showed no box.
    EXPECT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(Names(arch), (std::vector<std::string> {"ABC001.AVI"}));
}

TEST_F(FileOps, EveryQuestionComesBeforeTheFirstProgress)
{
    ASSERT_TRUE(WriteFileBytes(arch + "ABC001.AVI", "older"));
    ASSERT_TRUE(WriteFileBytes(arch + "ABC001.DVT", "older"));
    // Both replacements asked (yes to the first, no to the second), then the work with its
    // progress, which sees no further box.
    sink.answers = {platform::IDYES, platform::IDNO};
    // Records how many boxes had been shown when the first progress call came. A question asked
    // later would make the final count larger than this one.
    size_t boxesAtFirstProgress = 0;
    bool progressed = false;
    const FileOpResult r = RunFileOperation(
        FileOpKind::Copy, {rec + "ABC001.AVI", rec + "ABC001.DVT"}, {arch + "ABC001.AVI", arch + "ABC001.DVT"},
        true, [&](const FileOpProgress&) {
            // Only the first call may store the count; later calls would overwrite it and hide a
            // question asked in between.
            if (!progressed)
                boxesAtFirstProgress = sink.shown.size();
            progressed = true;
            return true;
        });
    EXPECT_TRUE(progressed);
    EXPECT_EQ(boxesAtFirstProgress, 2u);
    EXPECT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(ReadFileBytes(arch + "ABC001.AVI"), ReadFileBytes(rec + "ABC001.AVI"));
    EXPECT_EQ(ReadFileBytes(arch + "ABC001.DVT"), "older");

    // The delete question too; a failure during the work is handed back rather than shown
    // over the progress.
    sink.shown.clear();
    sink.answers = {platform::IDYES};
    // Planning and running are separate steps here: the plan asks the question and carries the
    // accepted work, and the run takes that plan. The missing gone.AVI causes no extra box while
    // planning; it comes out as an error in the run.
    const FileOpPlan plan = PlanFileOperation(FileOpKind::Delete, {rec + "ABC001.AVI", rec + "gone.AVI"}, {}, true);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].buttons, platform::MsgButtons::YesNo);
    std::vector<std::string> errors;
    // The empty second argument means no progress callback. With an error list given, the failure
    // goes into it, and the box count stays at the one question from planning.
    const FileOpResult d = RunFileOperation(plan, {}, &errors);
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(d.done, 1);
    EXPECT_EQ(d.skipped, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("gone.AVI"), std::string::npos);

    // "No" to the delete: nothing to do, nothing reported.
    sink.answers = {platform::IDNO};
    const FileOpPlan refused = PlanFileOperation(FileOpKind::Delete, {rec + "ABC001.DVT"}, {}, true);
    EXPECT_TRUE(refused.result.cancelled);
    // A refused plan holds no sources, so a caller who ran it anyway would have nothing to delete.
    EXPECT_TRUE(refused.sources.empty());
    EXPECT_TRUE(fs::exists(rec + "ABC001.DVT"));
}

TEST_F(FileOps, ManyReplacementsCanBeAnsweredForAllOrCancelled)
{
    const std::vector<std::string> names = {"ABC001.AVI", "ABC001.DVT", "ABC002.AVI"};
    ASSERT_TRUE(WriteFileBytes(rec + "ABC002.AVI", "second"));
    std::vector<std::string> from, to;
    for (const std::string& n : names) {
        from.push_back(rec + n);
        to.push_back(arch + n);
    }
    // For each case: the scripted answers, how many boxes they lead to, and how many of the three
    // files end up replaced. An answer for all stops further questions. In the last case the
    // cancel also takes back the earlier yes, so nothing is replaced although one file had been
    // accepted.
    const struct {
        const char* what;
        std::vector<int> answers;
        size_t asked;
        int replaced;
        bool cancelled;
    } cases[] = {
        {"yes to all", {platform::IDYESTOALL}, 1, 3, false},
        {"yes, then no to all", {platform::IDYES, platform::IDNOTOALL}, 2, 1, false},
        {"cancel after a yes", {platform::IDYES, platform::IDCANCEL}, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the old content back at all three destinations, since an earlier case may have
        // replaced some of them.
        for (const std::string& path : to)
            ASSERT_TRUE(WriteFileBytes(path, "older"));
        sink.shown.clear();
        sink.answers.assign(c.answers.begin(), c.answers.end());
        const FileOpPlan plan = PlanFileOperation(FileOpKind::Copy, from, to, true);
        ASSERT_EQ(sink.shown.size(), c.asked);
        for (const auto& box : sink.shown)
            EXPECT_EQ(box.buttons, platform::MsgButtons::YesNoAllCancel);
        EXPECT_EQ(plan.result.cancelled, c.cancelled);
        // The plan is run even when it was cancelled: it must then do nothing and count all three
        // files as skipped.
        const FileOpResult r = RunFileOperation(plan);
        EXPECT_EQ(r.done, c.replaced);
        EXPECT_EQ(r.skipped, 3 - c.replaced);
        // Counts the replaced files by their content, independently of the numbers the operation
        // reports about itself.
        int replaced = 0;
        for (const std::string& path : to)
            replaced += ReadFileBytes(path) != "older";
        EXPECT_EQ(replaced, c.replaced);
    }

    // One file alone: Yes, No or Cancel.
    sink.shown.clear();
    sink.answers = {platform::IDCANCEL};
    const FileOpPlan one = PlanFileOperation(FileOpKind::Move, {from[0]}, {to[0]}, true);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_TRUE(one.result.cancelled);
    EXPECT_TRUE(one.sources.empty());
}

TEST_F(FileOps, MoveAcrossDevicesCopiesThenRemoves)
{
    // Moving within one file system can be a plain rename, which fails across two. The device
    // numbers show whether /dev/shm really is a second file system; if not, the test is skipped,
    // as it would prove nothing.
    struct stat a {
    }, b {};
    if (::stat("/dev/shm", &b) != 0 || ::stat(rec.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/vidarra-fileops-XXXXXX";
    // mkdtemp writes the final name into pattern itself, so the folder path can be built only
    // after this call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/";
    // Read before the move, because the source is gone afterwards.
    const std::string content = ReadFileBytes(rec + "ABC001.AVI");
    const FileOpResult r =
        RunFileOperation(FileOpKind::Move, {rec + "ABC001.AVI"}, {other + "ABC001.AVI"}, true);
    EXPECT_EQ(r.done, 1);
    EXPECT_FALSE(fs::exists(rec + "ABC001.AVI"));
    EXPECT_EQ(ReadFileBytes(other + "ABC001.AVI"), content);
    // This folder lies outside the fixture's temporary directory, so it has to be removed here.
    fs::remove_all(other);
}

}  // namespace
