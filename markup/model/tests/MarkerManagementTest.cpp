/*
 * Drives a real CVidarraDoc through the life of its markers: lookup, naming, key and event id
 * allocation, copying, deletion, creation and editing by dialog, with the undo steps and hints
 * that go along. The fixture registers a scripted FakeServices, so a test first queues dialog
 * answers or sets generator results, then calls the document, then reads the marker list,
 * services.calls, frame.hints and sink.shown. These records pile up across calls, so tests clear
 * them before a step whose entries they compare. Where a whole hint list is compared, its order
 * counts too.
 */
#include "markup/model/tests/MarkupTestSupport.h"

#include "markup/model/DocumentServices.h"
#include "markup/model/LoaderVKJ.h"
#include "markup/model/VidarraApp.h"
#include "platform/Rand15.h"

#include <gtest/gtest.h>

#include <deque>

using markuptest::AddFrames;
using markuptest::Isolated;

namespace {

// Scripted dialogs and generators.
class FakeServices : public IDocumentServices {
public:
    // Answers are taken from the front, one per dialog opened. An empty queue and a queued nullopt
    // both act as a cancelled dialog, so a test that queues nothing gets a cancel.
    std::deque<std::optional<MarkerDlgData>> dialogAnswers;
    bool generateOk = true;
    std::vector<int64_t> generatedTimes = {100, 200};
    // One entry per service call, in call order, so a test can show which editor ran and that no
    // other did.
    std::vector<std::string> calls;
    bool strobeAdds = false;

    std::optional<MarkerDlgData> MarkerDialog(CVidarraDoc&, CMarker* marker, bool option) override
    {
        calls.push_back(std::string(marker ? "edit" : "new") + (option ? "+option" : ""));
        if (dialogAnswers.empty())
            return std::nullopt;
        auto a = dialogAnswers.front();
        dialogAnswers.pop_front();
        return a;
    }
    void ZoneEditorForMarker(CVidarraDoc&, CMarker&) override { calls.push_back("zone editor for marker"); }
    void LevelEditor(CVidarraDoc&) override { calls.push_back("levels"); }
    void ZonesEditor(CVidarraDoc&) override { calls.push_back("zones"); }
    bool GenerateMarkerOccurrences(CVidarraDoc&, CMarker& m) override
    {
        calls.push_back("generate");
        if (generateOk)
            m.m_startTimes = generatedTimes;
        return generateOk;
    }
    bool GenerateIntervalOccurrences(CVidarraDoc&, CMarker& m) override
    {
        calls.push_back("intervals");
        if (generateOk) {
            m.m_startTimes = {1};
            m.m_endTimes = {2};
        }
        return generateOk;
    }
    // The marker goes straight into the document, and the return value says nothing about it. A
    // caller has to look at the marker list to learn whether one was created; strobeAdds switches
    // between the two situations.
    bool CreateCoordinateMarkersFromStrobes(CVidarraDoc& doc, bool) override
    {
        calls.push_back("strobes");
        if (strobeAdds)
            doc.AppendMarker(std::make_unique<CMarker>("Centroid Position", MT_COORDINATES));
        return true;  // claims success even when it added nothing
    }
};

class MarkerManagementTest : public ::testing::Test, public Isolated {
protected:
    // The constructor body runs after services and doc are built, so the registered pointer refers
    // to a finished object. The destructor body runs before the members are destroyed, so the
    // pointer is cleared while services still exists and cannot dangle into the next test.
    MarkerManagementTest() { SetDocumentServices(&services); }
    ~MarkerManagementTest() override { SetDocumentServices(nullptr); }

    // Ownership moves to the document and the returned pointer is borrowed: do not use it once the
    // marker is deleted. Adding a marker this way leaves no undo step, so step counts in the tests
    // come from the calls under test alone.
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

    // Declared before doc and therefore destroyed after it, because members go in reverse order of
    // declaration.
    FakeServices services;
    CVidarraDoc doc;
};

// Builds what a confirmed dialog hands back. The type choice counts from zero while marker types
// count from one, hence type - 1: type 3 is stored as choice 2. The ids, key and colour differ
// from the defaults of a new marker (-1, 0 and 255), so finding them in a marker proves that they
// were copied from the dialog.
MarkerDlgData Dialog(const std::string& name, int type, bool generate = false)
{
    MarkerDlgData d;
    d.name = name;
    d.typeChoice = type - 1;
    d.generateOccurrences = generate;
    d.startEventId = 20;
    d.endEventId = 21;
    d.key = 'Q';
    d.color = 0x112233;
    d.show = true;
    d.comment = "from the dialog";
    return d;
}

}  // namespace

