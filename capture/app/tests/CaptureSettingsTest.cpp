// The capture frame's settings file commands offscreen: the load at start-up with its message
// codes, the save dialogs (start folder, overwrite, refused names, a failed save that keeps the
// previous file and Config.txt), Load Settings with a damaged line, the background image beside
// the file, and the factory reset.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/CapturePanes.h"
#include "framework/widgets/MessagesPane.h"
#include "platform/AtomicFile.h"
#include "platform/DialogProvider.h"
#include "tools/testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

using capturetest::Logged;
using capturetest::PaneRows;
using capturetest::WaitFor;
using platform::ScopedDialogProvider;
using platform::ScriptedDialogProvider;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A version-5 file with tracker mode 1, the prefix "AB" and two zones.
std::string SampleSettings()
{
    // The text comes from WriteSettingsText rather than from a literal, so tests that look for
    // "ImageQuality=" or "BodyThreshold=" depend on the writer's own spelling. The arena is
    // created before the zones are added and is handed to the writer with the filter, and
    // StartLoadsTheFileNamedInConfigAndSwitchesToItsMode expects it defined again after a load.
    platform::TrackerFilter f;
    CFilterArena arena(&f);
    arena.CreateArena();
    f.SetTrackerMode(1);
    f.SetFileNamePrefix("AB");
    f.SetBodyThreshold(61);
    f.AddEllipseZone(320, 240, 50, 30, 0, 3);
    f.AddRectangleZone(100, 100, 20, 10, 0, 3);
    return WriteSettingsText(f, nullptr, &arena);
}

// Adds to the capture frame fixture a Config.txt writer, scripted file dialogs and readers for
// what was told and logged. A test prepares the files first and calls Start() afterwards, because
// the frame reads Config.txt while it starts.
class CaptureSettingsTest : public capturetest::CaptureFrameFixture {
protected:
    // The full-disk switch is global, and a failed ASSERT leaves a test before its own reset.
    // Clearing it here keeps later tests from inheriting failing writes.
    ~CaptureSettingsTest() override { platform::SetAtomicFileFullDiskForTesting(false); }

    // Only the settings file varies; the folders are left empty and the preview values are zero.
    // The ASSERT returns from this helper only, so a failed write is recorded but the calling test
    // goes on.
    void WriteConfig(const std::string& settingsPath)
    {
        ASSERT_TRUE(
            WriteFileBytes(home.file("Config.txt"),
                           "Version=2\nEquipment=Zentor HNQ\nRecording Dir=\nArchive Dir=\nUpdate Dir=\n"
                           "Preview W=0\nPreview H=0\nPreview X=0\nPreview Y=0\nVideo Size=Full\n"
                           "Settings File=" +
                               settingsPath + "\n"));
    }

    // Reads Config.txt again from disk instead of asking the frame, so it proves what the next
    // start would find.
    std::string ConfigSettingsFile()
    {
        CaptureConfig c;
        EXPECT_EQ(ReadConfigFile(home.file("Config.txt"), c), ConfigReadResult::Read);
        return c.settingsFile;
    }

    std::unique_ptr<CMainFrame> Start() { return StartFrame(QSize(800, 600)); }

    // An index past the last box gives an empty string. Failure messages can therefore print
    // Box(0) even when no box was shown, and a missing box fails a comparison instead of reading
    // outside the vector.
    std::string Box(size_t i) const { return i < sink.shown.size() ? sink.shown[i].text : std::string(); }
    // The log store's text of the last entry with the code; empty when there is none.
    static std::string StoreText(const std::string& code)
    {
        // The loop does not stop at the first match, so with several entries of one code the
        // newest text wins. GetCounter() is used as the last valid index, which is why the bound
        // is inclusive.
        const ZentLog& log = ZentLog::Instance();
        std::string text;
        for (int i = 0; i <= log.GetCounter(); ++i)
            if (log.GetCode(i) == code)
                text = log.GetMessageText(i);
        return text;
    }

    // Declared before scopedDialogs because members are destroyed in reverse order: the scope that
    // points at this provider ends while the provider still exists. Tests queue paths in
    // fileAnswers and read the requests back from calls.
    ScriptedDialogProvider dialogs;
    ScopedDialogProvider scopedDialogs {&dialogs};
};

