// Project lifecycle: numbered names, saving with backups, failed saves, the open and
// new roads on the sample recording, importing markers.

#include "markup/model/ProjectLifecycle.h"

#include "markup/model/LoaderVKJ.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/PlaybackClock.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/zqxfixture/ZqxWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using markuptest::Isolated;

// Takes project files through saving, opening, creating and importing in temporary folders, and
// checks the files left on disk, the boxes shown and the state of the document. The answers a user
// would give are queued beforehand: wizard and verify answers in ScriptedProjectDialogs, chosen
// paths in the file provider, pressed buttons in the message sink. Save tests mostly use
// SavedProject, whose document belongs to the Lifecycle fixture, while SampleRoads tests write a
// generated recording and let the application open it. Comparing the set of file names in a folder
// shows whether a backup or temporary file was left behind.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            names.insert(e.path().filename().string());
    return names;
}

// The content "x" lets a later check see whether a save replaced the file. A failed ASSERT leaves
// only this function, so the calling test goes on.
void Touch(const std::string& path) { ASSERT_TRUE(testsupport::WriteFileBytes(path, "x")); }

// Scripted wizard and verify page.
class ScriptedProjectDialogs : public IProjectDialogs {
public:
    std::deque<std::optional<NewProjectPaths>> wizardAnswers;  // nullopt = Cancel
    // An empty queue means Cancel here as in the wizard, so a road that asks more often than
    // scripted comes to an end.
    std::deque<VerifyAnswer> verifyAnswers;
    // The paths proposed at each appearance, copied before the answer replaces them; the size
    // tells how often the wizard came up.
    std::vector<NewProjectPaths> wizardShown;
    // The number of markers in the document at each verify page, which tells an inspection load
    // from the real one.
    std::vector<int> verifyMarkerCounts;

    // The paths argument carries the proposal in and the answer out. A queued nullopt is used up
    // by the cancel; with an empty queue there is nothing to take, and paths stay as they were.
    bool NewProjectWizard(int, NewProjectPaths& paths) override
    {
        wizardShown.push_back(paths);
        if (wizardAnswers.empty() || !wizardAnswers.front()) {
            if (!wizardAnswers.empty())
                wizardAnswers.pop_front();
            return false;
        }
        paths = *wizardAnswers.front();
        wizardAnswers.pop_front();
        return true;
    }
    VerifyAnswer VerifyProject(CVidarraDoc& doc) override
    {
        verifyMarkerCounts.push_back(doc.GetMarkerCount());
        if (verifyAnswers.empty())
            return VerifyAnswer::Cancel;
        VerifyAnswer a = verifyAnswers.front();
        verifyAnswers.pop_front();
        return a;
    }
};

// The order of members matters: filesScope holds a pointer to files, so files has to be built
// before it and destroyed after it.
struct Lifecycle : ::testing::Test {
    Isolated iso;
    CVidarraApp app;
    ScriptedProjectDialogs dialogs;
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider filesScope {&files};

    // Makes the scripted dialogs the application's project dialogs, then installs the open and new
    // roads and the loader for the neural file. Latency correction is off, so that marker times
    // can be compared directly with those of the recording.
    Lifecycle()
    {
        SetProjectDialogs(&dialogs);
        InstallProjectRoads(app);
        RegisterZqxLoader();
        app.m_doLatencyCorrection = false;
    }
    // The dialogs object ends with the fixture, so the shared pointer to it is cleared first.
    ~Lifecycle() override { SetProjectDialogs(nullptr); }

    std::string LastMessage() const { return iso.sink.shown.empty() ? "" : iso.sink.shown.back().text; }

    // A saved project with one Time marker, open in a document of the application.
    CVidarraDoc* SavedProject(const std::string& path, int occurrences = 3)
    {
        CVidarraDoc* doc = app.OnFileNew();  // the wizard is cancelled: no document
        EXPECT_EQ(doc, nullptr);
        auto owned = std::make_unique<CVidarraDoc>();
        // Destroys the document of an earlier call; a pointer that SavedProject returned before is
        // invalid from here on.
        m_doc = std::move(owned);
        auto m = std::make_unique<CMarker>("Lever", MT_TIME);
        // The times are 100, 200, 300 and so on. Tests tell one saved state from another by their
        // number, which is why it can be chosen.
        for (int i = 0; i < occurrences; ++i)
            m->m_startTimes.push_back(100 * (i + 1));
        m_doc->AppendMarker(std::move(m));
        EXPECT_TRUE(m_doc->DoSave(path));
        return m_doc.get();
    }

    // Owns the document SavedProject returns; callers get a plain pointer that lasts until the
    // next call or the end of the test.
    std::unique_ptr<CVidarraDoc> m_doc;
};

TEST(NumberedFileNames, NextFreeNumberIsProposed)
{
    testsupport::TempDir dir;
    const std::string d = dir.path();
    // With no numbered file in the folder, numbering starts at 01, padded to two digits.
    EXPECT_EQ(MakeNumberedFileName(d + "Vidarra1.vkj"), d + "Vidarra1-01.vkj");
    Touch(d + "exp-03.vkj");
    Touch(d + "exp-07.vkj");
    Touch(d + "exp-09.VKJ");  // another extension by case: not counted
    // What follows the dash is no plain number, so this name does not count either.
    Touch(d + "exp-x1.vkj");
    // The highest number in use plus one, not the first gap: with 03 and 07 present the result is
    // 08, not 04.
    EXPECT_EQ(MakeNumberedFileName(d + "exp.vkj"), d + "exp-08.vkj");
    // A name that already ends in a number continues its own series instead of becoming exp-03-01.
    EXPECT_EQ(MakeNumberedFileName(d + "exp-03.vkj"), d + "exp-08.vkj");
    // An extension given: the plain name first, while it is free.
    EXPECT_EQ(MakeNumberedFileName(d + "exp.avi", ".vkj"), d + "exp.vkj");
    Touch(d + "exp.vkj");
    // Once the plain name is taken, the request with an extension falls back on the same
    // numbering.
    EXPECT_EQ(MakeNumberedFileName(d + "exp.avi", ".vkj"), d + "exp-08.vkj");
    EXPECT_EQ(MakeNumberedFileName(d + "new.avi", ".vkj"), d + "new.vkj");
}

// Two digits are the least width, not a limit. With 99 and 100 both present the numbers must be
// compared as numbers, since as text 99 sorts after 100 and the result would be 100 again.
TEST(NumberedFileNames, NumbersGrowPast99)
{
    testsupport::TempDir dir;
    const std::string d = dir.path();
    Touch(d + "exp-99.vkj");
    const std::string hundred = MakeNumberedFileName(d + "exp.vkj");
    EXPECT_EQ(hundred, d + "exp-100.vkj");
    Touch(hundred);
    EXPECT_EQ(MakeNumberedFileName(d + "exp.vkj"), d + "exp-101.vkj");
    EXPECT_EQ(MakeNumberedFileName(d + "exp-99.vkj"), d + "exp-101.vkj");
}

TEST(NumberedFileNames, BackupMovesNeverReplaceAFile)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("a"), "A"));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("b"), "B"));
    EXPECT_FALSE(MoveFileNoReplace(dir.file("a"), dir.file("b")));
    // errno tells a name already taken from other failures, and neither file is touched in that
    // case.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("b")), "B");
    EXPECT_TRUE(MoveFileNoReplace(dir.file("a"), dir.file("c")));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("c")), "A");
    EXPECT_FALSE(fs::exists(dir.file("a")));
}