TEST_F(MarkerManagementTest, LookupsReturnTheFirstMatch)
{
    CMarker* a = Add("Walk");
    a->m_key = 'W';
    a->m_startEventId = 12;
    a->m_endEventId = 13;
    // Differs from the first marker's name only in case and shares its key, so the lookup by 'W'
    // has two candidates and must give the one earlier in the list.
    CMarker* b = Add("walk");
    b->m_key = 'W';
    CMarker* f = Add("Frame Marker", MT_FRAME);
    Add("Frame 2", MT_FRAME);
    // NextFreeKey hands out '?' once the real keys are used up, so several markers may carry it.
    // It identifies none of them, and a lookup by it has to fail.
    Add("No key left")->m_key = '?';
    EXPECT_EQ(doc.FindMarkerByName("walk"), b);  // case-sensitive
    EXPECT_EQ(doc.FindMarkerByName("WALK"), nullptr);
    EXPECT_EQ(doc.FindMarkerByKey('W'), a);
    EXPECT_EQ(doc.FindMarkerByKey('?'), nullptr);
    EXPECT_EQ(doc.FindMarkerByEventId(12), a);
    EXPECT_EQ(doc.FindMarkerByEndEventId(13), a);
    // Start and end ids are searched separately: 13 is the end id of the first marker, so the
    // search by start id misses it.
    EXPECT_EQ(doc.FindMarkerByEventId(13), nullptr);
    EXPECT_EQ(doc.FindFrameMarker(), f);
    EXPECT_EQ(doc.GetMarkerIndex(f), 2);
    CMarker stranger("x", MT_TIME);
    EXPECT_EQ(doc.GetMarkerIndex(&stranger), -1);
}

TEST_F(MarkerManagementTest, EventIdsSkipUsedAndReservedOnes)
{
    // With no markers at all, allocation starts at 11, and 257 to 261 already count as in use
    // although no marker holds them.
    EXPECT_EQ(doc.NextFreeEventId(), 11);
    for (int id : {257, 258, 259, 260, 261})
        EXPECT_TRUE(doc.IsEventIdInUse(id));
    EXPECT_FALSE(doc.IsEventIdInUse(256));
    CMarker* a = Add("A");
    a->m_startEventId = 11;
    a->m_endEventId = 12;
    Add("B")->m_startEventId = 13;
    EXPECT_EQ(doc.NextFreeEventId(), 14);
    // Fills 14 to 256, so together with 11, 12 and 13 every id from 11 up to the reserved block is
    // taken. The next candidates, 257 to 261, are refused, which leaves 262.
    for (int id = 14; id < 257; ++id)
        Add("m" + std::to_string(id))->m_startEventId = id;
    EXPECT_EQ(doc.NextFreeEventId(), 262);
}

