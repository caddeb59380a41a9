#include "markup/model/MarkerExport.h"

#include "markup/model/ExportReadBack.h"

#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"

#include "markup/model/TextFields.h"
#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/OwnDisk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

class MarkerExportTest : public ::testing::Test {
protected:
    MarkerExportTest()
    {
        auto trial = std::make_unique<CMarker>("Trial", MT_INTERVAL);
        trial->m_startTimes = {40000, 49382711};  // 1 s and 1234.5678 s (at 40 kHz, rounded)
        trial->m_endTimes = {80000, 49400000};
        trial->m_startEventId = 20;
        trial->m_endEventId = 21;
        markers.push_back(doc.AppendMarker(std::move(trial)));
        auto lever = std::make_unique<CMarker>("Lever", MT_TIME);
        lever->m_startTimes = {4000};
        lever->m_startEventId = 11;
        markers.push_back(doc.AppendMarker(std::move(lever)));
        auto nose = std::make_unique<CMarker>("Rat-1 (start)", MT_COORDINATES);
        nose->m_startTimes = {100, 200};
        nose->m_values1 = {-32768, 1023};
        nose->m_values2 = {5, 767};
        nose->m_startEventId = 245;
        markers.push_back(doc.AppendMarker(std::move(nose)));
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : iso.sink.shown)
            out.push_back(s.text);
        return out;
    }
    // Exports every marker to path as if the disk were full while the file is written.
    bool ExportToAFullDisk(const std::string& path, const MarkerExportOptions& o)
    {
        platform::SetAtomicFileFullDiskForTesting(true);
        const bool ok = markerexport::Export(doc, markers, path, o);
        platform::SetAtomicFileFullDiskForTesting(false);
        return ok;
    }
    std::string Python(const std::string& module, const std::string& script)
    {
        return markuptest::RunPython(iso.dir, module, script);
    }

    markuptest::Isolated iso;
    CVidarraApp app;
    CVidarraDoc doc;
    std::vector<const CMarker*> markers;
};

// Sizes of files cut short while a library writes: from inside the header, across the first
// bytes of the data and a run of buffer-sized steps, to inside the last value.
std::vector<int64_t> CutPoints(int64_t whole)
{
    std::set<int64_t> cuts = {1, 64, 127, 128, 129, 136, 200, 1000, whole / 2};
    for (int64_t at = 4093; at < whole; at += 4093)
        cuts.insert(at);
    for (int64_t back : {1, 2, 7, 8, 9, 22, 23, 100})
        cuts.insert(whole - back);
    std::vector<int64_t> out;
    for (int64_t c : cuts)
        if (c > 0 && c < whole)
            out.push_back(c);
    return out;
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The peak of this process's resident memory since the last reset, in bytes; -1 when unknown.
int64_t PeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

TEST_F(MarkerExportTest, TextLinesInSecondsAndTicks)
{
    MarkerExportOptions o;
    o.headers = true;
    EXPECT_EQ(markerexport::TextLines(doc, markers, o),
              "Marker Name,Marker Type,Marker Event Id,Marker Event Id 2,TimeStamp,TimeStamp2,value1,value2\n"
              "Trial,3,20,21,1,2,-1,-1\n"
              "Trial,3,20,21,1234.57,1235,-1,-1\n"
              "Lever,1,11,-1,0.1,-1,-1,-1\n"
              "Rat-1 (start),5,245,-1,0.0025,-1,-32768,5\n"
              "Rat-1 (start),5,245,-1,0.005,-1,1023,767\n");
    o.headers = false;
    o.ticks = true;
    o.delimiter = 1;
    o.columns = {false, false, false, false, true, true, false, true};
    EXPECT_EQ(markerexport::TextLines(doc, {markers[0]}, o), "40000, 80000, -1\n49382711, 49400000, -1\n");
    for (int d = 0; d < markerexport::kDelimiterCount; ++d) {
        o.delimiter = d;
        const std::string line = markerexport::TextLines(doc, {markers[1]}, o);
        EXPECT_EQ(line,
                  "4000" + std::string(markerexport::DelimiterText(d)) + "-1" +
                      markerexport::DelimiterText(d) + "-1\n");
    }
}

// Text files parse back to the numbers; append keeps the old lines, and a failed write
// keeps the old file as it was.
TEST_F(MarkerExportTest, TextFilesAppendAndFailWithoutDamage)
{
    const std::string path = iso.dir.file("out.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "old line\n"));
    MarkerExportOptions o;
    o.ticks = true;
    o.columns = {false, true, false, false, true, false, true, true};
    ASSERT_TRUE(markerexport::Export(doc, {markers[2]}, path, o));
    std::istringstream in(testsupport::ReadFileBytes(path));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "old line");
    int type;
    long long t;
    int v1, v2;
    char comma;
    ASSERT_TRUE(in >> type >> comma >> t >> comma >> v1 >> comma >> v2);
    EXPECT_EQ(std::vector<long long>({type, t, v1, v2}), std::vector<long long>({5, 100, -32768, 5}));

    o.append = false;
    ASSERT_TRUE(markerexport::Export(doc, {markers[1]}, path, o));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "1,4000,-1,-1\n");

    EXPECT_FALSE(ExportToAFullDisk(path, o));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Error writing file!\n" + path + ": No space left on device"}));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "1,4000,-1,-1\n");

    iso.sink.shown.clear();
    const std::string nowhere = iso.dir.file("no/such/folder.txt");
    EXPECT_FALSE(markerexport::Export(doc, markers, nowhere, o));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Could not open output file!\n" + nowhere +
                                         ": No such file or directory"}));

    // Appending to a FIFO neither blocks nor replaces it.
    iso.sink.shown.clear();
    const std::string fifo = iso.dir.file("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testsupport::FifoWatchdog watchdog({fifo});
    o.append = true;
    EXPECT_FALSE(markerexport::Export(doc, markers, fifo, o));
    EXPECT_FALSE(watchdog.Fired()) << "the export blocked on the FIFO";
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Could not open output file!\n" + fifo + ": it is not a regular file"}));
    struct stat st { };
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A full disk fails every kind of export with the file and the system's reason, and the file
// that was there stays as it was.
TEST_F(MarkerExportTest, FullDiskNamesTheFileAndTheReason)
{
    for (int type : {MEF_TEXT, MEF_MATLAB, MEF_EXCEL}) {
        SCOPED_TRACE(type);
        const std::string path = iso.dir.file("full-" + std::to_string(type));
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "before"));
        MarkerExportOptions o;
        o.fileType = type;
        o.append = false;  // an append writes no temporary file; its full disk is a real one below
        iso.sink.shown.clear();
        EXPECT_FALSE(ExportToAFullDisk(path, o));
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Error writing file!\n" + path + ": No space left on device"}));
        EXPECT_EQ(testsupport::ReadFileBytes(path), "before");
    }
}