// A backup is a second name of the old bytes: a later atomic save over the project leaves it as
// it was; it never replaces a file, follows a link to the file itself, and is a whole copy
// where no hard link can be made (another file system).
TEST(NumberedFileNames, BackupsKeepTheOldBytesAndNeverReplaceAFile)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("p.vkj"), "old"));
    ASSERT_TRUE(MakeBackupNoReplace(dir.file("p.vkj"), dir.file("p-01.vkj")));
    // The atomic save gives the name p.vkj to a new file, while p-01.vkj goes on naming the old
    // bytes. Writing into the existing file in place would change the backup with it.
    ASSERT_EQ(platform::WriteFileAtomically(dir.file("p.vkj"), "new"), platform::AtomicFileStatus::Ok);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("p-01.vkj")), "old");
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("p.vkj")), "new");

    EXPECT_FALSE(MakeBackupNoReplace(dir.file("p.vkj"), dir.file("p-01.vkj")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("p-01.vkj")), "old");

    fs::create_symlink(dir.file("p.vkj"), dir.file("link.vkj"));
    ASSERT_TRUE(MakeBackupNoReplace(dir.file("link.vkj"), dir.file("link-01.vkj")));
    // A second name for the link itself would still lead to p.vkj and show the new bytes after the
    // next save, so the backup must be a name of the file the link points to.
    EXPECT_FALSE(fs::is_symlink(dir.file("link-01.vkj")));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("link-01.vkj")), "new");

    struct stat here { }, shm { };
    // The copy path is only reached between two devices; where /dev/shm is absent or on the same
    // device as the temporary folder the rest is left out and the test passes.
    if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        return;  // no second file system to copy across
    // This file lies outside the temporary folder, so the process id keeps runs at the same time
    // apart.
    const std::string other = "/dev/shm/vidarra-backup-" + std::to_string(::getpid()) + ".vkj";
    ASSERT_TRUE(testsupport::WriteFileBytes(other, std::string(100000, 'b')));
    ASSERT_EQ(::chmod(other.c_str(), 0640), 0);
    // The result is kept and checked only after the outside file has been removed, because a
    // failing ASSERT would leave the test at once.
    const bool made = MakeBackupNoReplace(other, dir.file("copy-01.vkj"));
    ::unlink(other.c_str());
    ASSERT_TRUE(made);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("copy-01.vkj")), std::string(100000, 'b'));
    struct stat copy { };
    ASSERT_EQ(::stat(dir.file("copy-01.vkj").c_str(), &copy), 0);
    // The mask drops the file type from st_mode and keeps the permission and special bits; the
    // copy must have the 0640 of its source.
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(Lifecycle, BackupPoliciesKeepRemoveOrUpdateTheBackup)
{
    struct Case {
        int policy;
        std::set<std::string> afterFirst, afterSecond;
        int messages;  // boxes shown over both saves
    };
    // Policy 1 adds a numbered backup at each save, 2 makes one at the first save only, 3 makes
    // one and then updates it, and 4 makes none. Policies 2 and 3 show a single box over the two
    // saves.
    const std::vector<Case> cases = {
        {1, {"exp.vkj", "exp-01.vkj"}, {"exp.vkj", "exp-01.vkj", "exp-02.vkj"}, 0},
        {2, {"exp.vkj", "exp-01.vkj"}, {"exp.vkj", "exp-01.vkj"}, 1},
        {3, {"exp.vkj", "exp-01.vkj"}, {"exp.vkj", "exp-01.vkj"}, 1},
        {4, {"exp.vkj"}, {"exp.vkj"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        testsupport::TempDir dir;
        const std::string path = dir.file("exp.vkj");
        CVidarraDoc* doc = SavedProject(path, 1);
        app.m_fileSaveBehavior = c.policy;
        iso.sink.shown.clear();

        // The project holds 1 occurrence at first, 2 after the first save and 3 after the second,
        // so the number in a loaded file tells which save it comes from. Under policy 3 the backup
        // must have 2, the state just before the second save.
        doc->GetMarker(0)->m_startTimes.push_back(5000);
        doc->SetModifiedFlag(true);
        doc->OnFileSave();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(FilesIn(dir.path()), c.afterFirst);
        doc->GetMarker(0)->m_startTimes.push_back(6000);
        doc->OnFileSave();
        EXPECT_EQ(FilesIn(dir.path()), c.afterSecond);
        EXPECT_EQ(static_cast<int>(iso.sink.shown.size()), c.messages) << LastMessage();
        if (c.policy == 2) {
            EXPECT_EQ(iso.sink.shown[0].text,
                      "Saved backup to file: " + dir.file("exp-01.vkj") +
                          "\nBackups will not be made for subsequent saves.");
        }
        if (c.policy == 3) {
            // The remembered backup holds the state before the second save.
            CVidarraDoc back;
            ASSERT_TRUE(CLoaderVKJ(&back).Load(dir.file("exp-01.vkj"), true, true, false));
            EXPECT_EQ(back.GetMarker(0)->m_startTimes.size(), 2u);
        }
        CVidarraDoc saved;
        ASSERT_TRUE(CLoaderVKJ(&saved).Load(path, true, true, false));
        EXPECT_EQ(saved.GetMarker(0)->m_startTimes.size(), 3u);
    }
}

// Runs f with writes of files limited to `bytes`, as a nearly full disk would limit them.
template <typename F> void WithFileSizeLimit(rlim_t bytes, F f)
{
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write over the limit raises SIGXFSZ, which would end the process by default; ignored, the
    // write fails with EFBIG and the save can handle it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    lim.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    f();
    // The limit holds for the whole process, so it is put back as soon as f returns, before the
    // test reads or writes other files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

TEST_F(Lifecycle, FailedSaveKeepsTheProjectFileWithEveryPolicy)
{
    for (int policy : {1, 2, 3, 4}) {
        SCOPED_TRACE(policy);
        testsupport::TempDir dir;
        const std::string path = dir.file("exp.vkj");
        CVidarraDoc* doc = SavedProject(path, 1);
        const std::string before = testsupport::ReadFileBytes(path);
        app.m_fileSaveBehavior = policy;
        // 5001 times do not fit into the 4096 bytes allowed below, so the write fails partway and
        // not at the first byte.
        for (int i = 0; i < 5000; ++i)
            doc->GetMarker(0)->m_startTimes.push_back(10000 + i);
        doc->SetModifiedFlag(true);
        iso.sink.shown.clear();
        WithFileSizeLimit(4096, [&] { doc->OnFileSave(); });
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
        // Under policies 1 to 3 a backup may have been made before the write failed; it has to be
        // gone again, and so has any temporary file.
        EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string> {"exp.vkj"}));
        EXPECT_FALSE(iso.sink.shown.empty());
    }
}

// A project saves under the longest names the file system allows: 255 bytes, and 254 bytes of
// two-byte letters; saved again over itself, no temporary file is left.
TEST_F(Lifecycle, ProjectsSaveUnderTheLongestNames)
{
    std::string letters;
    // Each letter takes two bytes in UTF-8, and the file system's limit counts bytes: 125 letters
    // and the extension make 254.
    for (int i = 0; i < 125; ++i)
        letters += "\xC3\xA9";  // é
    for (const std::string& name : {std::string(251, 'p') + ".vkj", letters + ".vkj"}) {
        SCOPED_TRACE(name.size());
        testsupport::TempDir dir;
        const std::string path = dir.file(name);
        iso.sink.shown.clear();
        CVidarraDoc* doc = SavedProject(path, 2);
        EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
        // No backup is made under policy 4; a numbered name, three bytes longer, would go over the
        // 255 bytes. A temporary name built by adding to the project's name would fail for the
        // same reason.
        app.m_fileSaveBehavior = 4;
        doc->GetMarker(0)->m_startTimes.push_back(5000);
        doc->SetModifiedFlag(true);
        doc->OnFileSave();
        EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string> {name}));
        CVidarraDoc saved;
        ASSERT_TRUE(CLoaderVKJ(&saved).Load(path, true, true, false));
        EXPECT_EQ(saved.GetMarker(0)->m_startTimes.size(), 3u);
    }
}

// Policy 1 wants a backup, but the old file is gone. The save must write the project without a
// backup, a box or a failure, and leave just the one file.
TEST_F(Lifecycle, SaveWorksWhenTheProjectFileWasRemovedOutside)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("gone.vkj");
    CVidarraDoc* doc = SavedProject(path);
    fs::remove(path);
    app.m_fileSaveBehavior = 1;
    doc->SetModifiedFlag(true);
    iso.sink.shown.clear();
    doc->OnFileSave();
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string> {"gone.vkj"}));
}

// The return value says whether the project may be closed: Cancel gives false, No gives true with
// the changes dropped, and Yes gives true only when the save succeeded.
TEST_F(Lifecycle, SaveModifiedKeepsTheProjectOpenUnlessTheWorkIsSafe)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("exp.vkj");
    CVidarraDoc* doc = SavedProject(path);
    app.m_fileSaveBehavior = 4;
    doc->SetModifiedFlag(true);

    iso.sink.answers = {platform::IDCANCEL};
    EXPECT_FALSE(doc->SaveModified());
    iso.sink.answers = {platform::IDNO};
    EXPECT_TRUE(doc->SaveModified());

    // Yes, but the save fails: the project must stay open.
    iso.sink.answers = {platform::IDYES};
    for (int i = 0; i < 5000; ++i)
        doc->GetMarker(0)->m_startTimes.push_back(10000 + i);
    // Starts as true, so the false checked below can only come from the call.
    bool answer = true;
    WithFileSizeLimit(4096, [&] { answer = doc->SaveModified(); });
    EXPECT_FALSE(answer);
    EXPECT_TRUE(doc->IsModified());

    // With the limit lifted the same document saves, so the failed attempt did it no harm.
    iso.sink.answers = {platform::IDYES};
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_FALSE(doc->IsModified());

    // Policy 0 with the Save As dialog cancelled keeps it open too.
    app.m_fileSaveBehavior = 0;
    doc->SetModifiedFlag(true);
    iso.sink.answers = {platform::IDYES};
    // No file answer is queued, so the Save As dialog counts as cancelled and SaveModified has to
    // return false although the user said Yes.
    EXPECT_FALSE(doc->SaveModified());
}