TEST_F(MarkerManagementTest, KeysRunThroughDigitsAndLettersThenQuestionMark)
{
    Add("has 3")->m_key = '3';
    std::string keys;
    // No marker is added between the calls, so the changing results show that the document
    // remembers which keys it has handed out. The digits 1 to 9 without the used 3 give 8 keys and
    // the letters 26, which makes 34 calls before the supply ends; 0 is not offered.
    for (int i = 0; i < 34; ++i)
        keys += static_cast<char>(doc.NextFreeKey());
    EXPECT_EQ(keys, "12456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(doc.NextFreeKey(), '?');
    EXPECT_EQ(doc.NextFreeKey(), '?');
}

TEST_F(MarkerManagementTest, UniqueNames)
{
    Add("Frame Marker");
    Add("Walk");
    Add("Walk_1");
    EXPECT_EQ(doc.MakeUniqueMarkerName("Frame Marker"), "Frame Marker_1");
    // The suffix is appended again until the name is free, not counted up: Walk and Walk_1 are
    // both taken, so the result is Walk_1_1 and not Walk_2.
    EXPECT_EQ(doc.MakeUniqueMarkerName("Walk"), "Walk_1_1");
    EXPECT_EQ(doc.MakeUniqueMarkerName("Run"), "Run");
}

TEST_F(MarkerManagementTest, CopyNames)
{
    const struct {
        std::vector<std::string> existing;
        std::string copyOf;
        std::string expected;
    } cases[] = {
        {{"Walk"}, "Walk", "Copy of Walk"},
        {{"Walk", "Copy of Walk"}, "Walk", "Copy 2 of Walk"},
        {{"Walk", "Copy of Walk", "Copy 2 of Walk"}, "Walk", "Copy 3 of Walk"},
        {{"Copy of Walk", "Copy 2 of Walk", "Copy 3 of Walk"}, "Walk", "Copy 4 of Walk"},
        {{"Walk7", "Copy of Walk7", "Copy 2 of Walk7"}, "Walk7", "Copy 3 of Walk7"},
    };
    for (const auto& c : cases) {
        CVidarraDoc d;
        for (const auto& n : c.existing)
            d.AppendMarker(std::make_unique<CMarker>(n, MT_TIME));
        // The name arrives with its prefix, in the form CMarker::CreateCopyOf produces. The marker
        // is not in the document yet, so it cannot collide with itself, and only the number has to
        // rise until no listed marker has the name. The source need not exist: the fourth row has
        // no plain Walk.
        auto m = std::make_unique<CMarker>("Copy of " + c.copyOf, MT_TIME);
        d.MakeUniqueCopyName(m.get());
        EXPECT_EQ(m->m_name, c.expected);
    }
    // Names that do not begin with "Copy ".
    const struct {
        std::vector<std::string> existing;
        std::string name;
        std::string expected;
    } plain[] = {
        {{"Walk7"}, "Walk7", "Walk8"},
        {{"Walk"}, "Walk", "Walk 1"},
        {{"Walk", "Walk 1"}, "Walk", "Walk 2"},
        {{"W99999999999999999999"}, "W99999999999999999999", "W99999999999999999999 1"},  // too long a number
        {{"Copy x"}, "Copy x", "Another Copy of Copy x"},
        {{"Copy 9223372036854775807 of W"},
         "Copy 9223372036854775807 of W",
         "Another Copy of Copy 9223372036854775807 of W"},
    };
    // A trailing number is raised by one; without one, a space and a number are added, counting
    // from 1 until the name is free. Twenty nines do not fit into 64 bits, so they are treated as
    // text. A name starting with "Copy " whose number is absent or cannot be raised gets "Another
    // Copy of " in front: 9223372036854775807 is the largest signed 64-bit value, and adding one
    // would overflow.
    for (const auto& c : plain) {
        CVidarraDoc d;
        for (const auto& n : c.existing)
            d.AppendMarker(std::make_unique<CMarker>(n, MT_TIME));
        auto m = std::make_unique<CMarker>(c.name, MT_TIME);
        d.MakeUniqueCopyName(m.get());
        EXPECT_EQ(m->m_name, c.expected) << c.name;
    }
}

TEST_F(MarkerManagementTest, CopyMarkerGivesFreshKeyIdsAndName)
{
    CMarker* frames = AddFrames(doc, {1, 2, 3});
    frames->m_key = 'F';
    CMarker* walk = Add("Walk", MT_INTERVAL);
    walk->m_startEventId = 11;
    walk->m_endEventId = 13;  // 12 is free but the copy's start takes it... next free after that
    Add("Copy of Walk");
    doc.SelectMarker(0);
    frame.hints.clear();

    CMarker* copy = doc.CopyMarker(walk);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_name, "Copy 2 of Walk");
    EXPECT_EQ(copy->GetType(), MT_INTERVAL);
    EXPECT_EQ(copy->m_key, '1');
    EXPECT_EQ(copy->m_startEventId, 12);
    EXPECT_EQ(copy->m_endEventId, 14);  // 13 belongs to Walk
    EXPECT_EQ(doc.GetMarkerIndex(copy), 3);
    EXPECT_EQ(doc.GetSelectedMarkerIndex(), 0);  // the copy is not selected
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_MARKER_DEFS_CHANGED});
    EXPECT_TRUE(doc.IsModified());

    // The copy of a frame marker becomes a Time marker with the same times. If it kept its type
    // there would be two frame markers, and the frame lookup would depend on their order.
    CMarker* frameCopy = doc.CopyMarker(frames);
    EXPECT_EQ(frameCopy->GetType(), MT_TIME);
    EXPECT_EQ(frameCopy->m_startTimes, frames->m_startTimes);
    EXPECT_EQ(doc.FindFrameMarker(), frames);
    // Counts Walk and "Copy 2 of Walk". The marker added by hand as "Copy of Walk" has the default
    // Time type and does not count.
    EXPECT_EQ(doc.GetIntervalMarkerCount(), 2);
}

