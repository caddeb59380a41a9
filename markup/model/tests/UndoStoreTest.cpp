/*
 * Checks undo steps that are kept as files in a Temp folder. The usual path is to build markers in
 * the document, save a step, change the markers and undo, then compare the result with the state
 * at the save; steps come back newest first. Steps for added markers are saved after the change,
 * because undo has to find the markers it removes. Failures are read from the messages in sink and
 * pane updates from the hints in frame, so several tests clear these first. A step file that
 * cannot be read must leave the markers and the step as they were.
 */
#include "framework/base/ZentLog.h"
#include "markup/model/TextFields.h"
#include "markup/model/tests/MarkupTestSupport.h"

#include "tools/testsupport/FifoWatchdog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using markuptest::AddFrames;
using markuptest::Isolated;
namespace fs = std::filesystem;

namespace {

// The Isolated base is built before doc and destroyed after it, so what it sets up outlasts the
// document.
class UndoStoreTest : public ::testing::Test, public Isolated {
protected:
    CMarker* Add(const std::string& name, int type = MT_TIME)
    {
        return doc.AppendMarker(std::make_unique<CMarker>(name, type));
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < doc.GetMarkerCount(); ++i)
            names.push_back(doc.GetMarker(i)->m_name);
        return names;
    }
    // File names come newest first, so front() is the last step saved. At least one step must
    // exist, since front() on an empty list is undefined.
    std::string NewestFile() { return doc.GetUndoStore().GetFileNames().front(); }
    // The name the next step file gets, in a Temp folder that exists.
    std::string NextStepFile()
    {
        // The folder is made here so that a test can plant something under the name before a step
        // is saved. The number is the current step count: with no steps the name starts with
        // 0000_.
        fs::create_directories(dir.path() + "Temp");
        return dir.path() + "Temp/" +
            FormatText("%04d_%d.vkund", doc.GetUndoStore().GetStepCount(), getpid());
    }
    bool IsFifo(const std::string& path)
    {
        struct stat st { };
        return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    CVidarraDoc doc;
};

}  // namespace

TEST_F(UndoStoreTest, NothingToUndo)
{
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(doc.GetUndoMenuText(), "Undo");
    EXPECT_EQ(doc.GetUndoStore().GetUndoText(), "Undo");
    EXPECT_FALSE(doc.GetUndoStore().Undo());
    // The command still resets and marks modified, as a no-op restore: the panes
    // are told to reset their markers and a pending coordinate entry is dropped.
    CMarker* m = Add("C", MT_COORDINATES);
    doc.SetPendingOccurrence(m, 5000, -1, false);
    ASSERT_FALSE(doc.IsModified());
    frame.hints.clear();
    doc.Undo();
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_MARKERS_RESET}));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPendingMarker(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string> {"C"}));
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(UndoStoreTest, KindTexts)
{
    const char* texts[] = {"Add Marker Definition",    "Edit Project Info",
                           "Remove Marker Definition", "Edit Marker Definition",
                           "Add Marker Occurrence",    "Edit Marker Occurrence",
                           "Remove Marker Occurrence", "Remove All Marker Occurrences",
                           "Invalidate w/fs",          "Mark All w/fs Valid"};
    for (int kind = 1; kind <= 10; ++kind)
        EXPECT_STREQ(GetUndoKindText(kind), texts[kind - 1]);
}