TEST_F(Lifecycle, SaveAsRefusesTheOpenProjectsOwnFileByAnyName)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("exp.vkj");
    CVidarraDoc* doc = SavedProject(path);
    fs::create_symlink(path, dir.file("link.vkj"));
    const std::string text = "Please specify a file name different than the name of the opened file.";
    // The same file is named by its own path, through a symbolic link and with an extra "./", so
    // comparing the path texts would catch only the first.
    for (const std::string& other : {path, dir.file("link.vkj"), dir.path() + "./exp.vkj"}) {
        iso.sink.shown.clear();
        files.fileAnswers.push_back(other);
        doc->OnSaveAsProposed();
        EXPECT_EQ(LastMessage(), text) << other;
    }
    ASSERT_FALSE(files.calls.empty());
    // The dialog proposes the next free numbered name, in the project's own folder.
    EXPECT_EQ(files.calls[0].defaultName, "exp-01.vkj");
    EXPECT_EQ(files.calls[0].startFolder + "/", dir.path());
    // A different name is accepted, and the document goes on under it.
    files.fileAnswers.push_back(dir.file("copy.vkj"));
    doc->OnSaveAsProposed();
    EXPECT_EQ(doc->GetPathName(), dir.file("copy.vkj"));
    EXPECT_TRUE(fs::exists(dir.file("copy.vkj")));
}

TEST_F(Lifecycle, PlainSaveAsKeepsOrChangesTheNameAndAddsTheExtension)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("exp.vkj");
    CVidarraDoc* doc = SavedProject(path);
    doc->SetModifiedFlag(true);

    // The dialog starts on the project's own name, and keeping it saves in place: the file
    // dialog asked about replacing it, nothing asks again.
    files.fileAnswers.push_back(path);
    // Unlike OnSaveAsProposed, which refuses the open project's own file, this command takes it as
    // a save in place.
    doc->OnFileSaveAs();
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].defaultName, "exp.vkj");
    EXPECT_EQ(files.calls[0].defaultExtension, "vkj");
    EXPECT_EQ(files.calls[0].startFolder + "/", dir.path());
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_FALSE(doc->IsModified()) << LastMessage();

    // A name typed without extension becomes a project file; the document follows it.
    files.fileAnswers.push_back(dir.file("renamed"));
    doc->OnFileSaveAs();
    EXPECT_EQ(doc->GetPathName(), dir.file("renamed.vkj"));
    EXPECT_TRUE(fs::exists(dir.file("renamed.vkj")));
    // The extension is added before anything is written, so nothing may appear under the name as
    // it was typed.
    EXPECT_FALSE(fs::exists(dir.file("renamed")));

    // Cancel changes nothing.
    doc->SetModifiedFlag(true);
    // The queue of file answers is used up, which the dialog reports as Cancel.
    doc->OnFileSaveAs();
    EXPECT_EQ(doc->GetPathName(), dir.file("renamed.vkj"));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(Lifecycle, SaveDialogsOpenInTheProjectsFolderOrTheProjectFolderSetting)
{
    testsupport::TempDir dir;
    testsupport::TempDir other;
    const std::string path = dir.file("sub/exp.vkj");
    fs::create_directory(dir.file("sub"));
    CVidarraDoc* doc = SavedProject(path);
    // The fallback folder: it is used only while the project's own folder does not exist.
    app.m_vkjDir = other.path();
    for (bool folderGone : {false, true}) {
        SCOPED_TRACE(folderGone);
        if (folderGone)
            fs::remove_all(dir.file("sub"));
        files.calls.clear();
        // No answers are queued, so both dialogs are cancelled and the document keeps its path for
        // the second pass; only the start folder of each call is looked at.
        doc->OnSaveAsProposed();
        doc->OnFileSaveAs();
        ASSERT_EQ(files.calls.size(), 2u);
        for (const auto& call : files.calls)
            EXPECT_EQ(call.startFolder, folderGone ? other.path() : dir.file("sub")) << call.defaultName;
    }
}

// The name of the project file is never without a whole project, at any step of a save with any
// backup policy: the backup is a second name of the old file, never the name taken away.
TEST_F(Lifecycle, EveryStepOfASaveLeavesAWholeProjectAtItsName)
{
    for (int policy : {1, 2, 3, 4}) {
        SCOPED_TRACE(policy);
        testsupport::TempDir dir;
        const std::string path = dir.file("proj.vkj");
        CVidarraDoc* doc = SavedProject(path, 2);
        app.m_fileSaveBehavior = policy;
        doc->GetMarker(0)->m_startTimes.push_back(9000);
        doc->SetModifiedFlag(true);

        std::vector<std::string> steps;
        // Runs inside OnFileSave at each named step and loads the project from disk at that
        // moment. A failing ASSERT leaves just the hook, so the save itself goes on.
        SetSaveStepHookForTesting([&](const char* step) {
            steps.push_back(step);
            CVidarraDoc onDisk;
            ASSERT_TRUE(CLoaderVKJ(&onDisk).Load(path, true, true, false)) << "after " << step;
            ASSERT_EQ(onDisk.GetMarkerCount(), 1) << "after " << step;
            const size_t n = onDisk.GetMarker(0)->m_startTimes.size();
            // Two occurrences are the old project and three the new one; anything else would be a
            // mixed or partly written file.
            EXPECT_TRUE(n == 2 || n == 3) << "after " << step << ": " << n;
        });
        doc->OnFileSave();
        // The hook refers to variables of this pass, so it has to be taken out before they go.
        SetSaveStepHookForTesting(nullptr);

        // Policy 4 makes no backup, so that step must not be reported; the other policies report
        // it between the question and the write.
        const std::vector<std::string> expected = policy == 4
            ? std::vector<std::string> {"asked", "written", "saved"}
            : std::vector<std::string> {"asked", "backup made", "written", "saved"};
        EXPECT_EQ(steps, expected);
        EXPECT_FALSE(doc->IsModified());
        if (policy != 4) {
            // The backup holds the project as it was before the save.
            CVidarraDoc back;
            ASSERT_TRUE(CLoaderVKJ(&back).Load(dir.file("proj-01.vkj"), true, true, false));
            EXPECT_EQ(back.GetMarker(0)->m_startTimes.size(), 2u);
        }
    }
}

// The program killed at each step of a save: the project's name still holds a whole project
// (the old or the new), and the next save clears what the killed one left.
TEST_F(Lifecycle, ASaveKilledAtAnyStepLeavesAWholeProjectAtItsName)
{
    // One policy with a backup and one without cover both sequences of steps.
    for (int policy : {1, 4}) {
        for (const char* killAt : {"asked", "backup made", "written", "saved"}) {
            SCOPED_TRACE(std::to_string(policy) + " " + killAt);
            testsupport::TempDir dir;
            const std::string path = dir.file("proj.vkj");
            CVidarraDoc* doc = SavedProject(path, 2);
            app.m_fileSaveBehavior = policy;
            for (int i = 0; i < 20000; ++i)
                doc->GetMarker(0)->m_startTimes.push_back(10000 + i);
            doc->SetModifiedFlag(true);

            // The child works on a copy of the process, so the save it is killed in leaves the
            // parent's document modified, with all 20002 occurrences, ready to be saved again.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const std::string target = killAt;
                SetSaveStepHookForTesting([&target](const char* step) {
                    // SIGKILL cannot be caught, so no destructor or cleanup code runs and the
                    // files stay exactly as this step left them.
                    if (target == step)
                        ::raise(SIGKILL);
                });
                doc->OnFileSave();
                ::_exit(0);  // the step is not part of this policy's save
            }
            int status = 0;
            // Waits until the child has ended, killed or not, before the folder is looked at.
            ASSERT_EQ(::waitpid(child, &status, 0), child);

            CVidarraDoc onDisk;
            ASSERT_TRUE(CLoaderVKJ(&onDisk).Load(path, true, true, false));
            const size_t n = onDisk.GetMarker(0)->m_startTimes.size();
            // Killed before the new file took the name, 2 occurrences are on disk; killed after
            // it, 2 + 20000.
            EXPECT_TRUE(n == 2 || n == 20002) << n;

            // A save that got as far as the rename wrote the file behind this document's back:
            // the next save asks, as for any other program.
            iso.sink.answers = {platform::IDYES};
            doc->OnFileSave();
            // When the file on disk was still the old one nothing was asked, and the unused answer
            // must not reach a later box.
            iso.sink.answers.clear();
            EXPECT_FALSE(doc->IsModified()) << LastMessage();
            // A temporary file is known by the marker in its name; the save that succeeded must
            // also have removed the one left by the killed save.
            for (const std::string& name : FilesIn(dir.path()))
                EXPECT_EQ(name.find(platform::kAtomicFileMarker), std::string::npos) << name;
        }
    }
}