TEST_F(MarkerManagementTest, CopyEndIdNeverLandsOnAReservedId)
{
    for (int id = 11; id < 256; ++id)
        Add("m" + std::to_string(id))->m_startEventId = id;
    // The source holds id 11 and the copy's start takes 256, the last id before the reserved
    // block. Simply using start plus one for the end would give 257, so the end id must pass the
    // same in-use check, which leads to 262.
    CMarker* copy = doc.CopyMarker(doc.GetMarker(0));
    EXPECT_EQ(copy->m_startEventId, 256);
    EXPECT_EQ(copy->m_endEventId, 262);
}

TEST_F(MarkerManagementTest, DeleteMarkerMovesTheIndicesSafely)
{
    for (const char* n : {"A", "B", "C", "D"})
        Add(n);
    doc.GetMarker(1)->m_startTimes = {5, 6};
    // C has a single occurrence while occurrence 1 of B is selected. If that index outlived the
    // deletion of B, it would point past the end of C's times.
    doc.GetMarker(2)->m_startTimes = {7};
    doc.SelectMarker(1);
    doc.SelectOccurrence(1);
    doc.SetFindFollowsSelection(false);
    doc.SetFindMarker(1);
    doc.SetLoopMarker(1);
    frame.hints.clear();

    // Deleting the selected marker: the selection names the next marker, without an occurrence.
    doc.DeleteMarker(doc.GetMarker(1), true);
    EXPECT_EQ(Names(), (std::vector<std::string> {"A", "C", "D"}));
    EXPECT_EQ(doc.GetSelectedMarkerIndex(), 1);
    EXPECT_EQ(doc.GetSelectedMarker()->m_name, "C");
    EXPECT_EQ(doc.GetSelectedOccurrence(), -1);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 1);  // at the removed index: kept
    EXPECT_EQ(doc.GetLoopMarker(), -1);  // may not be an interval marker any more
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_MARKER_SELECTED, HINT_MARKER_DEFS_CHANGED}));

    // Deleting a marker in front of the selection and the find marker.
    doc.SetFindMarker(2);
    // A leaves index 0. The selection moves from 1 to 0 and so stays with C, whereas the find
    // marker, which named D at index 2, is cleared instead of being moved.
    doc.DeleteMarker(doc.GetMarker(0), true);
    EXPECT_EQ(Names(), (std::vector<std::string> {"C", "D"}));
    EXPECT_EQ(doc.GetSelectedMarker()->m_name, "C");
    EXPECT_EQ(doc.GetFindMarkerIndex(), -1);

    // Deleting the last marker while it is selected.
    doc.SelectMarker(1);
    doc.DeleteMarker(doc.GetMarker(1), false);
    EXPECT_EQ(doc.GetSelectedMarker(), nullptr);

    // Not in the list: nothing at all.
    frame.hints.clear();
    CMarker stranger("x", MT_TIME);
    doc.DeleteMarker(&stranger, true);
    EXPECT_TRUE(frame.hints.empty());
    // The two deletions called with true left one step each. The one called with false recorded
    // nothing, and neither did the attempt on a marker outside the list.
    EXPECT_EQ(doc.GetUndoStore().GetStepCount(), 2);
}