TEST_F(CaptureSettingsTest, StartLoadsTheFileNamedInConfigAndSwitchesToItsMode)
{
    const std::string path = home.file("Lab.txt");
    ASSERT_TRUE(WriteFileBytes(path, SampleSettings()));
    WriteConfig(path);
    auto frame = Start();
    // The values below are those of SampleSettings. Mode 1, the prefix and the two zones differ
    // from what a start without a settings file or a factory reset gives, so they can only have
    // come from the file.
    platform::TrackerFilter* f = frame->GetFilter();
    EXPECT_EQ(f->GetTrackerMode(), 1);
    EXPECT_EQ(f->GetFileNamePrefix(), "AB");
    EXPECT_EQ(f->GetBodyThreshold(), 61);
    EXPECT_EQ(f->GetZoneCount(), 2);
    EXPECT_TRUE(frame->GetSettingsArena()->IsArenaDefined());
    EXPECT_EQ(frame->GetSettingsPath(), path);
    // The background path is the settings path with its extension replaced, Lab.txt giving
    // Lab.bin. It is set even though no such image exists yet.
    EXPECT_EQ(frame->GetBackgroundPath(), home.file("Lab.bin"));
    EXPECT_TRUE(Logged("C113"));
    EXPECT_FALSE(Logged("C115"));  // no background image beside it
    EXPECT_TRUE(sink.shown.empty()) << Box(0);
    // The code has to reach the log file on disk as well as the store in memory that Logged looks
    // at.
    EXPECT_NE(ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("C113"), std::string::npos);
    frame->close();
}

TEST_F(CaptureSettingsTest, StartWithoutASettingsFile)
{
    // Named but missing: C110, and Config.txt forgets the name so the next start says C112.
    WriteConfig(home.file("Gone.txt"));
    // A missing file is no reason for a message box: the start only logs it, keeps tracker mode 0
    // and empties the name in Config.txt.
    auto frame = Start();
    EXPECT_TRUE(Logged("C110"));
    EXPECT_EQ(ConfigSettingsFile(), "");
    EXPECT_EQ(frame->GetFilter()->GetTrackerMode(), 0);
    frame->close();
    // The log store is one object for the whole process. Without clearing it, the C110 of the
    // first start would still be found and the check after the second start would fail.
    ZentLog::Instance().Clear();
    auto second = Start();
    EXPECT_TRUE(Logged("C112"));
    EXPECT_FALSE(Logged("C110"));
    EXPECT_TRUE(sink.shown.empty());
    second->close();
}