// A second instance saved the same project meanwhile: saving over it asks first, naming the
// file; No keeps that instance's work on disk and this one's in the open project.
TEST_F(Lifecycle, SaveOverAProjectChangedOnDiskAsksFirst)
{
    // Three ways of writing to the same name: Save with a backup, Save without one, and Save As
    // with the name kept.
    enum class Road { Save1, Save4, SaveAsSameName };
    for (Road road : {Road::Save1, Road::Save4, Road::SaveAsSameName}) {
        SCOPED_TRACE(static_cast<int>(road));
        testsupport::TempDir dir;
        const std::string path = dir.file("shared.vkj");
        CVidarraDoc* a = SavedProject(path, 1);
        app.m_fileSaveBehavior = road == Road::Save4 ? 4 : 1;
        {
            // A second document on the same path plays the other instance; it ends with this
            // block, before the first document saves.
            CVidarraDoc b;  // the other instance
            ASSERT_TRUE(CLoaderVKJ(&b).Load(path, true, true, false));
            b.AppendMarker(std::make_unique<CMarker>("From B", MT_TIME));
            ASSERT_TRUE(b.DoSave(path, false));
        }
        const std::string theirs = testsupport::ReadFileBytes(path);
        a->AppendMarker(std::make_unique<CMarker>("From A", MT_TIME));
        a->SetModifiedFlag(true);
        auto save = [&] {
            if (road == Road::SaveAsSameName) {
                // A fresh answer is queued for each call, as every Save As takes one from the
                // queue.
                files.fileAnswers.push_back(path);
                a->OnFileSaveAs();
            } else {
                a->OnFileSave();
            }
        };

        iso.sink.shown.clear();
        iso.sink.answers = {platform::IDNO};
        save();
        // One box exactly: on the Save As road too there is no second question about overwriting.
        ASSERT_EQ(iso.sink.shown.size(), 1u);
        EXPECT_NE(iso.sink.shown[0].text.find("The project file " + path + " has been changed on disk"),
                  std::string::npos)
            << iso.sink.shown[0].text;
        EXPECT_EQ(iso.sink.shown[0].buttons, platform::MsgButtons::YesNo);
        EXPECT_TRUE(a->IsModified());
        EXPECT_EQ(testsupport::ReadFileBytes(path), theirs);
        // The question comes before the backup, so No leaves no extra file.
        EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string> {"shared.vkj"}));

        iso.sink.answers = {platform::IDYES};
        save();
        EXPECT_FALSE(a->IsModified());
        CVidarraDoc saved;
        ASSERT_TRUE(CLoaderVKJ(&saved).Load(path, true, true, false));
        EXPECT_NE(saved.FindMarkerByName("From A"), nullptr);
        // Saved here last: the next save asks nothing.
        iso.sink.shown.clear();
        // After its own save the document knows the file as it now is on disk, so the next save on
        // the same road finds no foreign change.
        a->SetModifiedFlag(true);
        save();
        EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    }
}

// Save As over another existing file: the file dialog has asked, nothing asks again. A name
// the program completed with the extension was not asked about, and is.
TEST_F(Lifecycle, SaveAsOverAnExistingFileAsksOnce)
{
    testsupport::TempDir dir;
    CVidarraDoc* doc = SavedProject(dir.file("exp.vkj"));
    Touch(dir.file("other.vkj"));
    iso.sink.shown.clear();
    files.fileAnswers.push_back(dir.file("other.vkj"));
    doc->OnSaveAsProposed();
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    EXPECT_EQ(doc->GetPathName(), dir.file("other.vkj"));
    // The placeholder content is gone, so the file was really replaced.
    EXPECT_NE(testsupport::ReadFileBytes(dir.file("other.vkj")), "x");
    EXPECT_EQ(files.calls.back().defaultExtension, "vkj");

    Touch(dir.file("typed.vkj"));
    iso.sink.answers = {platform::IDNO};
    // The dialog returned "typed", which does not exist, so it had no reason to ask; the name with
    // the extension does exist, and the save has to ask itself.
    files.fileAnswers.push_back(dir.file("typed"));
    doc->OnFileSaveAs();
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(iso.sink.shown[0].text,
              "Data file " + dir.file("typed.vkj") + " already exists.\nDo you want to overwrite this file?");
    // After No the existing file keeps its single byte.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("typed.vkj")), "x");
}

// A data path longer than the project file's field is never stored cut: the wizard and the
// save refuse it, naming it, and the previous project file stays as it was.
TEST_F(Lifecycle, DataPathsLongerThanTheFieldAreRefusedNeverCut)
{
    testsupport::TempDir dir;
    // The length is spread over two folders because one name may have no more than 255 bytes.
    const std::string deep = dir.path() + std::string(200, 'a') + "/" + std::string(200, 'b') + "/";
    fs::create_directories(deep);
    // Fills up to 583 bytes whatever the length of the temporary folder: the total, less the
    // folders, less the 4 bytes of the extension.
    const std::string longVideo = deep + std::string(583 - deep.size() - 4, 'v') + ".avi";
    ASSERT_EQ(longVideo.size(), 583u);
    Touch(longVideo);

    // At the wizard: said, and the wizard comes again.
    dialogs.wizardAnswers = {NewProjectPaths {longVideo, "", dir.file("new.vkj")}, std::nullopt};
    EXPECT_EQ(app.OnFileNew(), nullptr);
    // The refusal brings the wizard up a second time, where the queued nullopt cancels it.
    EXPECT_EQ(dialogs.wizardShown.size(), 2u);
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_NE(iso.sink.shown[0].text.find("583 bytes long"), std::string::npos) << iso.sink.shown[0].text;
    EXPECT_NE(iso.sink.shown[0].text.find(longVideo), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("new.vkj")));

    // At the save: refused, nothing replaced, no backup left; a path of 511 bytes fits whole.
    const std::string path = dir.file("exp.vkj");
    CVidarraDoc* doc = SavedProject(path);
    const std::string before = testsupport::ReadFileBytes(path);
    // This policy makes a backup, so the file list below also shows that none is left after the
    // refusal.
    app.m_fileSaveBehavior = 1;
    doc->m_videoPath = longVideo;
    doc->SetModifiedFlag(true);
    iso.sink.shown.clear();
    doc->OnFileSave();
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_NE(iso.sink.shown[0].text.find(longVideo), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string> {"exp.vkj"}));

    // 507 bytes and the extension give 511. No such file exists on disk; the save only stores the
    // path.
    const std::string fits = longVideo.substr(0, 507) + ".avi";
    ASSERT_EQ(fits.size(), 511u);
    doc->m_neuralPath = fits;
    doc->m_videoPath = fits;
    // The refused document can be saved once its paths are short enough, and they must come back
    // byte for byte.
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified()) << LastMessage();
    CVidarraDoc back;
    ASSERT_TRUE(CLoaderVKJ(&back).Load(path, true, true, false));
    EXPECT_EQ(back.m_videoPath, fits);
    EXPECT_EQ(back.m_neuralPath, fits);
}

// ---------------------------------------------------------------------------------------------
// The sample recording through the open and new roads

struct SampleRoads : Lifecycle {
    // Declared before folder, whose initial value uses its path; members are set up in the order
    // they are declared.
    testsupport::TempDir data;
    std::string folder = data.path() + "sample";
    sample::Options options;

    // Four seconds at the sample's 30 frames a second give the 120 frames the tests count on.
    SampleRoads() { options.seconds = 4.0; }
};

