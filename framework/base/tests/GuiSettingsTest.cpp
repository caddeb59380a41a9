/*
 * Checks that settings trees keep their values through XML text and files, that damaged or
 * unsuitable files are refused with a reason, and that trouble with key store files is told to the
 * user once. Most tests fill one CZentSettingsNode made for saving, then read the result into a
 * second one made for loading and compare. The key store root, the message sink, the full-disk
 * switch and the locale are shared by the process, so a test that changes one puts it back before
 * it ends.
 */
#include "framework/base/GuiSettings.h"
#include "framework/base/ZentLog.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/Registry.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The same DoPropExchange call writes or reads: the second constructor argument of the node
// decides, false for saving and true for loading.
TEST(SettingsNodeTest, RoundTripsKeysAndNestedNodesThroughText)
{
    CZentSettingsNode out("Settings", false);
    CZentGUIOptions gui;
    gui.m_nTheme = 4;
    gui.m_bTextBelowIcons = true;
    // Line ends, quotes, "&" and "<" must be escaped in an XML attribute. An unescaped line end
    // would come back as a space, so this text shows whether the writer escapes it.
    gui.m_strTools = "Notepad\n\"a & b\" <c>\n";
    gui.DoPropExchange(out.GetSection("ZentGUI"));
    FrameWindowPlacement wp;
    wp.showCmd = 3;
    wp.ptMaxPosition_x = wp.ptMaxPosition_y = -1;
    wp.filled = true;
    wp.geometry = "AdnQywADAAA=";
    // A window may start left of the screen's origin, so the sign has to survive.
    wp.rcNormalPosition_x = -20;
    wp.rcNormalPosition_x2 = 1900;
    wp.DoPropExchange(out.GetSection("WindowPlacement"));
    // Asking for a section while saving creates it, here two levels deep.
    out.GetSection("Outer").GetSection("Inner").SetString("k", "v");

    std::string xml = out.ToXml();
    EXPECT_NE(xml.find("<Settings>"), std::string::npos);
    EXPECT_NE(xml.find("TextBelowToolbarIcons=\"1\""), std::string::npos);  // booleans as 1/0

    // A fresh node and fresh option objects, so the values compared below can come only from the
    // text.
    CZentSettingsNode in("Settings", true);
    ASSERT_TRUE(in.FromXml(xml));
    CZentGUIOptions gui2;
    gui2.DoPropExchange(in.GetSection("ZentGUI"));
    EXPECT_EQ(gui2.m_nTheme, 4);
    EXPECT_TRUE(gui2.m_bTextBelowIcons);
    // Left untouched in the first object; an option that is off must not come back as on.
    EXPECT_FALSE(gui2.m_bHideTitleBars);
    EXPECT_EQ(gui2.m_strTools, gui.m_strTools);
    FrameWindowPlacement wp2;
    wp2.DoPropExchange(in.GetSection("WindowPlacement"));
    EXPECT_EQ(wp2.showCmd, 3);
    EXPECT_EQ(wp2.rcNormalPosition_x, -20);
    EXPECT_EQ(wp2.rcNormalPosition_x2, 1900);
    EXPECT_TRUE(wp2.IsFilled());
    EXPECT_EQ(wp2.geometry, wp.geometry);
    EXPECT_EQ(in.GetSection("Outer").GetSection("Inner").GetString("k"), "v");
}

TEST(SettingsNodeTest, MissingKeysTakeTheirDefaults)
{
    CZentSettingsNode in("Settings", true);
    // The unknown section and its child must not make the load fail; they are simply not asked
    // for.
    ASSERT_TRUE(
        in.FromXml("<Settings><ZentGUI Tools=\"x\"/><Unknown a=\"1\"><Deeper/></Unknown></Settings>"));
    CZentGUIOptions gui;  // theme 2 before loading
    gui.DoPropExchange(in.GetSection("ZentGUI"));
    EXPECT_EQ(gui.m_nTheme, 6);  // a file without the key means Zentor Blue Vista
    EXPECT_EQ(gui.m_strTools, "x");
    FrameWindowPlacement wp;
    wp.DoPropExchange(in.GetSection("WindowPlacement"));  // no such node
    // With no node to read, the placement gets its default show command and stays unfilled, which
    // tells it apart from a stored placement.
    EXPECT_EQ(wp.showCmd, 1);
    EXPECT_FALSE(wp.IsFilled());
}

