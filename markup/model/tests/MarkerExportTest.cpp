#include "markup/model/MarkerExport.h"

#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"

#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string> {name});
        std::filesystem::remove(path);
    }
}

// An export killed part-way (here by the signal of a file-size limit, while the library writes)
// leaves its temporary file beside the target; the next export to the same target removes it.
// Temporary files of other targets, and of writers that still run, stay.
TEST_F(MarkerExportTest, NextExportRemovesWhatAKilledExportLeft)
{
    auto namesIn = [](const std::string& folder) {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.insert(e.path().filename().string());
        return names;
    };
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
        EXPECT_EQ(namesIn(folder).size(), kept.size() + 2) << "the killed export left no temporary file";
        EXPECT_EQ(testsupport::ReadFileBytes(path), "before");

        ASSERT_TRUE(markerexport::Export(doc, markers, path, o)) << Messages().at(0);
        std::set<std::string> expected = kept;
        expected.insert(name);
        EXPECT_EQ(namesIn(folder), expected);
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