TEST_F(SampleRoads, OpenPlayEnterSaveCloseReopen)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";

    CVidarraDoc* doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    EXPECT_EQ(doc->GetPathName(), project);
    EXPECT_TRUE(doc->m_videoTimestamps);
    EXPECT_EQ(doc->m_videoInfo.frameCount, 120);
    ASSERT_NE(doc->FindFrameMarker(), nullptr);
    EXPECT_EQ(doc->GetFrameCount(), 120);
    EXPECT_NE(doc->FindMarkerByName("Position 1"), nullptr);
    EXPECT_GT(doc->GetChannelCount(), 0);
    CMarker* rearing = doc->FindMarkerByName("Rearing");
    ASSERT_NE(rearing, nullptr);
    const size_t rearingBefore = rearing->m_startTimes.size();

    // Play one simulated second.
    double now = 100.0;
    // The clock takes its time from this variable, so 20 timer calls with 0.05 s added each play
    // one second without waiting.
    CPlaybackClock clock([&now] { return now; });
    app.SetCurrentTime(doc->SecondsToTicks(0.5));
    clock.OnAnimatePlay();
    for (int i = 0; i < 20; ++i) {
        now += 0.05;
        clock.OnTimer();
    }
    clock.OnAnimatePause();
    const int64_t t = app.GetCurrentTime();
    // Starting at 0.5 s, one second ends at 1.5 s; the tolerance of 0.05 s covers the move onto a
    // whole frame, which lasts 0.033 s.
    EXPECT_NEAR(doc->TicksToSeconds(t), 1.5, 0.05);
    // The shown frame is the one the video stamped at or before the current time.
    const int frame = app.GetCurrentFrame();
    EXPECT_EQ(doc->GetFrameTime(frame), sample::FrameTicks(frame));
    EXPECT_LE(sample::FrameTicks(frame), t + 1);
    EXPECT_GT(sample::FrameTicks(frame + 1), t - 1);

    // The key adds an occurrence at the current time only in insert mode, so the mode is set
    // before it is pressed.
    app.SetKeystrokeMode(IM_INSERT);
    EXPECT_TRUE(doc->HandleKey('R') || rearing->m_startTimes.size() == rearingBefore + 1);
    ASSERT_EQ(rearing->m_startTimes.size(), rearingBefore + 1);
    // The stored time is read back rather than taken to be t; after reopening, the same value is
    // searched for.
    const int64_t entered = rearing->m_startTimes[static_cast<size_t>(rearing->FindOccurrenceByTime(t))];
    EXPECT_TRUE(doc->IsModified());

    app.m_fileSaveBehavior = 4;
    doc->OnFileSave();
    EXPECT_FALSE(doc->IsModified()) << LastMessage();
    // Closing destroys the document, so doc and rearing are fetched again after the project is
    // reopened.
    app.CloseOpenProjects();
    EXPECT_EQ(app.GetDocument(), nullptr);

    doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    rearing = doc->FindMarkerByName("Rearing");
    ASSERT_NE(rearing, nullptr);
    EXPECT_EQ(rearing->m_startTimes.size(), rearingBefore + 1);
    EXPECT_GE(rearing->FindOccurrenceByTime(entered), 0);
    for (int i : {0, 37, 119})
        EXPECT_EQ(doc->GetFrameTime(i), sample::FrameTicks(i));
}

// The sample's data file with a gigabyte of zero bytes after its blocks opens with what the
// blocks hold, and the user learns where the zeros start; a save of the project that fills the
// disk names the project file, which stays as it was.
TEST_F(SampleRoads, ZerosAfterTheDataAndAFullDiskAreNamed)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    const std::string zqx = folder + "/sample.zqx";
    // The size before the zeros are added is the position the message has to name.
    const auto dataEnd = static_cast<int64_t>(fs::file_size(zqx));
    // Extending a file with truncate adds bytes that read as zero, so the gigabyte need not be
    // written.
    ASSERT_EQ(::truncate(zqx.c_str(), static_cast<off_t>(dataEnd + (int64_t {1} << 30))), 0);

    CVidarraDoc* doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(LastMessage(), "The data file holds zero bytes, not a data block, at file position " +
                                 std::to_string(dataEnd) + ".\nOnly the data before them was read.\n" + zqx);
    EXPECT_EQ(doc->GetFrameCount(), 120);
    ASSERT_NE(doc->FindMarkerByName("Rearing"), nullptr);

    const std::string before = testsupport::ReadFileBytes(project);
    auto presses = std::make_unique<CMarker>("Presses", MT_TIME);
    // 50000 times take more than the 64 KiB allowed during the save below.
    for (int i = 0; i < 50000; ++i)
        presses->m_startTimes.push_back(1000 + i);
    doc->AppendMarker(std::move(presses));
    doc->SetModifiedFlag(true);
    app.m_fileSaveBehavior = 4;
    iso.sink.shown.clear();
    WithFileSizeLimit(64 << 10, [&] { doc->OnFileSave(); });
    EXPECT_TRUE(doc->IsModified());
    // The box ends with the project's path and the system's reason; a write over the size limit
    // fails with EFBIG.
    EXPECT_EQ(LastMessage(), "File writing error: cannot write KDP_DigitalLong!\n" + project + ": " +
                                 std::strerror(EFBIG));
    EXPECT_EQ(testsupport::ReadFileBytes(project), before);
    ::truncate(zqx.c_str(), static_cast<off_t>(dataEnd));
}

// Notes, with each broadcast, whether the panes could reach the document then.
class VisibilityFrame : public markuptest::RecordingFrame {
public:
    // The hint of each broadcast, and whether the application gave out a document at that moment.
    std::vector<std::pair<int, bool>> seen;
    // The base class records the hint first, so its own checks go on working; then the application
    // is asked as a pane would ask it.
    void BroadcastToPanes(int hint, void* sender, intptr_t extra) override
    {
        RecordingFrame::BroadcastToPanes(hint, sender, extra);
        const CVidarraApp* app = GetVidarraApp();
        seen.emplace_back(hint, app && app->GetDocument());
    }
    bool Saw(int hint, bool visible) const
    {
        return std::find(seen.begin(), seen.end(), std::make_pair(hint, visible)) != seen.end();
    }
};

TEST_F(SampleRoads, PanesReachTheProjectOnlyAfterTheRoadAndNotWhileItCloses)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    VisibilityFrame frame;
    // Takes the place of the fixture's frame; it is a local object, so the fixture's frame is set
    // again at the end of the test.
    SetMarkupFrame(&frame);

    // During the open road (which shows a box here: the neural file is asked for again)
    // nothing reaches the half-loaded document.
    fs::rename(folder + "/sample.zqx", data.path() + "moved.zqx");
    iso.sink.answers = {platform::IDYES};
    files.fileAnswers.push_back(data.path() + "moved.zqx");
    CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
    ASSERT_NE(doc, nullptr) << LastMessage();
    EXPECT_TRUE(frame.Saw(HINT_DATA_LOADED, false));  // the document's own, during the road
    EXPECT_TRUE(frame.Saw(HINT_DATA_LOADED, true));  // repeated once the project is open
    for (int hint : {HINT_MARKER_SELECTED, HINT_OCCURRENCE_SELECTED, HINT_TIME_CHANGED, HINT_FRAME_CHANGED})
        EXPECT_TRUE(frame.Saw(hint, true)) << hint;
    // Such a broadcast may happen on the way, but must not reach the panes as a change of the open
    // project.
    EXPECT_FALSE(frame.Saw(HINT_OCCURRENCES_CHANGED, true));
    EXPECT_EQ(app.GetDocument(), doc);

    // Closing: the panes let go before the project is taken apart, and playback stops.
    frame.seen.clear();
    // Pretends that playback is running, so that the single pause call counted below has to come
    // from the close.
    frame.playing = true;
    app.CloseOpenProjects();
    EXPECT_TRUE(frame.Saw(HINT_CHANNEL_SELECTED, false));
    EXPECT_TRUE(frame.Saw(HINT_MARKERS_RESET, false));
    for (const auto& [hint, visible] : frame.seen)
        EXPECT_FALSE(visible) << hint;
    EXPECT_EQ(frame.pauseCalls, 1);
    EXPECT_EQ(app.GetDocument(), nullptr);

    // A road that fails hands nothing out either.
    frame.seen.clear();
    iso.sink.answers = {platform::IDNO};
    // The new path was never saved, so the project still names the file in its old place, and that
    // is missing. Answering No then ends the road without a document.
    fs::rename(data.path() + "moved.zqx", data.path() + "gone.zqx");
    EXPECT_EQ(app.OpenDocumentFile(folder + "/sample.vkj"), nullptr);
    for (const auto& [hint, visible] : frame.seen)
        EXPECT_FALSE(visible) << hint;
    SetMarkupFrame(&iso.frame);
}