TEST(SettingsNodeTest, ValueTextsAreParsedStrictly)
{
    // Blanks around the number and a leading plus are accepted. A comma, trailing letters, an
    // empty text and 99999999999, which is above the int limit of 2147483647, are refused.
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"42", true, 42},  {"-7", true, -7},    {" 13 ", true, 13}, {"+5", true, 5},
                {"1,5", false, 0}, {"12abc", false, 0}, {"", false, 0},     {"99999999999", false, 0}};
    for (auto c : ints) {
        int v = 0;
        EXPECT_EQ(ParseSettingsInt(c.text, v), c.ok) << c.text;
        // The output is compared only after success; what it holds after a refusal is not part of
        // this check.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Besides 1 and 0 the words true and false count, in capitals too; "yes" and "2" are no
    // booleans.
    struct BoolCase {
        const char* text;
        bool ok;
        bool value;
    } bools[] = {{"1", true, true},      {"0", true, false},    {"true", true, true},
                 {"FALSE", true, false}, {"yes", false, false}, {"2", false, false}};
    for (auto c : bools) {
        bool v = false;
        EXPECT_EQ(ParseSettingsBool(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // A garbled value falls back to the default.
    CZentSettingsNode in("Settings", true);
    // Both keys are present but unreadable. The theme must become 6, the default of a missing key,
    // and not stay at the 2 of a new options object.
    ASSERT_TRUE(in.FromXml("<Settings><ZentGUI ZentGUITheme=\"blue\" HideTitleBars=\"maybe\"/></Settings>"));
    CZentGUIOptions gui;
    gui.DoPropExchange(in.GetSection("ZentGUI"));
    EXPECT_EQ(gui.m_nTheme, 6);
    EXPECT_FALSE(gui.m_bHideTitleBars);
}

TEST(SettingsNodeTest, DamagedOrForeignTextIsRefusedAndLeavesTheNode)
{
    const char* bad[] = {
        "",
        "not xml at all",
        "<Settings><ZentGUI ZentGUITheme=\"2\">",  // cut short
        "<Layout><ZentGUI/></Layout>",  // another root
        "<Settings></Settings><Settings/>",  // two roots
        "<?xml version=\"1.0\"?><Settings><a b=\"1\" b=\"2\"/></Settings>",  // repeated attribute
    };
    for (const char* text : bad) {
        // Each text gets its own node holding one value, so the last check in the loop shows that
        // a failed parse neither clears nor replaces what was there.
        CZentSettingsNode in("Settings", true);
        in.SetString("keep", "me");
        std::string error;
        EXPECT_FALSE(in.FromXml(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(in.GetString("keep"), "me") << text;
    }
    // Nesting far deeper than any file of ours.
    std::string deep;
    // The tags are never closed, so the text is refused in any case; what matters is that the
    // reader returns instead of running out of stack at this depth.
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    CZentSettingsNode in("Settings", true);
    EXPECT_FALSE(in.FromXml("<Settings>" + deep));
}

TEST(SettingsNodeTest, NumbersIgnoreACommaDecimalLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    std::string saved = old ? old : "C";
    // A failed setlocale changes nothing, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    CZentSettingsNode out("Settings", false);
    // Long enough for digit grouping: a writer that followed the German locale could produce
    // 1.234.567.
    int v = 1234567;
    out.ExchangeInt("n", v, 0);
    std::string xml = out.ToXml();
    // Put back before the check, so the tests that follow run in the locale they expect.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(xml.find("n=\"1234567\""), std::string::npos);
}

TEST(SettingsNodeTest, FilesAreWrittenWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    CZentSettingsNode out("Settings", false);
    out.GetSection("ZentGUI").SetString("ZentGUITheme", "4");
    std::string path = dir.file("Prog_gui.xml");
    ASSERT_TRUE(out.SaveFile(path));
    CZentSettingsNode in("Settings", true);
    ASSERT_TRUE(in.LoadFile(path));
    EXPECT_EQ(in.GetSection("ZentGUI").GetString("ZentGUITheme"), "4");

    // A folder that does not exist: a reason, and nothing else written.
    std::string error;
    // SaveFile does not create the missing folder; it fails and gives a reason.
    EXPECT_FALSE(out.SaveFile(dir.file("missing/Prog_gui.xml"), &error));
    EXPECT_FALSE(error.empty());
    // A missing file does not load.
    EXPECT_FALSE(in.LoadFile(dir.file("none.xml")));
}

// A full file system is named, and the previous file stays whole.
TEST(SettingsNodeTest, FullDiskIsNamedAndKeepsThePreviousFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("Prog_gui.xml");
    // Deliberately no XML: the old bytes are only compared, never parsed.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));
    CZentSettingsNode out("Settings", false);
    out.GetSection("ZentGUI").SetString("ZentGUITheme", "4");
    std::string error;
    // Switched on for this one save and off again before the checks, so that no other write fails.
    platform::SetAtomicFileFullDiskForTesting(true);
    const bool saved = out.SaveFile(path, &error);
    platform::SetAtomicFileFullDiskForTesting(false);
    EXPECT_FALSE(saved);
    // The system's own text for ENOSPC, passed on to the caller unchanged.
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
}

// Whatever the reader takes, the writer writes back so that it reads the same; a file the writer
// could not put back (control characters or broken text in a name) is refused with its reason,
// so a start never saves a settings file that the next start cannot read.
TEST(SettingsNodeTest, WhatLoadsIsSavedSoThatItLoadsTheSame)
{
    using namespace std::string_literals;
    // The test run must set this variable. The assertion ends the test before a null pointer is
    // made into a string.
    const char* source = std::getenv("VIDARRA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    testsupport::TempDir dir;
    // Either leaves the choice to the reader, but a text that loads must still save and load again
    // with the same result.
    enum Outcome { Refused, Loads, Either };
    const struct {
        const char* what;
        // A std::string and not a pointer, so that the case with a zero byte keeps the bytes after
        // it; its literal has the s suffix for the same reason.
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"found by fuzzing",
         testsupport::ReadFileBytes(std::string(source) + "/fuzz/regressions/settings/control-bytes-in-names.xml"),
         Refused},
        {"control byte in a key name", "<Settings><ZentGUI Zent\x01Theme=\"3\"/></Settings>", Refused},
        {"zero byte in a key name", "<Settings><ZentGUI Zent\0Theme=\"3\"/></Settings>"s, Refused},
        {"control byte in a node name", "<Settings><Zent\x02GUI/></Settings>", Refused},
        {"broken text in a key name", "<Settings><ZentGUI Zent\xC3Theme=\"3\"/></Settings>", Refused},
        {"control byte in a value", "<Settings><ZentGUI Tools=\"a\x03" "b\"/></Settings>", Either},
        {"line ends, quotes and non-ASCII text",
         "<Settings><ZentGUI Tools=\"a&#10;b&#13;&#9;c &amp; &quot;\xC3\xBC\"/><N\xC3\xBC_1/></Settings>", Loads},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the entry read from disk: with no bytes it could pass as refused although the
        // regression file was never tested.
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir.file("in.xml");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        CZentSettingsNode in("Settings", true);
        std::string error;
        if (!in.LoadFile(path, &error)) {
            // A refusal suits Refused and Either; only a text marked Loads must not end here.
            EXPECT_NE(c.outcome, Loads) << error;
            // rfind with position 0 matches only at the start, so this tests the beginning of the
            // reason and leaves the parser's detail in the brackets open.
            EXPECT_EQ(error.rfind("it is not a settings file (", 0), 0u) << error;
            continue;
        }
        EXPECT_NE(c.outcome, Refused) << "loaded";
        ASSERT_TRUE(in.SaveFile(dir.file("saved.xml"), &error)) << error;
        CZentSettingsNode again("Settings", true);
        ASSERT_TRUE(again.LoadFile(dir.file("saved.xml"), &error)) << error;
        // Comparing the XML of both trees covers each key and section at once, those unknown to
        // the options included.
        EXPECT_EQ(again.ToXml(), in.ToXml());
    }
}

TEST(PaneNodeNameTest, ReplacesCharactersThatCannotStandInNames)
{
    // The name is the title, the kind and the id joined by "_", with each unsuitable character
    // replaced by "_". So id -1 gives two in a row: one joins, one stands for the minus. A title
    // that starts with a digit gets an "N" in front, as an XML name cannot start with one.
    struct Case {
        const char* title;
        int kind, id;
        const char* expected;
    } cases[] = {
        {"Messages", 46063, 105, "Messages_46063_105"},
        {"File Info.x", 7, 104, "File_Info_x_7_104"},
        {"3D", 9, 101, "N3D_9_101"},
        {"Video", 4, -1, "Video_4__1"},
        {"a-b*c/d!e,f?g=h(i)j[k]l{m}n:o;p", 1, 102, "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_1_102"},
        {"Quote\"<&>'", 2, 103, "Quote______2_103"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         3, 101, "Gr__e_3_101"},  // one "_" per non-ASCII character
    };
    for (auto& c : cases)
        EXPECT_EQ(MakePaneNodeName(c.title, c.kind, c.id), c.expected) << c.title;
}

}  // namespace

// A settings or layout file that is a FIFO nobody writes to, or a link to an endless device, is
// refused at once with its reason; saving over such a link writes nothing there.
TEST(SettingsNodeTest, FilesThatAreNoRegularFilesAreRefusedAtOnce)
{
    testsupport::TempDir dir;
    // Opening a FIFO for reading normally waits until a writer opens it, so a careless load would
    // hang here.
    ASSERT_EQ(::mkfifo(dir.file("fifo_gui.xml").c_str(), 0600), 0);
    // Reading this device never reaches an end, so a reader that waits for the end of the file
    // would not return.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero_gui.xml").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("null_gui.xml").c_str()), 0);
    for (const char* name : {"fifo_gui.xml", "zero_gui.xml", "null_gui.xml"}) {
        SCOPED_TRACE(name);
        CZentSettingsNode in("Settings", true);
        std::string error;
        // Runs on a second thread, so that a blocked load shows up as a timeout and does not stop
        // the whole test program.
        auto load = std::async(std::launch::async, [&] { return in.LoadFile(dir.file(name), &error); });
        if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Let a reader stuck on the FIFO go, so the failure ends the test.
            const int writer = ::open(dir.file(name).c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the load blocked";
            // A non-blocking open for writing fails when nobody reads the FIFO, so there may be
            // nothing to close.
            if (writer >= 0)
                ::close(writer);
        }
        // get waits for the thread to finish, which is why a stuck reader has to be released
        // first.
        EXPECT_FALSE(load.get());
        EXPECT_EQ(error, "it is not a regular file");

        CZentSettingsNode out("Settings", false);
        out.GetSection("ZentGUI").SetString("ZentGUITheme", "4");
        // Saving gives the same reason as loading and does not replace the link or the FIFO by a
        // new file.
        EXPECT_FALSE(out.SaveFile(dir.file(name), &error));
        EXPECT_EQ(error, "it is not a regular file");
    }
    // stat runs after the save attempts: had one of them put a regular file in its place, the type
    // would differ.
    struct stat st { };
    ASSERT_EQ(::stat(dir.file("fifo_gui.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Values files of the key store that could not be read are told in one message: one file with
// what happens to it; many in a list short enough for the screen, with what happens to the
// regular ones and to the others.
TEST(OwnFileNoticesTest, UnreadableKeyStoreFilesAreToldInOneMessage)
{
    using platform::RegRoot;
    using platform::Registry;
    testsupport::TempDir dir;
    Registry::SetRootFolderForTests(dir.path() + "reg");
    (void)Registry::TakeUnreadableFiles();
    // Collects the messages for the checks below instead of showing them, as long as the scoped
    // object lives.
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    // Creates a key, puts garbage or a FIFO where its values file belongs and reads a value, since
    // the store notices a bad file only when it reads it. Returns the path that the message should
    // name.
    auto damaged = [&](const std::string& key, bool fifo) {
        EXPECT_TRUE(Registry::CreateKey(RegRoot::HKCU, key));
        const std::string file = dir.path() + "reg/HKCU/" + key + "/%values";
        if (fifo)
            EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            EXPECT_TRUE(testsupport::WriteFileBytes(file, "\x8f\x01\xfe garbage\n"));
        (void)Registry::GetString(RegRoot::HKCU, key, "v");
        return file;
    };

    // Nothing has gone wrong yet, so no message may appear.
    TellUnreadableKeyStoreFiles();
    EXPECT_TRUE(sink.shown.empty());

    const std::string one = damaged("One", false);
    TellUnreadableKeyStoreFiles();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "The stored settings cannot be read from the file " + one +
                                      ": it is not a values file of the key store.\nThe program uses their default "
                                      "values, and the file is replaced when they are next saved.");
    TellUnreadableKeyStoreFiles();  // told once
    EXPECT_EQ(sink.shown.size(), 1u);

    std::vector<std::string> many;
    // 14 damaged files and one FIFO make 15. The message lists the first 12, many[0] to many[11],
    // and counts the other three: many[12], many[13] and the FIFO.
    for (int i = 0; i < 14; ++i)
        many.push_back(damaged("Many" + std::to_string(i), false));
    // Noticed last, so its name is not in the list, yet it must still bring in the closing words
    // about files that are not regular.
    many.push_back(damaged("Fifo", true));
    TellUnreadableKeyStoreFiles();
    ASSERT_EQ(sink.shown.size(), 2u);
    const std::string& text = sink.shown[1].text;
    EXPECT_EQ(text.rfind("The stored settings cannot be read from these files:\n" + many[0] +
                             ": it is not a values file of the key store.\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find(many[12]), std::string::npos) << text;
    EXPECT_NE(text.find("\nand 3 more, named in the Messages pane.\nThe program uses their default values; the files "
                        "are replaced when their settings are next saved, except those that are not regular files: "
                        "these are left as they are, so changes to their settings are not kept."),
              std::string::npos)
        << text;
    Registry::SetRootFolderForTests("");
}

// Key files that stopped a key's settings being saved are told in one message naming each
// with its reason, and logged; each once.
TEST(OwnFileNoticesTest, KeyStoreFilesThatStopSavesAreToldOnce)
{
    using platform::RegRoot;
    using platform::Registry;
    testsupport::TempDir dir;
    Registry::SetRootFolderForTests(dir.path() + "reg");
    (void)Registry::TakeUnwritableFiles();
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    // Puts a folder where the key's lock file belongs, so the save fails. This also works when the
    // tests run as root, whom file permissions would not stop.
    auto lockedOut = [&](const std::string& key) {
        EXPECT_TRUE(Registry::CreateKey(RegRoot::HKCU, key));
        const std::string lock = dir.path() + "reg/HKCU/" + key + "/%lock";
        EXPECT_EQ(::mkdir(lock.c_str(), 0700), 0);
        EXPECT_FALSE(Registry::SetDword(RegRoot::HKCU, key, "v", 1));
        return lock;
    };

    TellUnwritableKeyStoreFiles();
    EXPECT_TRUE(sink.shown.empty());

    const std::string one = lockedOut("One");
    TellUnwritableKeyStoreFiles();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "The stored settings cannot be saved: the file " + one +
                                      " cannot be used: it is a folder.\nChanges to these settings are not kept.");
    const ZentLog& log = ZentLog::Instance();
    // The counter names the newest stored entry. The log text is the first sentence of the
    // message, without its full stop.
    EXPECT_EQ(log.GetMessageText(log.GetCounter()),
              "The stored settings cannot be saved: the file " + one + " cannot be used: it is a folder");
    // The save fails a second time on a file already told, so the call below must stay silent.
    EXPECT_FALSE(Registry::SetDword(RegRoot::HKCU, "One", "v", 2));
    TellUnwritableKeyStoreFiles();  // told once
    EXPECT_EQ(sink.shown.size(), 1u);

    // Declared in this order so that A fails before B; the message lists them in the same order.
    const std::string a = lockedOut("A"), b = lockedOut("B");
    TellUnwritableKeyStoreFiles();
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[1].text, "The stored settings cannot be saved: these files cannot be used:\n" + a +
                                      ": it is a folder.\n" + b +
                                      ": it is a folder.\nChanges to these settings are not kept.");
    Registry::SetRootFolderForTests("");
}