TEST_F(UndoStoreTest, StepFilesAreNumberedAndLittleEndian)
{
    doc.SetComment("ab");
    doc.SaveUndoStep(UK_EDIT_PROJECT_INFO, nullptr);
    const std::string file = NewestFile();
    EXPECT_EQ(fs::path(file).filename().string(), "0000_" + std::to_string(getpid()) + ".vkund");
    // The length 2 takes four bytes, lowest first, then come the two letters. The literal is split
    // before ab because a and b are hex digits and would be taken into the \x00 escape; the size 6
    // is given because the zero bytes would end a plain C string.
    EXPECT_EQ(testsupport::ReadFileBytes(file),
              std::string("\x02\x00\x00\x00"
                          "ab",
                          6));

    CMarker* m = Add("S", MT_SCALAR);
    // Eight different bytes, so a wrong byte order shows; the low byte 08 must come first in the
    // file.
    m->m_startTimes = {0x0102030405060708};
    m->m_values1 = {-2};
    doc.SaveUndoStep(UK_EDIT_OCCURRENCE, m);
    EXPECT_EQ(fs::path(NewestFile()).filename().string(), "0001_" + std::to_string(getpid()) + ".vkund");
    // Each array is a four-byte count followed by its elements: 4 for the index, 4 + 8 for one
    // time, 4 for none, 4 + 2 for one 16-bit value, 4 for none, 30 bytes in all.
    const std::string expected("\x00\x00\x00\x00"  // marker index
                               "\x01\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01"  // start times
                               "\x00\x00\x00\x00"  // end times
                               "\x01\x00\x00\x00\xFE\xFF"  // values 1
                               "\x00\x00\x00\x00",  // values 2
                               30);
    EXPECT_EQ(testsupport::ReadFileBytes(NewestFile()), expected);
}

TEST_F(UndoStoreTest, CommentIsRestoredAlsoWhenEmpty)
{
    // This step holds the empty comment, which the second undo must write back over the text
    // instead of treating it as nothing to restore.
    doc.SaveUndoStep(UK_EDIT_PROJECT_INFO, nullptr);
    doc.SetComment("new text");
    doc.SaveUndoStep(UK_EDIT_PROJECT_INFO, nullptr);
    doc.SetComment("newer");
    doc.Undo();
    EXPECT_EQ(doc.GetComment(), "new text");
    doc.Undo();
    EXPECT_EQ(doc.GetComment(), "");
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(UndoStoreTest, RemovedMarkerComesBackInPlace)
{
    Add("A");
    CMarker* b = Add("B", MT_LEVEL_INTERVAL);
    Add("C");
    b->m_comment = "desc";
    b->m_startEventId = 30;
    b->m_endEventId = 31;
    b->m_exportEnds = false;
    b->m_key = 'B';
    b->m_show = true;
    b->m_color = 0x010203;
    b->m_sound = 4;
    b->SetLevel1(-7);
    b->SetLevelOperator(3);
    b->m_startTimes = {10, 20};
    b->m_endTimes = {15, 25};

    // With true the deletion saves its own undo step; with false, as in later tests, it leaves
    // none.
    doc.DeleteMarker(b, true);
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "C"}));
    frame.hints.clear();
    doc.Undo();
    ASSERT_EQ(Names(), (std::vector<std::string> {"A", "B", "C"}));
    // Looked up again, because b pointed to the marker that was deleted.
    const CMarker* r = doc.GetMarker(1);
    EXPECT_EQ(r->GetType(), MT_LEVEL_INTERVAL);
    EXPECT_EQ(r->m_comment, "desc");
    EXPECT_EQ(r->m_startEventId, 30);
    EXPECT_EQ(r->m_endEventId, 31);
    EXPECT_TRUE(r->m_exportStarts);
    EXPECT_FALSE(r->m_exportEnds);
    EXPECT_EQ(r->m_key, 'B');
    EXPECT_TRUE(r->m_show);
    EXPECT_EQ(r->m_color, 0x010203u);
    EXPECT_EQ(r->m_sound, 1);  // not part of the snapshot
    EXPECT_EQ(r->GetLevel1(), -7);
    EXPECT_EQ(r->GetLevelOperator(), 3);
    EXPECT_EQ(r->m_startTimes, (std::vector<int64_t> {10, 20}));
    EXPECT_EQ(r->m_endTimes, (std::vector<int64_t> {15, 25}));
    EXPECT_EQ(doc.GetIntervalMarkerCount(), 1);
    // An undo with no step sends one reset; bringing back a marker must send exactly two.
    EXPECT_EQ(std::count(frame.hints.begin(), frame.hints.end(), HINT_MARKERS_RESET), 2);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(UndoStoreTest, OccurrenceStepsRestoreTheArrays)
{
    for (int kind :
         {UK_ADD_OCCURRENCE, UK_EDIT_OCCURRENCE, UK_REMOVE_OCCURRENCE, UK_REMOVE_ALL_OCCURRENCES}) {
        CVidarraDoc d;
        CMarker* c = d.AppendMarker(std::make_unique<CMarker>("C", MT_COORDINATES));
        c->InsertCoordinates(10, 1, 2);
        c->InsertCoordinates(20, 3, 4);
        d.SaveUndoStep(kind, c);
        c->RemoveOccurrence(0);
        // The arrays now hold 20 and 30, two entries as at the save, so the contents and not just
        // the count must come back.
        c->InsertCoordinates(30, 5, 6);
        d.Undo();
        EXPECT_EQ(c->m_startTimes, (std::vector<int64_t> {10, 20})) << kind;
        EXPECT_EQ(c->m_values1, (std::vector<int16_t> {1, 3})) << kind;
        EXPECT_EQ(c->m_values2, (std::vector<int16_t> {2, 4})) << kind;
    }
}