TEST_F(Lifecycle, RecentProjectListKeepsTenMostRecentFirstInTheKeyStore)
{
    using V = std::vector<std::string>;
    // Twelve names go into ten places, so 1 and 2 drop out and 12 stands on top.
    for (int i = 1; i <= 12; ++i)
        app.AddToRecentFileList("/p/" + std::to_string(i) + ".vkj");
    // Moving 5 up closes the gap it leaves between 6 and 4, so the list keeps its ten names. The
    // empty name after it must not be added.
    app.AddToRecentFileList("/p/5.vkj");  // a known one moves to the top, nothing drops out
    app.AddToRecentFileList("");
    const V expected {"/p/5.vkj", "/p/12.vkj", "/p/11.vkj", "/p/10.vkj", "/p/9.vkj",
                      "/p/8.vkj", "/p/7.vkj",  "/p/6.vkj",  "/p/4.vkj",  "/p/3.vkj"};
    EXPECT_EQ(app.GetRecentFiles(), expected);

    app.RemoveFromRecentFileList("/p/10.vkj");
    app.SaveStdProfileSettings();
    app.AddToRecentFileList("/p/other.vkj");  // not saved
    // Replaces the list in memory by the stored one, so the name added after saving is lost again.
    app.LoadStdProfileSettings();  // what the key store holds
    V stored = expected;
    // Index 3 is /p/10.vkj, the name removed above. The list always has ten places, so the freed
    // one comes back as an empty string at the end.
    stored.erase(stored.begin() + 3);
    stored.push_back("");
    EXPECT_EQ(app.GetRecentFiles(), stored);
    EXPECT_EQ(app.GetProfileString("Recent File List", "File1", ""), "/p/5.vkj");
    // The keys count from 1, and the empty tenth place has none, so the default given here is
    // returned.
    EXPECT_EQ(app.GetProfileString("Recent File List", "File10", "none"), "none");
}

TEST_F(SampleRoads, OpenNewAndSaveAsPutTheProjectOnTopOfTheRecentList)
{
    // Only the data files are written, as the project is to be made by the new road.
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    dialogs.wizardAnswers = {
        NewProjectPaths {folder + "/sample.avi", folder + "/sample.zqx", folder + "/new.vkj"}};
    dialogs.verifyAnswers = {VerifyAnswer::Continue};
    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr) << LastMessage();
    EXPECT_EQ(app.GetRecentFiles()[0], folder + "/new.vkj");
    // An unused place holds an empty string.
    EXPECT_EQ(app.GetRecentFiles()[1], "");

    files.fileAnswers.push_back(folder + "/copy.vkj");
    doc->OnSaveAsProposed();
    EXPECT_EQ(app.GetRecentFiles()[0], folder + "/copy.vkj");

    app.CloseOpenProjects();
    ASSERT_NE(app.OpenDocumentFile(folder + "/new.vkj"), nullptr) << LastMessage();
    EXPECT_EQ(app.GetRecentFiles()[0], folder + "/new.vkj");
    // Opening moves new.vkj above the copy instead of listing it a second time.
    EXPECT_EQ(app.GetRecentFiles()[1], folder + "/copy.vkj");
    EXPECT_EQ(app.GetRecentFiles()[2], "");

    // A project that fails to open is not added.
    app.CloseOpenProjects();
    EXPECT_EQ(app.OpenDocumentFile(folder + "/none.vkj"), nullptr);
    EXPECT_EQ(app.GetRecentFiles()[0], folder + "/new.vkj");
}

TEST_F(SampleRoads, MovedNeuralFileOffersAnotherOrLeavesNoProject)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    fs::rename(folder + "/sample.zqx", data.path() + "moved.zqx");

    // Answering No gives up the whole project: it does not open without its neural file.
    iso.sink.answers = {platform::IDNO};
    EXPECT_EQ(app.OpenDocumentFile(project), nullptr);
    EXPECT_EQ(app.GetDocument(), nullptr);
    ASSERT_FALSE(iso.sink.shown.empty());
    EXPECT_EQ(iso.sink.shown[0].text,
              "Neural data file '" + folder +
                  "/sample.zqx' does not exist.\nWould you like to select a different file?");

    iso.sink.shown.clear();
    iso.sink.answers = {platform::IDYES};
    files.fileAnswers.push_back(data.path() + "moved.zqx");
    CVidarraDoc* doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    // The document takes the chosen path in place of the stored one, and its channels come from
    // there.
    EXPECT_EQ(doc->m_neuralPath, data.path() + "moved.zqx");
    EXPECT_GT(doc->GetChannelCount(), 0);
}

// The data folder moved: both files are picked through the questions' dialogs, the second one
// opening beside the first pick; the project is then modified, so its new paths are saved, and
// it reopens without a question.
TEST_F(SampleRoads, ReLinkedDataFilesAreSavedWithTheProject)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    const std::string moved = data.path() + "moved";
    fs::create_directory(moved);
    fs::rename(folder + "/sample.zqx", moved + "/sample.zqx");
    fs::rename(folder + "/sample.avi", moved + "/sample.avi");

    // One answer and one path for each file: the neural file is asked about first, then the video.
    iso.sink.answers = {platform::IDYES, platform::IDYES};
    files.fileAnswers = {moved + "/sample.zqx", moved + "/sample.avi"};
    CVidarraDoc* doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    ASSERT_EQ(iso.sink.shown.size(), 2u);
    EXPECT_EQ(iso.sink.shown[1].text,
              "Video data file '" + folder +
                  "/sample.avi' does not exist.\nWould you like to select a different file?");
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0].startFolder, folder);  // the missing file's folder is still there
    EXPECT_EQ(files.calls[0].defaultName, "sample.zqx");
    EXPECT_EQ(files.calls[1].startFolder, moved);  // beside the file just picked
    EXPECT_EQ(files.calls[1].defaultName, "sample.avi");
    EXPECT_EQ(doc->m_neuralPath, moved + "/sample.zqx");
    EXPECT_EQ(doc->m_videoPath, moved + "/sample.avi");
    // The new paths exist only in memory so far; the modified flag is what makes closing offer to
    // save them.
    EXPECT_TRUE(doc->IsModified());

    // Closing asks to save, and the saved project names the new files.
    iso.sink.shown.clear();
    iso.sink.answers = {platform::IDYES};
    app.m_fileSaveBehavior = 4;
    EXPECT_TRUE(doc->SaveModified());
    ASSERT_FALSE(iso.sink.shown.empty());
    EXPECT_EQ(iso.sink.shown[0].text, "The current file has been modified. Save changes?");
    EXPECT_FALSE(doc->IsModified()) << LastMessage();
    app.CloseOpenProjects();

    iso.sink.shown.clear();
    files.calls.clear();
    doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    // No box and no dialog: the project on disk now names the moved files.
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    EXPECT_TRUE(files.calls.empty());
    EXPECT_EQ(doc->m_neuralPath, moved + "/sample.zqx");
    EXPECT_FALSE(doc->IsModified());
}

// A data file that is there but cannot be used (no file, or a file its reader refuses) is named
// with the reason, and the user may pick a good copy instead of losing the project's markers.
TEST_F(SampleRoads, DataFilesThatExistButDoNotLoadOfferAnother)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    struct Case {
        const char* name;
        const char* file;
        // Spoils the file at the given path; it runs after a good copy has been put aside.
        std::function<void(const std::string&)> damage;
        std::string readerSays;  // the reader's own box before the question ("" = none)
        std::string question;  // %s: the damaged file
    };
    const std::string ask = "\nWould you like to select a different file?";
    const std::vector<Case> cases = {
        {"neural file is a folder", "sample.zqx",
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "", "Neural data file '%s' cannot be read.\nIt is a folder, not a file." + ask},
        {"video is a FIFO", "sample.avi",
         [](const std::string& p) {
             fs::remove(p);
             // Opening a FIFO that no one writes to would block, so the kind of file has to be
             // looked at before it is opened.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         "", "Video data file '%s' cannot be read.\nIt is a FIFO (named pipe), not a file." + ask},
        {"neural file cut inside its header", "sample.zqx",
         [](const std::string& p) { fs::resize_file(p, 100); }, "%s is not a valid Zentor Data File",
         "Failed to load Neural Data File: '%s'" + ask},
        {"video that is no video", "sample.avi",
         [](const std::string& p) { ASSERT_TRUE(testsupport::WriteFileBytes(p, std::string(4000, 'x'))); },
         "Unable to open video file: ", "Failed to load Video Data File: '%s'" + ask},
    };
    // Puts the path in place of the first %s; a text without one comes back unchanged.
    auto withPath = [](std::string text, const std::string& path) {
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, path);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = folder + "/" + c.file;
        const std::string copy = data.path() + "repaired-" + c.file;
        // Taken before the damage, this is the good copy the user picks and the source for
        // restoring the file afterwards.
        fs::copy_file(damaged, copy, fs::copy_options::overwrite_existing);
        c.damage(damaged);

        iso.sink.shown.clear();
        files.calls.clear();
        iso.sink.answers = {platform::IDYES};
        // The reader's own box comes before the question, so its OK has to stand in front of the
        // Yes.
        if (!c.readerSays.empty())
            iso.sink.answers.push_front(platform::IDOK);
        files.fileAnswers = {copy};
        CVidarraDoc* doc = app.OpenDocumentFile(project);
        ASSERT_NE(doc, nullptr) << LastMessage();
        std::vector<std::string> texts;
        for (const auto& shown : iso.sink.shown)
            texts.push_back(shown.text);
        ASSERT_EQ(texts.size(), c.readerSays.empty() ? 1u : 2u) << ::testing::PrintToString(texts);
        if (!c.readerSays.empty()) {
            // rfind from position 0 only matches at the very start, so this checks how the
            // reader's text begins and leaves the rest open.
            EXPECT_EQ(texts[0].rfind(withPath(c.readerSays, damaged), 0), 0u) << texts[0];
        }
        EXPECT_EQ(texts.back(), withPath(c.question, damaged));
        EXPECT_EQ(iso.sink.shown.back().buttons, platform::MsgButtons::YesNo);
        ASSERT_EQ(files.calls.size(), 1u);
        EXPECT_EQ(files.calls[0].startFolder, folder);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_GT(doc->GetChannelCount(), 0);
        EXPECT_GT(doc->m_videoInfo.frameCount, 0);

        app.CloseOpenProjects();
        // The damaged entry may be a folder, hence remove_all. The copy then takes the name back,
        // so the next case starts from whole files and the paths the project names.
        fs::remove_all(damaged);
        fs::rename(copy, damaged);
    }
}