TEST_F(MarkerManagementTest, DeletingThePendingMarkerCancelsTheEntry)
{
    CMarker* a = Add("A", MT_SCALAR);
    // A pending occurrence refers to its marker both by pointer and by index, so deleting that
    // marker has to clear both. The hint that ends the value entry must come out ahead of any
    // other hint of the deletion.
    doc.SetPendingOccurrence(a, 100, 0, true);
    frame.hints.clear();
    doc.DeleteMarker(a, false);
    EXPECT_EQ(doc.GetPendingMarker(), nullptr);
    EXPECT_EQ(doc.GetPendingIndex(), -1);
    EXPECT_EQ(frame.hints.front(), HINT_END_VALUE_ENTRY);
}

TEST_F(MarkerManagementTest, NewMarkerByDialog)
{
    services.dialogAnswers.push_back(std::nullopt);
    EXPECT_EQ(doc.NewMarkerByDialog(), nullptr);
    EXPECT_EQ(doc.GetMarkerCount(), 0);
    EXPECT_FALSE(doc.CanUndo());  // nothing was added, nothing to undo

    Add("Walk");
    // The typed name is already taken, so it goes through the same suffix rule as
    // MakeUniqueMarkerName and becomes Walk_1. Ids, key and colour are used as the dialog gave
    // them.
    services.dialogAnswers.push_back(Dialog("Walk", MT_INTERVAL));
    frame.hints.clear();
    CMarker* m = doc.NewMarkerByDialog();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_name, "Walk_1");
    EXPECT_EQ(m->GetType(), MT_INTERVAL);
    EXPECT_EQ(m->m_startEventId, 20);
    EXPECT_EQ(m->m_endEventId, 21);
    EXPECT_EQ(m->m_key, 'Q');
    EXPECT_EQ(m->m_color, 0x112233u);
    EXPECT_TRUE(m->m_show);
    EXPECT_EQ(doc.GetSelectedMarker(), m);
    EXPECT_EQ(doc.GetIntervalMarkerCount(), 1);
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_MARKER_SELECTED, HINT_MARKER_DEFS_CHANGED}));
    EXPECT_EQ(frame.ensureActivePaneCalls, 1);  // not after the cancelled dialog
    EXPECT_EQ(doc.GetUndoMenuText(), "Undo Add Marker Definition");
}

// What the user typed as the comment of a new marker stays with it, also when a later step
// that removed the marker is undone.
TEST_F(MarkerManagementTest, NewMarkerKeepsTheCommentTypedInItsDialog)
{
    // Both ways of creation are tried, because a marker with generated occurrences passes through
    // the generator as well as the dialog, and the comment must survive either way.
    for (const bool generate : {false, true}) {
        MarkerDlgData d = Dialog(generate ? "Rearing" : "Sniffing", MT_TIME, generate);
        d.comment = "nose poking the floor";
        services.dialogAnswers.push_back(d);
        CMarker* m = doc.NewMarkerByDialog();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_comment, "nose poking the floor") << "generated: " << generate;
    }
    doc.DeleteMarker(doc.FindMarkerByName("Sniffing"), true);
    ASSERT_EQ(doc.FindMarkerByName("Sniffing"), nullptr);
    doc.Undo();
    // Looked up afresh after the undo, since the pointer from before the deletion may no longer be
    // valid.
    const CMarker* back = doc.FindMarkerByName("Sniffing");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_comment, "nose poking the floor");

    // Saved and opened again.
    CVidarraApp app;
    const std::string path = dir.file("comment.vkj");
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));
    // Loading into a second document makes sure that the comments come from the saved file and not
    // from markers still in memory.
    CVidarraDoc reopened;
    ASSERT_TRUE(CLoaderVKJ(&reopened).Load(path, true, true, false));
    for (const char* name : {"Sniffing", "Rearing"}) {
        const CMarker* m = reopened.FindMarkerByName(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->m_comment, "nose poking the floor") << name;
    }
}