TEST_F(UndoStoreTest, ValidFlagsOfEveryChannel)
{
    doc.SetChannelCount(3);
    // The flag lists differ in length, 2 and 3, so the step has to keep each channel's list
    // separately.
    doc.GetChannel(0)->m_valid = {true, false};
    doc.GetChannel(2)->m_valid = {false, false, true};
    doc.SaveUndoStep(UK_INVALIDATE_WAVEFORMS, nullptr);
    doc.GetChannel(0)->m_valid = {false, false};
    doc.GetChannel(2)->m_valid = {true, true, true};
    doc.Undo();
    EXPECT_EQ(doc.GetChannel(0)->m_valid, (std::vector<bool> {true, false}));
    EXPECT_EQ(doc.GetChannel(2)->m_valid, (std::vector<bool> {false, false, true}));

    // Saves its own step, which is why no SaveUndoStep call comes before this undo.
    doc.MarkAllWaveformsValid();
    doc.Undo();
    EXPECT_EQ(doc.GetChannel(2)->m_valid, (std::vector<bool> {false, false, true}));
}

TEST_F(UndoStoreTest, UndoOfAddRemovesExactlyTheAddedMarkers)
{
    Add("A");
    Add("B");
    // A generated Frame marker lands at position 0, not at the end.
    CMarker* frames = AddFrames(doc, {1, 2});
    doc.DeleteMarker(frames, false);
    auto f = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    CMarker* fp = doc.InsertMarkerAt(0, std::move(f));
    // Position 0 matters: an undo that simply removed the last marker would take B and leave the
    // Frame marker.
    doc.SaveUndoStep(UK_ADD_MARKER, fp);
    doc.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "B"}));

    // An import adds several markers in one step.
    CMarker* x = Add("X");
    CMarker* y = Add("Y");
    doc.SaveUndoStepAddedMarkers({x, y});
    doc.SaveUndoStepAddedMarkers({});  // nothing imported: no step
    EXPECT_EQ(doc.GetUndoStore().GetStepCount(), 1);
    doc.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "B"}));

    // AddMarker records the step itself.
    doc.AddMarker(std::make_unique<CMarker>("Z", MT_TIME));
    doc.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "B"}));
}

TEST_F(UndoStoreTest, TwoUndosRestoreInReverseOrderAndDeleteTheirFiles)
{
    CMarker* a = Add("A");
    a->InsertTime(5, false);
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    a->InsertTime(6, false);
    // The second step holds the name A and the times 5 and 6, the first only the time 5. The first
    // undo therefore gives back the name and keeps two occurrences, and the second leaves one.
    doc.SaveUndoStep(UK_EDIT_MARKER, a);
    a->m_name = "renamed";
    const auto files = doc.GetUndoStore().GetFileNames();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& f : files)
        EXPECT_TRUE(fs::exists(f));
    EXPECT_EQ(doc.GetUndoMenuText(), "Undo Edit Marker Definition");
    doc.Undo();
    EXPECT_EQ(a->m_name, "A");
    EXPECT_EQ(a->GetOccurrenceCount(), 2);
    doc.Undo();
    EXPECT_EQ(a->GetOccurrenceCount(), 1);
    for (const auto& f : files)
        EXPECT_FALSE(fs::exists(f));

    // Step numbers are reused after an undo.
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    EXPECT_EQ(fs::path(NewestFile()).filename().string().substr(0, 5), "0000_");
}