TEST_F(SampleRoads, FilesThatDoNotOpenAreNamedWithTheReason)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    const std::string video = folder + "/sample.avi";
    const std::string whole = testsupport::ReadFileBytes(video);

    // A recording cut inside its headers: the file and the reader's reason, no code text.
    ASSERT_TRUE(testsupport::WriteFileBytes(video, whole.substr(0, 100)));
    EXPECT_EQ(app.OpenDocumentFile(project), nullptr);
    ASSERT_FALSE(iso.sink.shown.empty());
    EXPECT_EQ(iso.sink.shown[0].text,
              "Unable to open video file: \n" + video + ": its headers or frame index are damaged or cut short");

    // A project file that is none.
    const std::string other = folder + "/other.vkj";
    // The start of a video under a project's name: the file exists and can be read, so only its
    // content can refuse it.
    ASSERT_TRUE(testsupport::WriteFileBytes(other, whole.substr(0, 100)));
    iso.sink.shown.clear();
    EXPECT_EQ(app.OpenDocumentFile(other), nullptr);
    ASSERT_FALSE(iso.sink.shown.empty());
    EXPECT_EQ(iso.sink.shown[0].text,
              "Cannot open file " + other +
                  "\nIt is not a project file: it does not begin with a version record.");
}

// A take whose program died (cut at 99 %, without its index): the project opens with its markers
// and the frames up to the cut, and the user is told how many could be read.
TEST_F(SampleRoads, CutVideoOpensWithANoteAndTheMarkers)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/sample.vkj";
    const std::string video = folder + "/sample.avi";
    const std::string whole = testsupport::ReadFileBytes(video);
    // The index of an AVI file stands at its end, so this cut removes it and some of the last
    // frames.
    ASSERT_TRUE(testsupport::WriteFileBytes(video, whole.substr(0, whole.size() * 99 / 100)));

    CVidarraDoc* doc = app.OpenDocumentFile(project);
    ASSERT_NE(doc, nullptr) << LastMessage();
    const int frames = doc->m_videoInfo.frameCount;
    EXPECT_GT(frames, 100);
    EXPECT_LT(frames, 120);
    ASSERT_EQ(iso.sink.shown.size(), 1u) << LastMessage();
    EXPECT_EQ(iso.sink.shown[0].text, "The end of video file '" + video + "' is missing or damaged: " +
                                          std::to_string(frames) + " frames could be read.");
    EXPECT_TRUE(doc->m_videoTimestamps);
    ASSERT_NE(doc->FindFrameMarker(), nullptr);
    // The Frame marker comes from the project and keeps all 120 times, though the video has fewer
    // frames left.
    EXPECT_EQ(doc->GetFrameCount(), 120);
    EXPECT_NE(doc->FindMarkerByName("Position 1"), nullptr);
    CMarker* rearing = doc->FindMarkerByName("Rearing");
    ASSERT_NE(rearing, nullptr);
    EXPECT_FALSE(rearing->m_startTimes.empty());
    std::vector<uint8_t> dib(static_cast<size_t>(doc->m_videoInfo.dibSize));
    EXPECT_EQ(DecodeAviFrame(frames - 1, dib.data()), AVI_DECODE_OK);
    // Frames count from 0, so the last one that can be read is frames - 1, and frames itself is
    // already out of range.
    EXPECT_EQ(DecodeAviFrame(frames, dib.data()), AVI_DECODE_BAD_FRAME_NUMBER);

    // A new project on the cut take: told once, though the road loads the video twice, and the
    // Frame marker comes from the frames that could be read.
    iso.sink.shown.clear();
    dialogs.wizardAnswers = {NewProjectPaths {video, "", folder + "/cut.vkj"}};
    dialogs.verifyAnswers = {VerifyAnswer::Continue};
    doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr) << LastMessage();
    ASSERT_EQ(iso.sink.shown.size(), 1u) << LastMessage();
    EXPECT_EQ(iso.sink.shown[0].text, "The end of video file '" + video + "' is missing or damaged: " +
                                          std::to_string(frames) + " frames could be read.");
    ASSERT_NE(doc->FindFrameMarker(), nullptr);
    // Here no project supplies the marker, so it has as many times as there are readable frames.
    EXPECT_EQ(doc->GetFrameCount(), frames);
}

TEST_F(SampleRoads, NewProjectRoadBuildsMarkersAndSavesAtOnce)
{
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    // The folder setting decides where the first proposed project name points.
    app.m_vkjDir = folder;
    NewProjectPaths chosen {folder + "/sample.avi", folder + "/sample.zqx", folder + "/first.vkj"};
    NewProjectPaths missing {folder + "/nothing.avi", "", folder + "/first.vkj"};
    NewProjectPaths empty {"", "", folder + "/first.vkj"};
    // Four appearances of the wizard: no data file at all, a video that does not exist, a good set
    // sent back from the verify page, and the same set again, accepted.
    dialogs.wizardAnswers = {empty, missing, chosen, chosen};
    dialogs.verifyAnswers = {VerifyAnswer::Back, VerifyAnswer::Continue};

    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr) << LastMessage();
    ASSERT_EQ(dialogs.wizardShown.size(), 4u);
    EXPECT_EQ(dialogs.wizardShown[0].project, folder + "/Vidarra1-01.vkj");
    // The first two answers are refused with one message each and never reach the verify page, so
    // it is shown only twice.
    ASSERT_GE(iso.sink.shown.size(), 2u);
    EXPECT_EQ(iso.sink.shown[0].text,
              "You must enter either a neural data file name or a video data file name.");
    EXPECT_EQ(iso.sink.shown[1].text, "Cannot read Video data file: " + folder + "/nothing.avi");
    // The inspection load brings no markers; the real one does.
    EXPECT_EQ(dialogs.verifyMarkerCounts, (std::vector<int> {0, 0}));
    EXPECT_NE(doc->FindFrameMarker(), nullptr);
    EXPECT_NE(doc->FindMarkerByName("Position 1"), nullptr);
    for (int i = 0; i < doc->GetMarkerCount(); ++i)
        EXPECT_TRUE(doc->GetMarker(i)->m_show);
    // The road saves the project itself, so the flag is off and the file exists without a further
    // command.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), folder + "/first.vkj");
    EXPECT_TRUE(fs::exists(folder + "/first.vkj"));
}

TEST_F(SampleRoads, NewProjectWhoseSaveFailsStaysModifiedAndSaysSo)
{
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    Touch(folder + "/taken.vkj");
    dialogs.wizardAnswers = {
        NewProjectPaths {folder + "/sample.avi", folder + "/sample.zqx", folder + "/taken.vkj"}};
    dialogs.verifyAnswers = {VerifyAnswer::Continue};
    // Yes to the wizard's overwrite question, No to the writer's own.
    iso.sink.answers = {platform::IDYES, platform::IDNO};
    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr);
    // The document is returned although nothing was written. Staying modified, it still has its
    // work to be saved.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(LastMessage().find("has not been saved yet"), std::string::npos) << LastMessage();
    // The existing file keeps its content after the No, whatever the wizard's question was
    // answered.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "/taken.vkj"), "x");
}