// The same on a real file system that runs out of room while the libraries write through their
// own buffers: nothing short replaces the old file, the export fails with the system's reason,
// and no temporary file is left beside it.
TEST_F(MarkerExportTest, FileSizeLimitFailsEveryExportAndKeepsTheOldFile)
{
    const std::string folder = iso.dir.file("limited");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (int type : {MEF_TEXT, MEF_MATLAB, MEF_EXCEL}) {
        SCOPED_TRACE(type);
        const std::string name = "out" + std::string(markerexport::kExtensions[type]);
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "before"));
        MarkerExportOptions o;
        o.fileType = type;
        o.append = false;
        iso.sink.shown.clear();
        bool ok = true;
        {
            testsupport::FileSizeLimit limit(150);  // a MAT header alone takes 128 bytes
            ok = markerexport::Export(doc, markers, path, o);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Error writing file!\n" + path + ": File too large"}));
        EXPECT_EQ(testsupport::ReadFileBytes(path), "before");
        EXPECT_EQ(NamesIn(folder), std::set<std::string> {name});
        std::filesystem::remove(path);
    }
}

// Every export writes to the longest names the file system allows (255 bytes, and 254 bytes of
// two-byte letters), over an earlier file too, and leaves no temporary file.
TEST_F(MarkerExportTest, ExportsToTheLongestNames)
{
    std::string letters;
    for (int i = 0; i < 125; ++i)
        letters += "\xC3\xA9";  // é
    for (int type : {MEF_TEXT, MEF_MATLAB, MEF_EXCEL}) {
        const std::string ext = markerexport::kExtensions[type];
        for (const std::string& name :
             {std::string(255 - ext.size(), 'x') + ext, letters + ext.substr(0, 4)}) {
            for (const bool earlier : {false, true}) {
                SCOPED_TRACE(std::to_string(type) + " " + std::to_string(name.size()) +
                             (earlier ? " over a file" : ""));
                ASSERT_LE(name.size(), 255u);
                const std::string folder = iso.dir.file("long-" + std::to_string(type) +
                                                        std::to_string(name.size()) + (earlier ? "e" : ""));
                ASSERT_TRUE(std::filesystem::create_directory(folder));
                const std::string path = folder + "/" + name;
                if (earlier) {
                    ASSERT_TRUE(testsupport::WriteFileBytes(path, "before\n"));
                }
                MarkerExportOptions o;
                o.fileType = type;
                o.append = false;
                iso.sink.shown.clear();
                EXPECT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
                EXPECT_EQ(NamesIn(folder), std::set<std::string> {name});
                if (type == MEF_TEXT) {
                    EXPECT_EQ(testsupport::ReadFileBytes(path), markerexport::TextLines(doc, markers, o));
                }
            }
        }
    }
}

// A workbook of several MB cut by a file-size limit (well below its size, or just below it) is
// refused with the system's reason, the earlier file kept and nothing left beside it.
TEST_F(MarkerExportTest, AWorkbookCutByAFileSizeLimitIsToldWithTheSystemsReason)
{
    auto big = std::make_unique<CMarker>("Lever press", MT_INTERVAL);
    for (int i = 0; i < 60000; ++i) {
        big->m_startTimes.push_back(40000 + 977 * static_cast<int64_t>(i));
        big->m_endTimes.push_back(40500 + 977 * static_cast<int64_t>(i));
    }
    const CMarker* m = doc.AppendMarker(std::move(big));
    const std::string folder = iso.dir.file("excel");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/out.xlsx";
    MarkerExportOptions o;
    o.fileType = MEF_EXCEL;
    o.append = false;
    ASSERT_TRUE(markerexport::Export(doc, {m}, path, o)) << Messages().at(0);
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
    ASSERT_GT(size, 1000000);
    const std::string earlier = testsupport::ReadFileBytes(path);
    for (int64_t limit : {int64_t {1000000}, size - 10}) {
        SCOPED_TRACE(limit);
        iso.sink.shown.clear();
        bool ok = true;
        {
            testsupport::FileSizeLimit limited(limit);
            ok = markerexport::Export(doc, {m}, path, o);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Error writing file!\n" + path + ": File too large"}));
        EXPECT_TRUE(testsupport::ReadFileBytes(path) == earlier);
        EXPECT_EQ(NamesIn(folder), std::set<std::string> {"out.xlsx"});
    }
}

// An export killed part-way (here by the signal of a file-size limit, while the library writes)
// leaves its temporary file beside the target; the next export to the same target removes it.
// Temporary files of other targets, and of writers that still run, stay.
TEST_F(MarkerExportTest, NextExportRemovesWhatAKilledExportLeft)
{
    for (int type : {MEF_MATLAB, MEF_EXCEL}) {
        SCOPED_TRACE(type);
        const std::string folder = iso.dir.file("killed-" + std::to_string(type));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string name = "out" + std::string(markerexport::kExtensions[type]);
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "before"));
        const std::set<std::string> kept = {
            "." + name + "." + platform::kAtomicFileMarker + "." + std::to_string(::getppid()) + ".Ab12Cd",
            ".other.mat." + std::string(platform::kAtomicFileMarker) + ".999999999.Ab12Cd"};
        for (const std::string& n : kept)
            ASSERT_TRUE(testsupport::WriteFileBytes(folder + "/" + n, "kept"));
        MarkerExportOptions o;
        o.fileType = type;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit {150, 150};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            markerexport::Export(doc, markers, path, o);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_EQ(NamesIn(folder).size(), kept.size() + 2) << "the killed export left no temporary file";
        EXPECT_EQ(testsupport::ReadFileBytes(path), "before");

        ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
        std::set<std::string> expected = kept;
        expected.insert(name);
        EXPECT_EQ(NamesIn(folder), expected);
    }
}