TEST_F(UndoStoreTest, UndoAfterReorderingFollowsTheStoredIndex)
{
    Add("A");
    CMarker* b = Add("B");
    b->InsertTime(1, false);
    doc.DeleteMarker(doc.GetMarker(0), true);  // B moves to index 0
    // The step stores index 0 for B. Its undo has to run before A returns at index 0 and pushes B
    // to 1; in the other order the stored index would name A.
    doc.SaveUndoStep(UK_REMOVE_ALL_OCCURRENCES, b);
    b->RemoveAllOccurrences();
    doc.Undo();
    EXPECT_EQ(b->GetOccurrenceCount(), 1);
    doc.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "B"}));
    // The same object as before: undo refills B instead of replacing it.
    EXPECT_EQ(doc.GetMarker(1), b);
}

TEST_F(UndoStoreTest, DamagedSnapshotsChangeNothingAndKeepTheStep)
{
    CMarker* a = Add("A", MT_SCALAR);
    a->InsertScalar(10, 1);
    a->InsertScalar(20, 2);
    doc.SaveUndoStep(UK_REMOVE_OCCURRENCE, a);
    a->RemoveOccurrence(0);
    const std::string file = NewestFile();
    const std::string whole = testsupport::ReadFileBytes(file);

    // Bytes 0 to 3 hold the marker index and bytes 4 to 7 the count of start times, so replacing
    // bytes 4 to 7 damages the count alone. A huge or negative count must be refused before it is
    // used as a size.
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 1),  // short file
        whole.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4) + whole.substr(8),  // huge count
        whole.substr(0, 4) + std::string("\xFF\xFF\xFF\xFF", 4) + whole.substr(8),  // negative count
        std::string(),
    };
    // The Messages pane follows "Undoing" with the failure, as the box tells it.
    auto lastLogLines = [] {
        const ZentLog& log = ZentLog::Instance();
        const int n = log.GetCounter();
        return n < 1 ? std::vector<std::string> {}
                     : std::vector<std::string> {log.GetMessageText(n - 1), log.GetMessageText(n)};
    };
    // The same step serves each round, since a failed undo keeps it; the marker must stay as it
    // was after the removal, with the single time 20.
    for (const std::string& bytes : damaged) {
        ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
        sink.shown.clear();
        doc.Undo();
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "Cannot get undo data!\n" + file + ": it ends early or is damaged");
        EXPECT_EQ(lastLogLines(),
                  (std::vector<std::string> {"Undoing",
                                             "Undo failed: cannot get undo data from " + file +
                                                 ": it ends early or is damaged"}));
        EXPECT_EQ(a->m_startTimes, std::vector<int64_t> {20});
        EXPECT_EQ(doc.GetUndoStore().GetStepCount(), 1);
    }
    fs::remove(file);
    sink.shown.clear();
    doc.Undo();  // the file is gone: reported, kept
    EXPECT_EQ(sink.shown.at(0).text, "Cannot get undo data!\n" + file + ": No such file or directory");
    EXPECT_EQ(
        lastLogLines(),
        (std::vector<std::string> {
            "Undoing", "Undo failed: cannot get undo data from " + file + ": No such file or directory"}));
    EXPECT_EQ(doc.GetUndoStore().GetStepCount(), 1);

    // With the original bytes back, the step that failed five times restores both times.
    ASSERT_TRUE(testsupport::WriteFileBytes(file, whole));
    doc.Undo();
    EXPECT_EQ(a->m_startTimes, (std::vector<int64_t> {10, 20}));
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(UndoStoreTest, SnapshotOfAMissingMarkerIsConsumed)
{
    CMarker* a = Add("A");
    doc.SaveUndoStep(UK_EDIT_MARKER, a);
    // The step points at index 0 of a list that is now empty. Unlike a damaged file, this drops
    // the step without a message.
    doc.DeleteMarker(a, false);
    sink.shown.clear();
    EXPECT_FALSE(doc.GetUndoStore().Undo());
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(UndoStoreTest, StepThatCannotBeWrittenIsReportedAndNotRecorded)
{
    // A file where the Temp folder should be: every step file fails to open.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.path() + "Temp", "not a folder"));
    CMarker* a = Add("A");
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    EXPECT_FALSE(doc.CanUndo());
    // The edit counts even though its step is lost.
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(sink.shown.size(), 1u);
    const std::string expected = "Cannot save undo data!\nError opening file: " + dir.path() + "Temp/0000_" +
        std::to_string(getpid()) + ".vkund\nError cause: Not a directory";
    EXPECT_EQ(sink.shown[0].text, expected);
}

TEST_F(UndoStoreTest, ClearDeletesEveryFile)
{
    CMarker* a = Add("A");
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    doc.SaveUndoStep(UK_EDIT_MARKER, a);
    const auto files = doc.GetUndoStore().GetFileNames();
    doc.ClearUndo();
    EXPECT_FALSE(doc.CanUndo());
    for (const auto& f : files)
        EXPECT_FALSE(fs::exists(f));
}

// The frame table is the Frame marker itself: undoing a change of its times, its removal or
// its addition changes the frames the document answers with.
TEST_F(UndoStoreTest, FrameTableFollowsUndo)
{
    CMarker* frames = AddFrames(doc, {1000, 2000, 3000, 4000, 5000});
    doc.SaveUndoStep(UK_EDIT_OCCURRENCE, frames);
    // Written straight into the marker, with no call that tells the document, so the lookup has to
    // notice the change itself. 9000 lies past the last frame and gives the last index: 1 with two
    // frames, 4 with five.
    frames->m_startTimes = {1000, 2000};
    EXPECT_EQ(doc.FindFrameAtTicks(9000), 1);
    doc.Undo();
    EXPECT_EQ(doc.GetFrameCount(), 5);
    EXPECT_EQ(doc.FindFrameAtTicks(9000), 4);
    EXPECT_EQ(doc.GetFrameTime(4), 5000);

    doc.DeleteMarker(frames, true);
    // Without a Frame marker, lookups give -1; the same holds below for a marker with no times.
    EXPECT_EQ(doc.FindFrameAtTicks(2500), -1);
    EXPECT_EQ(doc.GetFrameTime(0), -1);
    doc.Undo();
    EXPECT_EQ(doc.GetFrameCount(), 5);
    EXPECT_EQ(doc.FindFrameAtTicks(2500), 1);

    // Undoing the step of a shrink to nothing leaves no stale table behind either way.
    doc.SaveUndoStep(UK_REMOVE_ALL_OCCURRENCES, doc.FindFrameMarker());
    doc.FindFrameMarker()->RemoveAllOccurrences();
    EXPECT_EQ(doc.FindFrameAtTicks(2500), -1);
    doc.Undo();
    EXPECT_EQ(doc.FindFrameAtTicks(2500), 1);
}

// Step files are made new: a link at the next step's name (or a stale file of an earlier run with
// the same process id) is removed itself and never written through; the file a link names keeps
// its bytes.
TEST_F(UndoStoreTest, StepFilesAreMadeNewNeverThroughALink)
{
    const std::string precious = dir.file("precious.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(precious, "precious"));
    CMarker* a = Add("A");
    a->InsertTime(5, false);
    // The first round's step stays, so the second plants its file under number 0001.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link);
        const std::string name = NextStepFile();
        if (link)
            ASSERT_EQ(::symlink(precious.c_str(), name.c_str()), 0);
        else
            ASSERT_TRUE(testsupport::WriteFileBytes(name, "stale step of an earlier run"));
        doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
        EXPECT_TRUE(sink.shown.empty());
        EXPECT_EQ(NewestFile(), name);
        struct stat st { };
        // lstat does not follow links, so this proves that the link itself was replaced by a
        // regular file; 0600 lets only the owner read and write it.
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(testsupport::ReadFileBytes(precious), "precious");
    }
    // Both steps hold the single time 5, so the first undo removes 6 and the second changes
    // nothing.
    a->InsertTime(6, false);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(a->m_startTimes, std::vector<int64_t> {5});
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_EQ(testsupport::ReadFileBytes(precious), "precious");
}

// A FIFO at the next step's name neither blocks the edit nor takes the snapshot: the user is told
// that the undo data cannot be kept, and the edit goes on. Undo reads back only the regular file
// it wrote: a FIFO or a link put in its place is refused, without blocking, and the step kept.
TEST_F(UndoStoreTest, StepFilesThatAreNoRegularFilesAreRefusedWithoutBlocking)
{
    CMarker* a = Add("A");
    a->InsertTime(5, false);
    const std::string name = NextStepFile();
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    {
        // A blocking open of a FIFO waits for the other end, which would hang the test; the
        // watchdog must not have fired when the save returns.
        testsupport::FifoWatchdog watchdog({name}, std::chrono::seconds(3),
                                           testsupport::FifoWatchdog::Side::Writers);
        doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
        EXPECT_FALSE(watchdog.Fired()) << "the snapshot went into the FIFO";
    }
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown.at(0).text,
              "Cannot save undo data!\nError opening file: " + name +
                  "\nError cause: it is not a regular file");
    // A link or a stale file is replaced, but a FIFO is left where it is, so the test has to
    // remove it before the next save.
    EXPECT_TRUE(IsFifo(name));
    ASSERT_EQ(::unlink(name.c_str()), 0);

    // The failed save was not counted, so this step gets the same number and name.
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    a->InsertTime(6, false);
    const std::string whole = testsupport::ReadFileBytes(name);
    const std::string copy = dir.file("copy.vkund");
    ASSERT_TRUE(testsupport::WriteFileBytes(copy, whole));
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo);
        ASSERT_EQ(::unlink(name.c_str()), 0);
        // The link leads to a complete copy of the snapshot, so only the file type can be the
        // reason for the refusal.
        ASSERT_EQ(fifo ? ::mkfifo(name.c_str(), 0600) : ::symlink(copy.c_str(), name.c_str()), 0);
        sink.shown.clear();
        {
            testsupport::FifoWatchdog watchdog({name}, std::chrono::seconds(3));
            EXPECT_FALSE(doc.GetUndoStore().Undo());
            EXPECT_FALSE(watchdog.Fired()) << "undo blocked on the FIFO";
        }
        EXPECT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown.at(0).text, "Cannot get undo data!\n" + name + ": it is not a regular file");
        EXPECT_EQ(a->m_startTimes, (std::vector<int64_t> {5, 6}));
        EXPECT_EQ(doc.GetUndoStore().GetStepCount(), 1);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(copy), whole);
}