TEST_F(SampleRoads, NewProjectInAMissingFolderIsRefusedBeforeAnythingIsLoaded)
{
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    // The folder "projects" is never made, so this path cannot be written.
    const std::string missing = folder + "/projects/rat07_day3.vkj";
    const NewProjectPaths first {folder + "/sample.avi", folder + "/sample.zqx", missing};
    const NewProjectPaths second {folder + "/sample.avi", folder + "/sample.zqx", folder + "/rat07_day3.vkj"};
    dialogs.wizardAnswers = {first, second};
    dialogs.verifyAnswers = {VerifyAnswer::Continue};

    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr) << LastMessage();
    // The wizard came back at once: no verify page for the refused path.
    EXPECT_EQ(dialogs.wizardShown.size(), 2u);
    EXPECT_EQ(dialogs.verifyMarkerCounts.size(), 1u);
    ASSERT_FALSE(iso.sink.shown.empty());
    EXPECT_EQ(iso.sink.shown[0].text,
              "The folder of the project file does not exist:\n" + folder +
                  "/projects\nPlease choose an existing folder.");
    // The road must not create the folder by itself either.
    EXPECT_FALSE(fs::exists(folder + "/projects"));
    EXPECT_EQ(doc->GetPathName(), folder + "/rat07_day3.vkj");
    EXPECT_TRUE(fs::exists(folder + "/rat07_day3.vkj"));
    EXPECT_EQ(app.GetRecentFiles()[0], folder + "/rat07_day3.vkj");
    // The refused path left no entry in the list.
    EXPECT_EQ(app.GetRecentFiles()[1], "");
}

TEST_F(SampleRoads, NewProjectNotWrittenStaysOffTheRecentListAndSavesUnderItsOwnName)
{
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    const std::string project = folder + "/rat07_day3.vkj";
    dialogs.wizardAnswers = {NewProjectPaths {folder + "/sample.avi", folder + "/sample.zqx", project}};
    dialogs.verifyAnswers = {VerifyAnswer::Continue};
    CVidarraDoc* doc = nullptr;
    // A nearly full disk: the first save fails.
    WithFileSizeLimit(64, [&] { doc = app.OnFileNew(); });
    ASSERT_NE(doc, nullptr) << LastMessage();
    // The failed save leaves no partial file under the project's name.
    ASSERT_FALSE(fs::exists(project));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(app.GetRecentFiles()[0], "");

    // Save with the original kept: the dialog opens in the project's folder, and the project's
    // own name, where no file is yet, is taken.
    app.m_fileSaveBehavior = 0;
    iso.sink.shown.clear();
    files.fileAnswers.push_back(project);
    doc->OnFileSave();
    ASSERT_FALSE(files.calls.empty());
    EXPECT_EQ(files.calls.back().startFolder, folder);
    EXPECT_EQ(files.calls.back().defaultName, "rat07_day3-01.vkj");
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    // Save As normally refuses the open project's own name; here no file stands under it, so there
    // is no original to protect and it is accepted.
    EXPECT_TRUE(fs::exists(project));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app.GetRecentFiles()[0], project);
}

// ---------------------------------------------------------------------------------------------
// Importing markers

TEST_F(SampleRoads, ImportAddsRenamedMarkersAsOneUndoStep)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
    ASSERT_NE(doc, nullptr) << LastMessage();
    // Imported markers are added at the end, so those from this index on are the new ones.
    const int before = doc->GetMarkerCount();
    const CMarker* ownStrobes = doc->FindMarkerByEventId(CVidarraDoc::StrobedEventId);
    ASSERT_NE(ownStrobes, nullptr);
    // Kept to show that the project's own positions are neither replaced nor extended by the
    // import.
    const size_t ownPositions = doc->FindMarkerByName("Position 1")->m_startTimes.size();

    // A second file with the same event names and strobes of its own, 20 frames.
    zqxfixture::ZqxWriter w;
    w.AddEventChannel({.name = "Lever", .channel = 1});
    w.AddEventChannel({.name = "Strobed", .channel = 257});
    w.AddEvent(1, 4000);
    // 20 strobes at 1333 ticks, about 30 a second, each with two tracking words; each must give
    // one position.
    for (int i = 0; i < 20; ++i)
        w.AddStrobedWords(
            8000 + 1333 * i,
            {zqxfixture::TrackingWord(0x5400, 100 + i), zqxfixture::TrackingWord(0x5800, 200 + i)});
    const std::string other = data.file("other.zqx");
    ASSERT_TRUE(w.Write(other));

    files.fileAnswers.push_back(other);
    doc->OnImportMarkers();
    const int added = doc->GetMarkerCount() - before;
    // At least the lever, the strobed events and the positions decoded from them.
    ASSERT_GE(added, 3) << LastMessage();
    EXPECT_TRUE(doc->IsModified());
    for (int i = before; i < doc->GetMarkerCount(); ++i) {
        const CMarker* m = doc->GetMarker(i);
        EXPECT_TRUE(m->m_show);
        for (int j = 0; j < doc->GetMarkerCount(); ++j) {
            if (j != i) {
                EXPECT_NE(doc->GetMarker(j)->m_name, m->m_name);
            }
        }
    }
    EXPECT_NE(doc->FindMarkerByName("Lever_1"), nullptr);
    // The imported strobes were decoded (20 positions), not the project's own again.
    const CMarker* importedPositions = doc->FindMarkerByName("Position 1_1");
    ASSERT_NE(importedPositions, nullptr);
    EXPECT_EQ(importedPositions->m_startTimes.size(), 20u);
    EXPECT_EQ(doc->FindMarkerByName("Position 1")->m_startTimes.size(), ownPositions);
    // Two strobed-event markers now exist, and the lookup by id still has to return the project's
    // own.
    EXPECT_EQ(doc->FindMarkerByEventId(CVidarraDoc::StrobedEventId), ownStrobes);

    // One undo removes exactly the imported markers; snapping the decoded positions to the
    // frames left no step of its own behind.
    ASSERT_TRUE(app.m_doCoordsSnapToFrame);
    ASSERT_TRUE(doc->CanUndo());
    doc->Undo();
    EXPECT_EQ(doc->GetMarkerCount(), before);
    EXPECT_NE(doc->FindMarkerByName("Position 1"), nullptr);
    EXPECT_EQ(doc->FindMarkerByName("Lever_1"), nullptr);
    // The import was the only step in the store; a step left by the snapping would still be there.
    EXPECT_FALSE(doc->CanUndo()) << doc->GetUndoMenuText();
}

TEST_F(SampleRoads, ImportThatAddsNothingLeavesNothingToUndo)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
    ASSERT_NE(doc, nullptr) << LastMessage();
    const int before = doc->GetMarkerCount();
    // The written file is valid but holds no markers, so the import runs to its end with nothing
    // to add.
    zqxfixture::ZqxWriter w;  // no event channels at all
    const std::string other = data.file("empty.zqx");
    ASSERT_TRUE(w.Write(other));
    files.fileAnswers.push_back(other);
    doc->OnImportMarkers();
    EXPECT_EQ(doc->GetMarkerCount(), before);
    // An empty step must not stay in the store, and the project must not ask to be saved.
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_FALSE(doc->IsModified());
}

}  // namespace

namespace {

TEST_F(SampleRoads, CommandLineOpensTheProject)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    // The list holds the arguments only, without the program's name; the first one is opened as
    // the project.
    ASSERT_TRUE(app.InitInstance({folder + "/sample.vkj"})) << LastMessage();
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetPathName(), folder + "/sample.vkj");
    EXPECT_NE(app.GetDocument()->FindMarkerByName("Rearing"), nullptr);
    app.ExitInstance();
    // Leaving the application also closes the project, so no document may be handed out after it.
    EXPECT_EQ(app.GetDocument(), nullptr);
}

}  // namespace

namespace {

TEST_F(SampleRoads, TrackedPositionsFollowTheDotInTheVideo)
{
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
    CVidarraDoc* doc = app.OpenDocumentFile(folder + "/sample.vkj");
    ASSERT_NE(doc, nullptr) << LastMessage();
    const CMarker* position = doc->FindMarkerByName("Position 1");
    ASSERT_NE(position, nullptr);
    // One position for each of the 120 frames, so the index i below serves for the occurrence and
    // for the frame.
    ASSERT_EQ(position->GetOccurrenceCount(), 120);
    for (int i : {0, 45, 119}) {
        double x, y;
        sample::AnimalPosition(i, options, x, y);
        // The picture's width is stretched to 1024 tracking units and its height to 768: a dot in
        // the exact middle gives 512 and 384. The cast drops the fraction.
        EXPECT_EQ(position->m_values1[static_cast<size_t>(i)], static_cast<int>(x * 1024 / options.width));
        // Tracking y runs up from the picture's bottom edge.
        EXPECT_EQ(position->m_values2[static_cast<size_t>(i)],
                  static_cast<int>((options.height - y) * 768 / options.height));
        EXPECT_EQ(position->m_startTimes[static_cast<size_t>(i)], sample::FrameTicks(i));
    }
}

}  // namespace