// A foreign, an unknown-version or an empty file: its box, C108 in the logs, nothing applied,
// and the paths stay empty.
TEST_F(CaptureSettingsTest, StartWithAForeignFile)
{
    // The cases differ in where reading has to stop: no version line, a version that is not known,
    // one of two digits where looking at the first digit alone would mislead, and no content at
    // all. The empty file has a box of its own.
    const struct {
        const char* text;
        const char* box;
    } cases[] = {
        {"[General]\nMode=1\n", "C109"},
        {"Version=7\nMode=1\nImageQuality=20\n", "C109"},
        {"Version=10\nMode=1\n", "C109"},
        {"", "C904"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The log store and the list of boxes outlive a round, so both are emptied here; otherwise
        // the count of one box and the absence of C113 would depend on the earlier cases.
        ZentLog::Instance().Clear();
        sink.shown.clear();
        const std::string path = home.file("Foreign.txt");
        ASSERT_TRUE(WriteFileBytes(path, c.text));
        WriteConfig(path);
        auto frame = Start();
        ASSERT_EQ(sink.shown.size(), 1u);
        // The expected text is looked up in the message table, so rewording a message there does
        // not break this test, while showing the wrong code's text does.
        EXPECT_EQ(Box(0), FindCaptureMessageCode(c.box)->boxText);
        EXPECT_EQ(sink.shown[0].title, "Vidarra Capture");
        EXPECT_TRUE(Logged("C108"));
        EXPECT_FALSE(Logged("C113"));
        EXPECT_EQ(frame->GetSettingsPath(), "");
        // Compared with a newly made filter. The version 7 case carries ImageQuality=20, so a
        // reader that applied values before judging the version would be noticed here.
        EXPECT_EQ(frame->GetFilter()->GetImageQuality(), platform::TrackerFilter().GetImageQuality());
        // Unlike a missing file, a file that is refused keeps its name in Config.txt.
        EXPECT_EQ(ConfigSettingsFile(), path);
        frame->close();
    }
}

TEST_F(CaptureSettingsTest, SaveAsWritesTheFileAndPointsConfigAtIt)
{
    auto frame = Start();
    // The prefix is a marker that must turn up in the second file too, which shows that the writer
    // takes the filter's current state.
    frame->GetFilter()->SetFileNamePrefix("Q");
    // The extension is in capitals to show that the comparison ignores case: the name is kept as
    // typed and does not become Mine.TXT.txt.
    const std::string path = home.file("ZentorData/Mine.TXT");
    dialogs.fileAnswers.push_back(path);
    frame->GetCommandTable().Execute(ID_FILE_SAVE_SETTINGS_AS);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "save");
    EXPECT_EQ(dialogs.calls[0].startFolder, home.file("ZentorData/"));
    EXPECT_NE(dialogs.calls[0].filter.find("*.TXT"), std::string::npos);
    // "Version=5" and its line break are exactly ten characters, so this checks the complete first
    // line.
    EXPECT_EQ(ReadFileBytes(path).substr(0, 10), "Version=5\n");
    EXPECT_EQ(frame->GetSettingsPath(), path);
    EXPECT_EQ(frame->GetBackgroundPath(), home.file("ZentorData/Mine.bin"));
    EXPECT_EQ(ConfigSettingsFile(), path);
    EXPECT_TRUE(Logged("C116"));

    // A name without an extension gets ".txt"; a new file proposes "Settings.txt".
    dialogs.fileAnswers.push_back(home.file("ZentorData/Plain"));
    frame->SaveSettingsNew();
    // calls[1] is the second dialog of the test. SaveSettingsNew proposes the default name
    // although a settings path is already known from the save before.
    EXPECT_EQ(dialogs.calls[1].defaultName, "Settings.txt");
    EXPECT_EQ(frame->GetSettingsPath(), home.file("ZentorData/Plain.txt"));
    EXPECT_NE(ReadFileBytes(home.file("ZentorData/Plain.txt")).find("FileNamePrefix=Q\n"), std::string::npos);
    EXPECT_TRUE(sink.shown.empty()) << Box(0);
    frame->close();
}

TEST_F(CaptureSettingsTest, AFailedSaveKeepsThePreviousFileThePathsAndConfig)
{
    auto frame = Start();
    const std::string first = home.file("First.txt");
    dialogs.fileAnswers.push_back(first);
    frame->SaveSettingsAs();
    // These bytes are the reference for the failed overwrite further down. They must not be empty,
    // or an emptied file would pass for an unchanged one.
    const std::string before = ReadFileBytes(first);
    ASSERT_FALSE(before.empty());

    // The filter now differs from First.txt, so the final comparison would show an overwrite that
    // got through.
    frame->GetFilter()->SetBodyThreshold(3);
    // From here both saves fail, first under a new name and then over the existing file. That
    // gives three boxes in order: the refusal for Second.txt, the overwrite question, and the
    // refusal for First.txt.
    platform::SetAtomicFileFullDiskForTesting(true);
    dialogs.fileAnswers.push_back(home.file("Second.txt"));
    frame->SaveSettingsAs();
    sink.answers.push_back(platform::IDYES);  // overwrite First.txt
    frame->OnSaveSettings();
    platform::SetAtomicFileFullDiskForTesting(false);

    ASSERT_EQ(sink.shown.size(), 3u);
    const std::string second = "The settings cannot be stored in the file \"" + home.file("Second.txt") + "\": ";
    // rfind with position 0 tests for a prefix. The text after the colon is the system's reason,
    // which is left unchecked here.
    EXPECT_EQ(Box(0).rfind("C917 " + second, 0), 0u) << Box(0);
    EXPECT_EQ(Box(1), "File " + first + " exists. Overwrite it?");
    const std::string again = "The settings cannot be stored in the file \"" + first + "\": ";
    EXPECT_EQ(Box(2).rfind("C917 " + again, 0), 0u) << Box(2);
    // The store keeps the message without the code in front, and StoreText returns the newest
    // entry, which belongs to the second failure.
    EXPECT_EQ(StoreText("C917").rfind(again, 0), 0u) << StoreText("C917");
    struct stat st { };
    // A stat that fails means that nothing was left under the new name, not even an empty or
    // partial file.
    EXPECT_NE(::stat(home.file("Second.txt").c_str(), &st), 0);
    EXPECT_EQ(ReadFileBytes(first), before);
    // The path changes only after a successful save. Had the failed Save As moved it to
    // Second.txt, the later save would have asked about that file instead.
    EXPECT_EQ(frame->GetSettingsPath(), first);
    EXPECT_EQ(ConfigSettingsFile(), first);
    EXPECT_NE(ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("\tC917\t" + second), std::string::npos);
    frame->close();
}