// A step file is never larger than the snapshot written to it: a huge one (sparse here) is
// refused before any of it is read, and the step is kept for when the file is whole again.
TEST_F(UndoStoreTest, StepFileLargerThanItsSnapshotIsRefusedUnread)
{
    CMarker* a = Add("A");
    a->InsertTime(5, false);
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, a);
    a->InsertTime(6, false);
    const std::string name = NewestFile();
    const std::string whole = testsupport::ReadFileBytes(name);
    // The file grows to 2^28 bytes, 268435456, with zeros after the snapshot. Its start is still
    // valid, so only the size can give it away.
    ASSERT_EQ(::truncate(name.c_str(), off_t {1} << 28), 0);
    sink.shown.clear();
    EXPECT_FALSE(doc.GetUndoStore().Undo());
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown.at(0).text,
              "Cannot get undo data!\n" + name + ": it is larger than " + std::to_string(whole.size()) +
                  " bytes");
    EXPECT_EQ(a->m_startTimes, (std::vector<int64_t> {5, 6}));
    EXPECT_TRUE(doc.CanUndo());

    // Overwriting with the original bytes brings the size back to the limit, and the kept step
    // works.
    ASSERT_TRUE(testsupport::WriteFileBytes(name, whole));
    EXPECT_TRUE(doc.GetUndoStore().Undo());
    EXPECT_EQ(a->m_startTimes, std::vector<int64_t> {5});
}