TEST_F(MarkerExportTest, ScratchFilesOfEarlierVersionsAreRemovedOnceIdle)
{
    for (int type : {MEF_MATLAB, MEF_EXCEL}) {
        SCOPED_TRACE(type);
        const std::string folder = iso.dir.file("earlier-" + std::to_string(type));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string name = "out" + std::string(markerexport::kExtensions[type]);
        const std::string idle = folder + "/." + name + ".export.Ab12Cd";
        const std::string fresh = folder + "/." + name + ".export.Xy34Zw";
        const std::string other = folder + "/.other.mat.export.Ab12Cd";
        for (const std::string& f : {idle, fresh, other})
            ASSERT_TRUE(testsupport::WriteFileBytes(f, "scratch"));
        const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(idle, hourAgo);
        std::filesystem::last_write_time(other, hourAgo);
        MarkerExportOptions o;
        o.fileType = type;
        ASSERT_TRUE(markerexport::Export(doc, markers, folder + "/" + name, o)) << Messages().at(0);
        EXPECT_FALSE(std::filesystem::exists(idle));
        EXPECT_TRUE(std::filesystem::exists(fresh)) << "an export of an earlier version may still be writing it";
        EXPECT_TRUE(std::filesystem::exists(other)) << "another target's";
    }
}

// A MATLAB or Excel export that the disk cuts short anywhere (a file-size limit acts as a disk
// that is full at that size) fails with the file and the system's reason and keeps the file
// that was there, whatever the library tells: matio rewrites its lengths to fit the cut file and
// reports nothing, and libxlsxwriter packs a scratch file of its own that the limit cut short.
TEST_F(MarkerExportTest, CutAnywhereFailsAndKeepsTheOldFile)
{
    const std::string kWorkbookShort = "The workbook written does not hold every cell.";
    markers.push_back(doc.AppendMarker(std::make_unique<CMarker>("None", MT_TIME)));  // no occurrences
    auto small = std::make_unique<CMarker>("Two", MT_INTERVAL);
    small->m_startTimes = {5000, 6000};
    small->m_endTimes = {5500, 123456789};
    markers.push_back(doc.AppendMarker(std::move(small)));
    // Last, and larger than any buffer: the cuts inside its values are the ones matio tells nothing of.
    auto big = std::make_unique<CMarker>("Big", MT_COORDINATES);
    for (int i = 0; i < 3000; ++i) {
        big->m_startTimes.push_back(1000 + 37 * i);
        big->m_values1.push_back(static_cast<int16_t>(i));
        big->m_values2.push_back(static_cast<int16_t>(-i));
    }
    big->m_startEventId = 30;
    markers.push_back(doc.AppendMarker(std::move(big)));

    for (int type : {MEF_MATLAB, MEF_EXCEL}) {
        SCOPED_TRACE(type);
        const std::string folder = iso.dir.file("cut-" + std::to_string(type));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string name = "out" + std::string(markerexport::kExtensions[type]);
        const std::string path = folder + "/" + name;
        MarkerExportOptions o;
        o.fileType = type;
        o.headers = type == MEF_EXCEL;
        ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
        const std::string whole = testsupport::ReadFileBytes(path);
        const auto size = static_cast<int64_t>(whole.size());
        for (int64_t cut : CutPoints(size)) {
            SCOPED_TRACE(cut);
            ASSERT_TRUE(testsupport::WriteFileBytes(path, "before"));
            iso.sink.shown.clear();
            bool ok = true;
            {
                testsupport::FileSizeLimit limit(cut);
                ok = markerexport::Export(doc, markers, path, o);
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(testsupport::ReadFileBytes(path), "before");
            EXPECT_EQ(NamesIn(folder), std::set<std::string> {name});
            const std::vector<std::string> shown = Messages();
            ASSERT_EQ(shown.size(), ok ? 0u : 1u);
            if (ok)
                continue;
            // libxlsxwriter may say nothing of a scratch file of its own that the limit cut.
            if (type == MEF_EXCEL && shown[0].ends_with(kWorkbookShort))
                EXPECT_EQ(shown[0], "Error writing file!\n" + path + ": " + kWorkbookShort);
            else
                EXPECT_EQ(shown[0], "Error writing file!\n" + path + ": File too large");
        }
        // A MATLAB file written to the very limit is whole. (libxlsxwriter's scratch files are
        // larger than the workbook, so no limit lets it through.)
        if (type == MEF_MATLAB) {
            iso.sink.shown.clear();
            {
                testsupport::FileSizeLimit limit(size);
                EXPECT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
            }
            // The header's text holds the time the file was made.
            constexpr size_t kHeaderText = 116;
            const std::string again = testsupport::ReadFileBytes(path);
            EXPECT_TRUE(again.size() == whole.size() && again.compare(kHeaderText, std::string::npos, whole,
                                                                      kHeaderText, std::string::npos) == 0);
        }
    }
}

// The read-back compares every value, the dimensions, the class and the name, and takes nothing
// after the last variable: a file that differs from what was meant in any of them is refused.
TEST_F(MarkerExportTest, MatlabReadBackRefusesAnyDifference)
{
    const std::string path = iso.dir.file("meant.mat");
    MarkerExportOptions o;
    o.fileType = MEF_MATLAB;
    o.ticks = true;
    ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
    const std::string good = testsupport::ReadFileBytes(path);
    std::vector<markerexport::MatMatrixMeant> meant = {{"Trial", 2, 7}, {"Lever", 1, 7}, {"Rat_1__start_", 2, 7}};
    const std::vector<std::vector<double>> values = {
        {3, 3, 20, 20, 21, 21, 40000, 49382711, 80000, 49400000, 0, 0, 0, 0},
        {1, 11, -1, 4000, 0, 0, 0},
        {5, 5, 245, 245, -1, -1, 100, 200, 0, 0, -32768, 1023, 5, 767}};
    auto holds = [&](const std::string& bytes, const std::vector<markerexport::MatMatrixMeant>& m) {
        MemorySource file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return markerexport::MatFileHolds(file, m, [&](size_t k) { return values[k]; });
    };
    ASSERT_TRUE(holds(good, meant));
    auto at = [&](const std::string& what) {
        const size_t p = good.find(what);
        EXPECT_NE(p, std::string::npos) << what;
        return p;
    };
    double lastValue = 767;
    std::string lastBits(reinterpret_cast<const char*>(&lastValue), 8);
    struct Change {
        const char* what;
        size_t offset;
        char byte;
    };
    const size_t lastAt = good.rfind(lastBits);
    ASSERT_EQ(lastAt, good.size() - 8);
    for (const Change& c : {Change {"a value's last byte", good.size() - 1, '\x41'},
                            Change {"a value's first byte", lastAt, '\x01'},
                            Change {"the name", at("Lever"), 'l'},
                            Change {"the class", at("Lever") - 32, 7}}) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        bad[c.offset] = c.byte;
        EXPECT_FALSE(holds(bad, meant));
    }
    EXPECT_FALSE(holds(good + std::string(8, '\0'), meant)) << "bytes after the last variable";
    EXPECT_FALSE(holds(good.substr(0, good.size() - 8), meant)) << "a value short";
    meant[1].rows = 2;
    EXPECT_FALSE(holds(good, meant)) << "other dimensions";
    meant[1].rows = 1;
    meant.pop_back();
    EXPECT_FALSE(holds(good, meant)) << "a variable that was not meant";
}