// A capture log that cannot be written (a lab's file-size limit below it, as on a full disk) is
// told once in the messages pane, naming the file and the reason, while the messages go on showing
// there; the file keeps its whole lines only, and the notice comes again only after a line was
// written once more.
TEST_F(CaptureSettingsTest, ACaptureLogThatCannotBeWrittenIsToldOnceInTheMessagesPane)
{
    auto frame = Start();
    frame->OnShowPane(IDP_CAPTURE_MESSAGES);
    const std::string log = CCaptureLog::Instance().GetPath();
    ASSERT_EQ(log, home.file("VDXCaptureLog1.txt"));
    // The row starts with a space because pane rows begin with their code and a space, and this
    // notice has no code. "File too large" is the system's text for a write beyond the file-size
    // limit.
    const std::string notice = " The capture log \"" + log +
        "\" cannot be written: File too large. Its messages are shown here but not kept.";
    // Counts rows equal to the whole notice, so a second notice or a changed wording shows up. The
    // rows are fetched anew at each call because the pane keeps filling.
    auto count = [&](const std::string& row) {
        const std::vector<std::string> rows = PaneRows(*frame);
        return std::count(rows.begin(), rows.end(), row);
    };
    auto rowsOf = [&](const std::string& code) {
        const std::vector<std::string> rows = PaneRows(*frame);
        return std::count_if(rows.begin(), rows.end(),
                             [&](const std::string& r) { return r.rfind(code + " ", 0) == 0; });
    };
    // Past the end of the log, and a few bytes into a line (the cut line is taken back out).
    for (const int64_t margin : {0, 5}) {
        SCOPED_TRACE(margin);
        // Taken anew in each round, since the successful save at the end of the round before has
        // made the log longer.
        const std::string before = ReadFileBytes(log);
        ASSERT_FALSE(before.empty());
        const auto shownBefore = rowsOf("C917");
        {
            // The limit counts from the log's present size. For a log of 900 bytes it is 900 in
            // the first round, where not one byte fits, and 905 in the second, where a line starts
            // and is cut. The inner block lifts the limit before the log is read and written
            // again.
            testsupport::FileSizeLimit limit(static_cast<int64_t>(before.size()) + margin);
            for (const char* name : {"A.txt", "B.txt"}) {
                dialogs.fileAnswers.push_back(home.file(name));
                frame->SaveSettingsAs();
            }
        }
        // The settings file met the limit too: both refusals reach the pane, the notice once.
        const long notices = margin == 0 ? 1 : 2;
        // Rows reach the pane with a delay, so the test waits for both refusals. The notice is
        // counted only afterwards, when a surplus one would already stand among them.
        EXPECT_TRUE(WaitFor([&] { return rowsOf("C917") == shownBefore + 2; }));
        EXPECT_EQ(count(notice), notices);
        // Byte for byte the same as before: in the second round the few bytes that still fitted
        // under the limit must be gone again.
        EXPECT_EQ(ReadFileBytes(log), before);
        // Written again: nothing more is told (the pane shows rows in order), and the next failure
        // is told anew.
        const auto savedBefore = rowsOf("C116");
        dialogs.fileAnswers.push_back(home.file("Kept.txt"));
        sink.answers.push_back(platform::IDYES);
        frame->SaveSettingsAs();
        EXPECT_TRUE(WaitFor([&] { return rowsOf("C116") > savedBefore; }));
        // The log has grown and still starts with its old content, so writing resumed at the end
        // and the file was not started over.
        EXPECT_GT(ReadFileBytes(log).size(), before.size());
        EXPECT_EQ(ReadFileBytes(log).rfind(before, 0), 0u);
        EXPECT_EQ(count(notice), notices);
    }
    frame->close();
}