TEST_F(MarkerManagementTest, GeneratedMarkersByType)
{
    // Time: generated, appended, selected, shown.
    services.dialogAnswers.push_back(Dialog("Tick", MT_TIME, true));
    CMarker* t = doc.NewMarkerByDialog();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_startTimes, services.generatedTimes);
    EXPECT_EQ(doc.GetSelectedMarker(), t);

    // Frame: goes to position 0 and becomes the frame table.
    services.generatedTimes = {4000, 8000};
    // Loop and find index both name Tick at 0. The frame marker is inserted in front of it, so
    // Tick moves to 1 and both stored indices must move along. Following is off because the new
    // frame marker becomes the selection, and the find marker is meant to stay with Tick.
    doc.SetLoopMarker(0);
    doc.SetFindFollowsSelection(false);
    doc.SetFindMarker(0);
    services.dialogAnswers.push_back(Dialog("ignored", MT_FRAME, true));
    CMarker* f = doc.NewMarkerByDialog();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_name, "Frame Marker");
    EXPECT_EQ(doc.GetMarkerIndex(f), 0);
    EXPECT_EQ(doc.GetSelectedMarkerIndex(), 0);
    EXPECT_EQ(doc.GetLoopMarker(), 1);  // still names the marker it named
    EXPECT_EQ(doc.GetFindMarker(), t);  // so does the find marker
    doc.SetFindFollowsSelection(true);
    EXPECT_EQ(doc.GetFrameCount(), 2);
    // The last frame lies at 8000, and the data end is one past it.
    EXPECT_EQ(doc.GetDataEnd(), 8001);

    // Interval cancelled: its own marker goes again, nothing to undo for it.
    services.generateOk = false;
    const int steps = doc.GetUndoStore().GetStepCount();
    services.dialogAnswers.push_back(Dialog("Span", MT_INTERVAL, true));
    EXPECT_EQ(doc.NewMarkerByDialog(), nullptr);
    EXPECT_EQ(doc.FindMarkerByName("Span"), nullptr);
    EXPECT_EQ(doc.GetUndoStore().GetStepCount(), steps);
    EXPECT_EQ(doc.GetMarkerCount(), 2);

    // Scalar: asks first; cancel gives nothing; OK gives "Faked Scalar" filled up to the data end.
    doc.SetDataEnd(8000);
    sink.answers = {platform::IDCANCEL, platform::IDOK};
    EXPECT_EQ(doc.GenerateMarker(MT_SCALAR, "x"), nullptr);
    // Takes the second queued answer. The times start at 0, lie 800 apart and stop before the data
    // end of 8000, which makes ten, each with one value in m_values1.
    CMarker* s = doc.GenerateMarker(MT_SCALAR, "x");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_name, "Faked Scalar");
    EXPECT_TRUE(s->m_show);
    EXPECT_EQ(s->m_startTimes,
              (std::vector<int64_t> {0, 800, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200}));
    EXPECT_EQ(s->m_values1.size(), s->m_startTimes.size());
    EXPECT_EQ(sink.shown.back().text, "This will generate some random, fake Scalar data.");
    EXPECT_EQ(sink.shown.back().buttons, platform::MsgButtons::OkCancel);

    // Coordinates: when nothing was created the result is null, never an older marker.
    sink.answers = {platform::IDOK};
    // The fake reports success here without adding anything. Comparing the flag of an existing
    // marker catches the case where an older marker is taken for the new one and gets shown.
    const bool oldShow = t->m_show;
    EXPECT_EQ(doc.GenerateMarker(MT_COORDINATES, "x"), nullptr);
    EXPECT_EQ(t->m_show, oldShow);
    EXPECT_EQ(sink.shown.back().text, "This will generate some random, fake Coordinate data.");
    services.strobeAdds = true;
    sink.answers = {platform::IDOK};
    CMarker* c = doc.GenerateMarker(MT_COORDINATES, "x");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_name, "Centroid Position");
    EXPECT_TRUE(c->m_show);

    // Level and Zone Interval run their editor.
    services.calls.clear();
    CMarker* l = doc.GenerateMarker(MT_LEVEL_INTERVAL, "Lv");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetLevelOperator(), 1);
    EXPECT_EQ(services.calls, std::vector<std::string> {"levels"});  // a Scalar marker exists
    CMarker* z = doc.GenerateMarker(MT_ZONE_INTERVAL, "Zn");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(services.calls, (std::vector<std::string> {"levels", "zones"}));  // a Coordinates marker exists
}