// The same for a workbook: a sheet whose cells differ from the ones meant, in one value or in
// one cell more or less, is refused.
TEST_F(MarkerExportTest, ExcelReadBackRefusesAnyDifference)
{
    const std::string path = iso.dir.file("meant.xlsx");
    MarkerExportOptions o;
    o.fileType = MEF_EXCEL;
    o.headers = true;
    o.ticks = true;
    o.columns = {true, true, false, false, true, false, false, false};
    ASSERT_TRUE(markerexport::Export(doc, {markers[0], markers[1]}, path, o)) << Messages().at(0);
    const std::string bytes = testsupport::ReadFileBytes(path);
    using Rows = std::vector<std::vector<markerexport::SheetCell>>;
    const Rows good = {{{true, "Marker Name", 0}, {true, "Marker Type", 0}, {true, "TimeStamp", 0}},
                       {{true, "Trial", 0}, {false, "", 3}, {false, "", 40000}},
                       {{true, "Trial", 0}, {false, "", 3}, {false, "", 49382711}},
                       {{true, "Lever", 0}, {false, "", 1}, {false, "", 4000}}};
    auto holds = [&](const Rows& rows) {
        MemorySource file(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return markerexport::XlsxFileHolds(file, rows.size(), [&](size_t r, auto& cells) { cells = rows[r]; });
    };
    ASSERT_TRUE(holds(good));
    Rows other = good;
    other[2][2].number = 49382712;
    EXPECT_FALSE(holds(other)) << "a number";
    other = good;
    other[3][0].text = "Lever ";
    EXPECT_FALSE(holds(other)) << "a text";
    other = good;
    other[3].pop_back();
    EXPECT_FALSE(holds(other)) << "a cell more in the file";
    other = good;
    other[1].push_back({false, "", 0});
    EXPECT_FALSE(holds(other)) << "a cell less in the file";
    other = good;
    other.pop_back();
    EXPECT_FALSE(holds(other)) << "a row more in the file";
    // A bit of the sheet's packed bytes (its local header names it; the members are deflated, so
    // the name is nowhere else in plain text).
    const std::string sheetName = "xl/worksheets/sheet1.xml";
    const size_t sheetAt = bytes.find(sheetName);
    ASSERT_NE(sheetAt, std::string::npos);
    std::string flipped = bytes;
    flipped.at(sheetAt + sheetName.size() + 40) ^= 0x10;
    MemorySource damaged(std::vector<uint8_t>(flipped.begin(), flipped.end()));
    EXPECT_FALSE(markerexport::XlsxFileHolds(damaged, good.size(), [&](size_t r, auto& cells) { cells = good[r]; }))
        << "a damaged member";
}

// The workbook's sheet is checked as it is inflated, piece by piece across hundreds of pieces:
// a large sheet is taken whole, refused for one cell anywhere or a row more or less, and the
// check's memory stays far below the sheet's size.
TEST_F(MarkerExportTest, ExcelReadBackStreamsALargeSheet)
{
    constexpr size_t kOccurrences = 100000;
    constexpr int64_t kBound = int64_t {4} << 20;
    auto big = std::make_unique<CMarker>("Big", MT_COORDINATES);
    for (size_t i = 0; i < kOccurrences; ++i) {
        big->m_startTimes.push_back(1000 + 37 * static_cast<int64_t>(i));
        big->m_values1.push_back(static_cast<int16_t>(i % 1024));
        big->m_values2.push_back(static_cast<int16_t>(-static_cast<int>(i % 1000)));
    }
    big->m_startEventId = 30;
    const CMarker* m = doc.AppendMarker(std::move(big));
    const std::string path = iso.dir.file("large.xlsx");
    MarkerExportOptions o;
    o.fileType = MEF_EXCEL;
    o.headers = true;
    o.ticks = true;
    ASSERT_TRUE(markerexport::Export(doc, {m}, path, o)) << Messages().at(0);

    const size_t rows = kOccurrences + 1;
    size_t changed = rows;  // the row whose time is meant one tick later; none
    const markerexport::SheetRow meant = [&](size_t r, std::vector<markerexport::SheetCell>& cells) {
        cells.clear();
        if (r == 0) {
            for (const char* name : markerexport::kHeaderNames)
                cells.push_back({true, name, 0});
            return;
        }
        const size_t i = r - 1;
        cells = {{true, "Big", 0},
                 {false, "", static_cast<double>(MT_COORDINATES)},
                 {false, "", 30},
                 {false, "", static_cast<double>(m->m_endEventId)},
                 {false, "", static_cast<double>(m->m_startTimes[i] + (r == changed ? 1 : 0))},
                 {false, "", 0},
                 {false, "", static_cast<double>(m->m_values1[i])},
                 {false, "", static_cast<double>(m->m_values2[i])}};
    };
    auto holds = [&](size_t rowCount) {
        FileSource file;
        return file.Open(path) && markerexport::XlsxFileHolds(file, rowCount, meant);
    };
    // The heap the export freed goes back first, so that memory the check takes shows in the peak.
    ::malloc_trim(0);
    const bool peakKnown = ResetPeakMemory() && PeakMemory() >= 0;
    const int64_t before = PeakMemory();
    EXPECT_TRUE(holds(rows));
    if (peakKnown) {
        EXPECT_LT(PeakMemory() - before, kBound);
    }
    const std::string sheetSize = Python("zipfile",
                                         "import zipfile\nprint(zipfile.ZipFile('" + path +
                                             "').getinfo('xl/worksheets/sheet1.xml').file_size)\n");
    if (sheetSize != "skip") {
        EXPECT_GT(std::stoll(sheetSize), 4 * kBound) << "the sheet is too small to show the bound";
    }
    for (size_t r : {size_t {1}, rows / 3, rows - 1}) {
        SCOPED_TRACE(r);
        changed = r;
        EXPECT_FALSE(holds(rows));
    }
    changed = rows;
    EXPECT_FALSE(holds(rows - 1)) << "a row more in the file";
    EXPECT_FALSE(holds(rows + 1)) << "a row less in the file";
}

// A zip of stored members: the read-back takes them a block of 64 KiB at a time, so where a
// block ends in the sheet's XML is set by what comes before it.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members)
{
    auto put16 = [](std::string& s, size_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto put32 = [&](std::string& s, size_t v) {
        put16(s, v & 0xFFFF);
        put16(s, (v >> 16) & 0xFFFF);
    };
    std::string out;
    std::string directory;
    for (const auto& [name, data] : members) {
        const size_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const size_t at = out.size();
        put32(out, 0x04034b50);
        for (size_t v : {20, 0, 0, 0, 0})  // version, flags, stored, time, date
            put16(out, v);
        for (size_t v : {crc, data.size(), data.size()})
            put32(out, v);
        put16(out, name.size());
        put16(out, 0);
        out += name + data;
        put32(directory, 0x02014b50);
        for (size_t v : {20, 20, 0, 0, 0, 0})  // made by, version, flags, stored, time, date
            put16(directory, v);
        for (size_t v : {crc, data.size(), data.size()})
            put32(directory, v);
        for (size_t v : {name.size(), size_t {0}, size_t {0}, size_t {0}, size_t {0}})
            put16(directory, v);
        put32(directory, 0);
        put32(directory, at);
        directory += name;
    }
    const size_t directoryAt = out.size();
    out += directory;
    put32(out, 0x06054b50);
    for (size_t v : {size_t {0}, size_t {0}, members.size(), members.size()})
        put16(out, v);
    put32(out, directory.size());
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

// Wherever a block of the sheet ends (inside the sheetData's start or end, a row's start or end,
// a cell, a value), the rows read the same: the right ones are taken, a changed last value or a
// row more or less refused.
TEST(XlsxReadBackTest, RowsSplitAnywhereBetweenBlocksReadTheSame)
{
    constexpr size_t kRows = 3000;
    constexpr size_t kBlock = size_t {1} << 16;
    std::string rows;
    for (size_t r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\" spans=\"1:2\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n +
            "\"><v>" + std::to_string(r * 7) + "</v></c></row>";
    }
    const std::string head = "<?xml version=\"1.0\"?><worksheet><dimension ref=\"A1\"/>";
    const std::string body = "<sheetData>" + rows + "</sheetData><pageMargins/></worksheet>";
    const std::string strings = "<sst count=\"1\" uniqueCount=\"1\"><si><t>Name</t></si></sst>";
    const std::string lastRow = "<row r=\"" + std::to_string(kRows) + "\"";
    struct Split {
        const char* inside;
        size_t at;  // where in body a block ends
    };
    const Split splits[] = {
        {"the sheetData's start", 4},
        {"the second row's start", body.find("<row r=\"2\"") + 2},
        {"a cell", body.find("<c r=\"B2\"") + 5},
        {"a value", body.find("<v>14</v>") + 4},
        {"a row's end", body.find("</row>") + 3},
        {"the last row's start", body.find(lastRow) + 1},
        {"the sheetData's end", body.find("</sheetData>") + 5},
        {"what follows the sheetData", body.find("<pageMargins") + 3},
    };
    size_t changed = 0;  // the row whose value is meant otherwise; none
    const markerexport::SheetRow meant = [&](size_t r, std::vector<markerexport::SheetCell>& cells) {
        cells = {{true, "Name", 0},
                 {false, "", static_cast<double>((r + 1) * 7 + (r + 1 == changed ? 1 : 0))}};
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.inside);
        // The padding (in the worksheet's head) puts a block's end where it is meant.
        const size_t padding = (kBlock - (head.size() + split.at) % kBlock) % kBlock;
        const std::string sheet = head + std::string(padding, ' ') + body;
        ASSERT_EQ((head.size() + padding + split.at) % kBlock, 0u);
        const std::string zip =
            StoredZip({{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
        auto holds = [&](size_t rowCount) {
            MemorySource file(std::vector<uint8_t>(zip.begin(), zip.end()));
            return markerexport::XlsxFileHolds(file, rowCount, meant);
        };
        changed = 0;
        EXPECT_TRUE(holds(kRows));
        EXPECT_FALSE(holds(kRows - 1)) << "a row more in the file";
        EXPECT_FALSE(holds(kRows + 1)) << "a row less in the file";
        changed = kRows;
        EXPECT_FALSE(holds(kRows)) << "the last value";
    }
}

// Appending to a large earlier export writes at its end only: the memory the export takes stays
// far below the earlier file's size, and the file holds the earlier bytes, then the new lines.
TEST_F(MarkerExportTest, AppendToALargeEarlierFileInBoundedMemory)
{
    constexpr int64_t kEarlier = int64_t {160} << 20;
    constexpr int64_t kBound = int64_t {32} << 20;
    const std::string path = iso.dir.file("large.txt");
    const std::string head = "first earlier line\n";
    const std::string tail = "last earlier line\n";
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        const auto end = static_cast<off_t>(kEarlier - static_cast<int64_t>(tail.size()));
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), end), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    MarkerExportOptions o;
    if (!ResetPeakMemory() || PeakMemory() < 0)
        GTEST_SKIP() << "this system does not tell the peak of a process's memory";
    const int64_t before = PeakMemory();
    ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
    EXPECT_LT(PeakMemory() - before, kBound);
    const std::string lines = markerexport::TextLines(doc, markers, o);
    ASSERT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), kEarlier + static_cast<int64_t>(lines.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string got(head.size(), '\0');
    EXPECT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, head);
    got.assign(tail.size() + lines.size(), '\0');
    EXPECT_EQ(::pread(fd, got.data(), got.size(), static_cast<off_t>(kEarlier - static_cast<int64_t>(tail.size()))),
              static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, tail + lines);
    ::close(fd);
}

// A process of its own running body; waited for by Ended, which gives its exit code (-1 when it
// did not exit).
pid_t Start(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    return child;
}

int Ended(pid_t child)
{
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A one-shot signal between processes: Open in one lets Wait return in another (also when the
// opening side ends).
struct Gate {
    int ends[2] = {-1, -1};
    Gate() { EXPECT_EQ(::pipe(ends), 0); }
    ~Gate()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void Open()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
    // In the waiting process only: its own copy of the opening end goes first.
    void Wait()
    {
        ::close(ends[1]);
        ends[1] = -1;
        char c;
        while (::read(ends[0], &c, 1) < 0 && errno == EINTR) { }
    }
};

// A document with one Time marker of the given name and count of occurrences.
std::unique_ptr<CVidarraDoc> DocWithLines(const std::string& name, int count)
{
    auto doc = std::make_unique<CVidarraDoc>();
    auto m = std::make_unique<CMarker>(name, MT_TIME);
    for (int i = 0; i < count; ++i)
        m->m_startTimes.push_back(100 + 7 * static_cast<int64_t>(i));
    m->m_startEventId = 3;
    doc->AppendMarker(std::move(m));
    return doc;
}

std::vector<const CMarker*> MarkersOf(const CVidarraDoc& doc)
{
    std::vector<const CMarker*> out;
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        out.push_back(doc.GetMarker(i));
    return out;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An append writes at the end of the file that stands at the name: a lab's logger that holds the
// file open for appending keeps writing into the same file, before and after the export, and a
// second hard link to it sees the same bytes.
TEST_F(MarkerExportTest, AppendWritesIntoTheFileALoggerHoldsOpenAndEveryLinkSees)
{
    const std::string path = iso.dir.file("session.txt");
    const std::string link = iso.dir.file("session-link.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "earlier line\n"));
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    const ino_t inode = InodeOf(path);
    Gate ready, go;
    const pid_t logger = Start([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 || ::write(fd, "logger 0\n", 9) != 9)
            return 1;
        ready.Open();
        go.Wait();
        for (int i = 1; i <= 10; ++i) {
            const std::string line = "logger " + std::to_string(i) + "\n";
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 2;
        }
        return 0;
    });
    ASSERT_GT(logger, 0);
    ready.Wait();
    MarkerExportOptions o;
    const bool ok = markerexport::Export(doc, markers, path, o);
    go.Open();
    ASSERT_EQ(Ended(logger), 0);
    ASSERT_TRUE(ok) << Messages().at(0);
    EXPECT_TRUE(Messages().empty());
    std::string want = "earlier line\nlogger 0\n" + markerexport::TextLines(doc, markers, o);
    for (int i = 1; i <= 10; ++i)
        want += "logger " + std::to_string(i) + "\n";
    EXPECT_EQ(testsupport::ReadFileBytes(path), want);
    EXPECT_EQ(testsupport::ReadFileBytes(link), want);
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(NamesIn(iso.dir.path()).count("session.txt"), 1u);
}

// Two copies of the program append to one file at once while a logger writes lines of its own:
// every line of every writer is kept whole, each export's lines stay together (a copy waits for
// the other's lock), and the logger's lines come in their order.
TEST_F(MarkerExportTest, TwoExportsAndALoggerAppendingAtOnceKeepEveryLine)
{
    const std::string path = iso.dir.file("shared.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "earlier line\n"));
    constexpr int kLines = 60000;  // about 1.5 MB: many blocks each
    constexpr int kLoggerLines = 3000;
    const auto docA = DocWithLines("A", kLines);
    const auto docB = DocWithLines("B", kLines);
    MarkerExportOptions o;
    const std::string linesA = markerexport::TextLines(*docA, MarkersOf(*docA), o);
    const std::string linesB = markerexport::TextLines(*docB, MarkersOf(*docB), o);
    Gate start;
    auto exporter = [&](const CVidarraDoc& d) {
        return Start([&] {
            start.Wait();
            return markerexport::Export(d, MarkersOf(d), path, o) ? 0 : 1;
        });
    };
    const pid_t a = exporter(*docA);
    const pid_t b = exporter(*docB);
    const pid_t logger = Start([&] {
        start.Wait();
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int i = 0; fd >= 0 && i < kLoggerLines; ++i) {
            const std::string line = "logger " + std::to_string(i) + "\n";
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                return 2;
            if (i % 16 == 0)
                ::sched_yield();
        }
        return fd >= 0 ? 0 : 1;
    });
    start.Open();
    EXPECT_EQ(Ended(a), 0);
    EXPECT_EQ(Ended(b), 0);
    EXPECT_EQ(Ended(logger), 0);

    std::istringstream in(testsupport::ReadFileBytes(path));
    std::string line, exported;
    std::vector<std::string> logged;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "earlier line");
    while (std::getline(in, line)) {
        if (line.rfind("logger ", 0) == 0)
            logged.push_back(line);
        else
            exported += line + "\n";
    }
    ASSERT_EQ(logged.size(), static_cast<size_t>(kLoggerLines));
    for (int i = 0; i < kLoggerLines; ++i)
        ASSERT_EQ(logged[static_cast<size_t>(i)], "logger " + std::to_string(i));
    EXPECT_TRUE(exported == linesA + linesB || exported == linesB + linesA)
        << "exported " << exported.size() << " bytes of " << linesA.size() + linesB.size();
}

// An append cut short anywhere, by a file-size limit or by a real disk that fills, leaves the
// file exactly as it was and tells the file and the system's reason; nothing else is left.
TEST_F(MarkerExportTest, AppendCutShortAnywhereLeavesTheFileAsItWas)
{
    const auto big = DocWithLines("Cut", 20000);  // about 500 KB: several blocks
    MarkerExportOptions o;
    const int64_t whole = static_cast<int64_t>(markerexport::TextLines(*big, MarkersOf(*big), o).size());
    std::string earlier;
    for (int i = 0; i < 100; ++i)
        earlier += "earlier line " + std::to_string(i) + "\n";
    const int64_t size = static_cast<int64_t>(earlier.size());
    const std::string folder = iso.dir.file("limited");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/out.txt";
    for (int64_t cut : {int64_t {0}, int64_t {1}, int64_t {20}, int64_t {65535}, int64_t {65536},
                        int64_t {65537}, whole / 2, whole - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, earlier));
        iso.sink.shown.clear();
        bool ok = true;
        {
            testsupport::FileSizeLimit limit(size + cut);
            ok = markerexport::Export(*big, MarkersOf(*big), path, o);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Error writing file!\n" + path + ": File too large"}));
        EXPECT_EQ(testsupport::ReadFileBytes(path), earlier);
        EXPECT_EQ(NamesIn(folder), std::set<std::string> {"out.txt"});
    }

    // A real disk of 1 MB, filled but for a few pages.
    const std::string disk = iso.dir.file("disk");
    ASSERT_TRUE(std::filesystem::create_directory(disk));
    const int result = testsupport::WithOwnDisk(disk, "1m", [&] {
        const std::string target = disk + "/out.txt";
        const std::string filler = disk + "/filler";
        for (int pages : {0, 1, 2, 5, 17, 60}) {
            if (!testsupport::WriteFileBytes(target, earlier))
                return 1;
            const int fd = ::open(filler.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
            const std::string chunk(4096, 'f');
            off_t filled = 0;
            while (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size()))
                filled += 4096;
            if (fd < 0 || ::ftruncate(fd, std::max<off_t>(0, filled - 4096 * pages)) != 0)
                return 2;
            ::close(fd);
            iso.sink.shown.clear();
            if (markerexport::Export(*big, MarkersOf(*big), target, o))
                return 3;
            if (Messages() !=
                std::vector<std::string> {"Error writing file!\n" + target + ": No space left on device"})
                return 4;
            if (testsupport::ReadFileBytes(target) != earlier)
                return 5;
            if (NamesIn(disk) != std::set<std::string> {"out.txt", "filler"})
                return 6;
        }
        return 0;
    });
    if (result == testsupport::kNotPermitted)
        GTEST_SKIP() << "no right to mount a small disk here";
    EXPECT_EQ(result, 0) << "1, 2: setup; 3: the export did not fail; 4: not told with the reason; "
                            "5: the file is not as it was; 6: something left beside it";
}

// An append that fails after another program added to the file leaves the file as it is (the
// other program's line is not cut) and says that this export's lines in it are incomplete.
TEST_F(MarkerExportTest, AFailedAppendNeverCutsAnotherWritersLines)
{
    const auto big = DocWithLines("Cut", 20000);
    MarkerExportOptions o;
    const std::string path = iso.dir.file("out.txt");
    const std::string earlier = "earlier line\n";
    ASSERT_TRUE(testsupport::WriteFileBytes(path, earlier));
    const std::string logged = "logger line\n";
    bool once = true;
    markerexport::SetAppendWrittenHookForTesting([&](const std::string& p, bool) {
        if (!std::exchange(once, false))
            return;
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        EXPECT_EQ(::write(fd, logged.data(), logged.size()), static_cast<ssize_t>(logged.size()));
        ::close(fd);
    });
    bool ok = true;
    {
        // The first block and the logger's line fit; the second block does not.
        testsupport::FileSizeLimit limit(static_cast<int64_t>(earlier.size()) + 64 * 1024 + 100);
        ok = markerexport::Export(*big, MarkersOf(*big), path, o);
    }
    markerexport::SetAppendWrittenHookForTesting({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {
                  "Error writing file!\n" + path +
                  ": File too large; another program added to the file during the export, so the file "
                  "is left as it is and this export's lines in it are incomplete"}));
    const std::string now = testsupport::ReadFileBytes(path);
    const std::string lines = markerexport::TextLines(*big, MarkersOf(*big), o);
    EXPECT_EQ(now.rfind(earlier, 0), 0u);
    const size_t at = now.find(logged);
    ASSERT_NE(at, std::string::npos) << "the other program's line was cut";
    EXPECT_EQ(now.substr(earlier.size(), at - earlier.size()), lines.substr(0, at - earlier.size()));
}

// The check at the end reads back what this export appended, at the offsets it wrote: bytes
// another program changed or cut there are told as such (the file left as it is), while lines
// another program adds after them are no fault.
TEST_F(MarkerExportTest, AppendReadBackFindsWhatAnotherProgramChanged)
{
    MarkerExportOptions o;
    const std::string lines = markerexport::TextLines(doc, markers, o);
    const std::string earlier = "earlier line\n";
    const std::string changed =
        "Error writing file!\n%s: another program changed the file during the export, so this export's lines "
        "in it are not as they were written";
    struct Case {
        const char* what;
        std::function<void(int fd)> change;
        std::string after;  // the file afterwards
        bool ok;
    } cases[] = {
        {"nothing changed", [](int) {}, earlier + lines, true},
        {"a line added after ours",
         [](int fd) {
             ::lseek(fd, 0, SEEK_END);
             EXPECT_EQ(::write(fd, "logger\n", 7), 7);
         },
         earlier + lines + "logger\n", true},
        {"a byte of ours overwritten",
         [&](int fd) { EXPECT_EQ(::pwrite(fd, "X", 1, static_cast<off_t>(earlier.size() + 3)), 1); },
         earlier + lines.substr(0, 3) + "X" + lines.substr(4), false},
        {"our last line cut",
         [&](int fd) {
             EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(earlier.size() + lines.size() - 2)), 0);
         },
         earlier + lines.substr(0, lines.size() - 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = iso.dir.file("checked.txt");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, earlier));
        markerexport::SetAppendWrittenHookForTesting([&](const std::string& p, bool done) {
            if (!done)
                return;
            const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
            c.change(fd);
            ::close(fd);
        });
        iso.sink.shown.clear();
        const bool ok = markerexport::Export(doc, markers, path, o);
        markerexport::SetAppendWrittenHookForTesting({});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Messages(),
                  c.ok ? std::vector<std::string> {}
                       : std::vector<std::string> {FormatText(changed.c_str(), path.c_str())});
        EXPECT_EQ(testsupport::ReadFileBytes(path), c.after);
    }
}

TEST_F(MarkerExportTest, MatlabNamesAreValidAndUnique)
{
    const std::string long70(70, 'a');
    const std::vector<std::string> names = {"Rat-1 (start)", "Rat 1 (start)", "1st", "",       "x.y",
                                            long70,          long70,          "Ä",   "ok_name"};
    const std::vector<std::string> want = {
        "Rat_1__start_",      "Rat_1__start__2",           "M_1st", "M_",     "x_y",
        std::string(63, 'a'), std::string(61, 'a') + "_2", "M___",  "ok_name"};
    EXPECT_EQ(markerexport::MatlabNames(names), want);
}

TEST_F(MarkerExportTest, MatlabFilesLoadInScipyWithTheSameValues)
{
    const std::string path = iso.dir.file("out.mat");
    MarkerExportOptions o;
    o.fileType = MEF_MATLAB;
    o.ticks = true;
    ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages()[0];
    const std::string result =
        Python("scipy.io",
               "import scipy.io\n"
               "m = scipy.io.loadmat('" +
                   path +
                   "')\n"
                   "for k in ('Trial', 'Lever', 'Rat_1__start_'):\n"
                   "    print(k, m[k].shape, ' '.join('%g' % v for v in m[k].flatten(order='F')))\n");
    if (result == "skip")
        GTEST_SKIP()
            << "python3-scipy is not installed: the .mat file is not checked by an independent reader";
    EXPECT_EQ(result,
              "Trial (2, 7) 3 3 20 20 21 21 40000 4.93827e+07 80000 4.94e+07 0 0 0 0\n"
              "Lever (1, 7) 1 11 -1 4000 0 0 0\n"
              "Rat_1__start_ (2, 7) 5 5 245 245 -1 -1 100 200 0 0 -32768 1023 5 767\n");
}

TEST_F(MarkerExportTest, ExcelFilesOpenInOpenpyxlWithTheSameCells)
{
    const std::string path = iso.dir.file("out.xlsx");
    MarkerExportOptions o;
    o.fileType = MEF_EXCEL;
    o.headers = true;
    o.columns = {true, true, false, false, true, true, true, false};
    ASSERT_TRUE(markerexport::Export(doc, {markers[0], markers[2]}, path, o)) << Messages()[0];
    const std::string result = Python("openpyxl",
                                      "import openpyxl\n"
                                      "ws = openpyxl.load_workbook('" +
                                          path +
                                          "').worksheets[0]\n"
                                          "for row in ws.iter_rows(values_only=True):\n"
                                          "    print('|'.join(str(v) for v in row))\n");
    if (result == "skip")
        GTEST_SKIP()
            << "python3-openpyxl is not installed: the .xlsx file is not checked by an independent reader";
    EXPECT_EQ(result,
              "Marker Name|Marker Type|TimeStamp|TimeStamp2|value1\n"
              "Trial|3|1|2|0\n"
              "Trial|3|1234.567775|1235|0\n"
              "Rat-1 (start)|5|0.0025|0|-32768\n"
              "Rat-1 (start)|5|0.005|0|1023\n");
}

}  // namespace