TEST_F(CaptureSettingsTest, SaveAsksBeforeOverwritingAndNoChoosesAnotherName)
{
    auto frame = Start();
    const std::string first = home.file("First.txt");
    dialogs.fileAnswers.push_back(first);
    frame->SaveSettingsAs();
    // A new threshold marks the content, so the checks below can tell which of the two files
    // received this save.
    frame->GetFilter()->SetBodyThreshold(4);
    sink.answers.push_back(platform::IDNO);
    dialogs.fileAnswers.push_back(home.file("Other.txt"));
    frame->OnSaveSettings();
    // The first call belongs to the Save As above. The second shows that No opened a save dialog
    // instead of giving up the save.
    EXPECT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(ReadFileBytes(first).find("BodyThreshold=4\n"), std::string::npos);
    EXPECT_NE(ReadFileBytes(home.file("Other.txt")).find("BodyThreshold=4\n"), std::string::npos);
    // No file answer is queued this time: Other.txt has become the current file, so Yes overwrites
    // it without a dialog.
    sink.answers.push_back(platform::IDYES);
    frame->GetFilter()->SetBodyThreshold(5);
    frame->OnSaveSettings();
    EXPECT_NE(ReadFileBytes(home.file("Other.txt")).find("BodyThreshold=5\n"), std::string::npos);
    frame->close();
}

TEST_F(CaptureSettingsTest, ANameWhoseBackgroundWouldBeItselfIsRefused)
{
    auto frame = Start();
    // The background path only swaps the extension for .bin, so x.bin would get x.bin again and
    // the image would be written over the settings.
    for (const char* name : {"x.bin", "Settings.bin"}) {
        sink.shown.clear();
        dialogs.fileAnswers.push_back(home.file(name));
        frame->SaveSettingsAs();
        ASSERT_EQ(sink.shown.size(), 1u) << name;
        EXPECT_NE(Box(0).find("cannot be a settings file"), std::string::npos);
        struct stat st { };
        EXPECT_NE(::stat(home.file(name).c_str(), &st), 0) << name;
    }
    // A refused name must not become the current path, or the next plain save would use it.
    EXPECT_EQ(frame->GetSettingsPath(), "");
    frame->close();
}

TEST_F(CaptureSettingsTest, LoadSettingsAppliesTheFileReportsADamagedLineAndSwitchesTheMode)
{
    auto frame = Start();
    std::string text = SampleSettings();
    const size_t at = text.find("ImageQuality=");
    text.replace(at, text.find('\n', at) - at, "ImageQuality=?");
    const std::string path = home.file("Damaged.txt");
    ASSERT_TRUE(WriteFileBytes(path, text));
    // -1 is no mode of these tests, so the check below also fails when the signal never comes.
    int applied = -1;
    QObject::connect(frame.get(), &CMainFrame::settingsApplied, [&applied](int mode) { applied = mode; });
    // Read before the load: a value that cannot be parsed must leave the filter's present setting
    // alone, while the other lines are still applied.
    const int quality = frame->GetFilter()->GetImageQuality();
    dialogs.fileAnswers.push_back(path);
    frame->GetCommandTable().Execute(ID_FILE_LOAD_SETTINGS);
    EXPECT_EQ(dialogs.calls.at(0).kind, "open");
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(frame->GetFilter()->GetTrackerMode(), 1);
    EXPECT_EQ(frame->GetFilter()->GetImageQuality(), quality);
    EXPECT_EQ(frame->GetFilter()->GetFileNamePrefix(), "AB");
    EXPECT_EQ(frame->GetFilter()->GetZoneCount(), 2);
    EXPECT_TRUE(Logged("C114"));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(Box(0).find("Line 3"), std::string::npos) << Box(0);
    // A damaged file still counts as loaded, so Config.txt remembers it for the next start.
    EXPECT_EQ(ConfigSettingsFile(), path);
    frame->close();
}