TEST_F(MarkerManagementTest, EditMarkerCopiesTheDialogFields)
{
    CMarker* z = Add("Zone", MT_ZONE_INTERVAL);
    EXPECT_FALSE(doc.EditMarker(z, true, false));  // cancelled
    EXPECT_FALSE(doc.CanUndo());

    MarkerDlgData d = Dialog("Zone 2", MT_ZONE_INTERVAL);
    d.zoneOption = true;
    services.dialogAnswers.push_back(d);
    services.calls.clear();
    // The last argument reaches the dialog as its option flag and is logged as "edit+option". The
    // zoneOption in the answer then opens the zone editor for this marker, after the dialog has
    // closed.
    EXPECT_TRUE(doc.EditMarker(z, true, true));
    EXPECT_EQ(services.calls, (std::vector<std::string> {"edit+option", "zone editor for marker"}));
    EXPECT_EQ(z->m_name, "Zone 2");
    EXPECT_EQ(z->m_comment, "from the dialog");
    EXPECT_EQ(z->m_key, 'Q');
    EXPECT_EQ(doc.GetUndoMenuText(), "Undo Edit Marker Definition");
    doc.Undo();
    // The undo writes the old values back into the same object, so z can still be read directly.
    // Key 0 and the empty comment are what Add left there.
    EXPECT_EQ(z->m_name, "Zone");
    EXPECT_EQ(z->m_key, 0);
    EXPECT_EQ(z->m_comment, "");
}

TEST_F(MarkerManagementTest, CommandsWithoutSelectionAsk)
{
    doc.OnEditSelectedMarker();
    doc.OnDeleteSelectedMarker();
    doc.OnCopySelectedMarker();
    ASSERT_EQ(sink.shown.size(), 3u);
    for (const auto& s : sink.shown)
        EXPECT_EQ(s.text, "Please select a Marker first.");
    doc.OnLevelsEditor();
    EXPECT_EQ(sink.shown.back().text,
              "There are no Scalar Markers. The Level Editor only works with Scalar Markers.");
    doc.OnZonesEditor();
    EXPECT_EQ(sink.shown.back().text,
              "There are no Coordinate Markers. The Zones Editor only works with Coordinate Markers.");
    // The document holds no markers, so none of the five commands can change one, yet two of these
    // hints are sent. A refused command may still announce a change.
    EXPECT_EQ(std::count(frame.hints.begin(), frame.hints.end(), HINT_MARKER_DEFS_CHANGED), 2);
}

TEST_F(MarkerManagementTest, AssignKeysAndColorsByEventId)
{
    SeedRandomColor(1);
    // The first six ids have fixed colours, and 244 also has a fixed key, 'F'. The other markers,
    // including the one with id 30, take the keys '1' to '6' in list order.
    const int ids[] = {244, 247, 248, 249, 258, 259, 30};
    for (int id : ids)
        Add("m" + std::to_string(id))->m_startEventId = id;
    doc.AssignKeysAndColors();
    const struct {
        int key;
        uint32_t color;
    } expected[] = {{'F', 0xFF0000}, {'1', 0x0000FF}, {'2', 0x00FF00}, {'3', 0xFF0000},
                    {'4', 0x00FF00}, {'5', 0x0000FF}, {'6', 0}};
    for (int i = 0; i < 7; ++i) {
        const CMarker* m = doc.GetMarker(i);
        EXPECT_TRUE(m->m_show);
        EXPECT_EQ(m->m_key, expected[i].key) << i;
        // Id 30 has no fixed colour and gets a random one, so the 0 in the last expected row is
        // not compared.
        if (i < 6) {
            EXPECT_EQ(m->m_color, expected[i].color) << i;
        }
    }
    // The random colour stays inside 0x00BBGGRR.
    EXPECT_EQ(doc.GetMarker(6)->m_color & 0xFF000000u, 0u);
}

TEST(RandomColor, ThreeFifteenBitDrawsScaledTo255)
{
    SeedRandomColor(1);
    platform::Rand15 r(1);
    // Each draw is 0 to 32767, so the scaling gives 0 to 255 and the product stays within an int:
    // 16384 becomes 127. The three draws are separate statements because C++ does not fix the
    // order in which operands of one expression are evaluated, and red has to take the first draw,
    // green the second and blue the third.
    const int red = r.Next() * 255 / 32767;
    const int green = r.Next() * 255 / 32767;
    const int blue = r.Next() * 255 / 32767;
    EXPECT_EQ(RandomColor(), static_cast<uint32_t>(red | green << 8 | blue << 16));
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(RandomColor() & 0xFF000000u, 0u);
}