TEST_F(CaptureSettingsTest, DamagedLinesAreToldWithTheirCodeAndCount)
{
    auto frame = Start();
    // One and two broken lines cover the singular and the plural of the logged count.
    const struct {
        std::vector<const char*> keys;
        const char* count;
    } cases[] = {{{"ImageQuality="}, "1 problem"}, {{"ImageQuality=", "BodyThreshold="}, "2 problems"}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::string text = SampleSettings();
        for (const char* key : c.keys) {
            const size_t at = text.find(key);
            text.replace(at, text.find('\n', at) - at, std::string(key) + "?");
        }
        // Each case gets its own file, Damaged1.txt and Damaged2.txt, so a message left from the
        // first case cannot match the second.
        const std::string path = home.file("Damaged" + std::to_string(++k) + ".txt");
        ASSERT_TRUE(WriteFileBytes(path, text));
        sink.shown.clear();
        dialogs.fileAnswers.push_back(path);
        frame->GetCommandTable().Execute(ID_FILE_LOAD_SETTINGS);
        ASSERT_EQ(sink.shown.size(), 1u);
        // The box names the file and then lists the lines, whereas the log entry checked below
        // holds just the number of problems and the path, on a single line.
        EXPECT_EQ(Box(0).rfind("C916 Parts of the settings file \"" + path + "\" could not be read:\n", 0), 0u)
            << Box(0);
        const std::string logged = std::string(c.count) + " in the settings file \"" + path + "\"";
        EXPECT_EQ(StoreText("C916"), logged);
        EXPECT_NE(ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("\tC916\t" + logged + "\n"),
                  std::string::npos);
    }
    frame->close();
}

TEST_F(CaptureSettingsTest, TheBackgroundImageIsStoredBesideTheFileAndLoadedWithIt)
{
    auto frame = Start();
    platform::TrackerFilter* f = frame->GetFilter();
    f->CaptureBackground();
    // The capture finishes some time after the call. Saving earlier would find no valid background
    // to store beside the settings.
    ASSERT_TRUE(WaitFor([f] { return f->IsBackgroundValid(); }));
    dialogs.fileAnswers.push_back(home.file("WithImage.txt"));
    frame->SaveSettingsAs();
    EXPECT_TRUE(Logged("C117"));
    EXPECT_EQ(ReadFileBytes(home.file("WithImage.bin")).substr(0, 4), "ZBG1");
    frame->close();

    ZentLog::Instance().Clear();
    // No Config.txt is written by hand here: the save above has put WithImage.txt into it, so this
    // start finds the settings and their image by itself. The cleared log makes sure that C115
    // comes from this start.
    auto second = Start();
    EXPECT_TRUE(Logged("C115"));
    EXPECT_TRUE(second->GetFilter()->IsBackgroundValid());
    second->close();
}

TEST_F(CaptureSettingsTest, FactoryResetAsksFirst)
{
    const std::string path = home.file("Lab.txt");
    ASSERT_TRUE(WriteFileBytes(path, SampleSettings()));
    WriteConfig(path);
    auto frame = Start();
    // No and Cancel must both leave the loaded settings as they are. The two refusals run on the
    // same frame, so the Yes below starts from values that are still those of Lab.txt.
    for (int answer : {platform::IDNO, platform::IDCANCEL}) {
        sink.answers.push_back(answer);
        frame->GetCommandTable().Execute(ID_FILE_FACTORY_SETTINGS);
        EXPECT_EQ(frame->GetFilter()->GetFileNamePrefix(), "AB");
        EXPECT_EQ(frame->GetFilter()->GetZoneCount(), 2);
        EXPECT_FALSE(Logged("C107"));
    }
    sink.answers.push_back(platform::IDYES);
    frame->GetCommandTable().Execute(ID_FILE_FACTORY_SETTINGS);
    // This is the third question shown, hence back() instead of a fixed index.
    EXPECT_EQ(sink.shown.back().text,
              "Change all of the camera and tracker settings back to the factory defaults?");
    EXPECT_TRUE(Logged("C107"));
    EXPECT_EQ(frame->GetFilter()->GetFileNamePrefix(), "");
    EXPECT_EQ(frame->GetFilter()->GetFileNumber(), 0);
    EXPECT_EQ(frame->GetFilter()->GetTrackerMode(), 0);
    EXPECT_EQ(frame->GetFilter()->GetZoneCount(), 0);
    frame->close();
}

}  // namespace

namespace {

// The camera block of a settings file, as it is written.
std::string CameraLines(const std::string& text)
{
    // Keeps the order of the file. A key counts only at the start of a line, so "Contrast=" does
    // not match within "AutoContrast=" and no line is copied twice.
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const char* key : {"AutoContrast=", "Contrast=", "AutoBrightness=", "Brightness=", "Sharpness=",
                                "Saturation="})
            if (line.rfind(key, 0) == 0)
                out += line + "\n";
    return out;
}

}  // namespace

TEST_F(CaptureSettingsTest, CameraValuesStayOverSavesLoadsAndTheWizardLayout)
{
    auto frame = Start();
    // The values are set and read at the graph, not at the filter, so the comparison covers the
    // way from the file to the camera and back.
    CVidarraGraph* graph = frame->GetGraph();
    ASSERT_TRUE(graph->HasCamera());
    struct Values {
        int contrast, brightness, sharpness, saturation;
        bool operator==(const Values&) const = default;
    };
    auto camera = [graph] {
        return Values {graph->GetContrast(), graph->GetBrightness(), graph->GetSharpness(),
                       graph->GetSaturation()};
    };
    // Saved, loaded, saved, loaded and saved again: the three files and the camera agree.
    auto saveAndLoadTwice = [&](const Values& v) {
        // The lambda saves directly through SaveTrackerSettings, without dialogs, so later calls
        // can reuse the same three names. Its ASSERT ends the lambda only, not the test.
        std::vector<std::string> files;
        for (int k = 0; k < 3; ++k) {
            files.push_back(home.file("Camera" + std::to_string(k) + ".txt"));
            ASSERT_TRUE(frame->SaveTrackerSettings(files.back(), BackgroundPathOf(files.back())));
            if (k < 2)
                frame->LoadTrackerSettings(files.back(), BackgroundPathOf(files.back()), false);
        }
        const std::string first = CameraLines(ReadFileBytes(files[0]));
        // The line break in front keeps "AutoContrast=" from matching. It works because the
        // AutoContrast line comes earlier in the extracted block.
        EXPECT_NE(first.find("\nContrast=" + std::to_string(v.contrast) + "\n"), std::string::npos) << first;
        // Comparing the files with each other reveals a drift of one step per round trip, even
        // where a single load would look right. Scaling 127 of 255 to 1023 and cutting gives 509,
        // and cutting on the way back gives 126.
        EXPECT_EQ(CameraLines(ReadFileBytes(files[1])), first);
        EXPECT_EQ(CameraLines(ReadFileBytes(files[2])), first);
        EXPECT_TRUE(camera() == v);
    };
    // The synthetic camera's 0..1023: values a user may choose, the middle ones (127 and 128,
    // where a rounding down shows first) among them.
    for (const Values v : {Values {127, 128, 1, 254}, Values {200, 13, 127, 77}}) {
        SCOPED_TRACE(v.contrast);
        // The automatic modes go off first, so that contrast and brightness are the values set by
        // hand below.
        graph->SetAutoContrast(false);
        graph->SetAutoBrightness(false);
        graph->SetContrast(v.contrast, false);
        graph->SetBrightness(v.brightness, false);
        graph->SetSharpness(v.sharpness);
        graph->SetSaturation(v.saturation);
        saveAndLoadTwice(v);
    }

    // The wizard's layout binds the video again, which puts the camera back on its defaults:
    // 512 of 0..1023 reads as the middle, 128, not one below it, and stays so.
    sink.answers = {platform::IDYES};
    frame->GetCommandTable().Execute(ID_TRACKER_WIZARD);
    ASSERT_NE(frame->FindPane(IDP_CAPTURE_WIZARD), nullptr);
    // Events still waiting are handled before the camera is read, so the values belong to the
    // finished wizard layout.
    QApplication::processEvents();
    const Values middle {128, 128, 128, 128};
    EXPECT_TRUE(camera() == middle);
    saveAndLoadTwice(middle);
    frame->close();
}
