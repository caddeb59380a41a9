#include "markup/model/LoaderDVT.h"

#include "markup/model/LineReader.h"

#include "markup/model/tests/MarkupTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class DvtLoaderTest : public ::testing::Test {
protected:
    DvtLoaderTest() { app.m_doLatencyCorrection = false; }

    bool Load(const std::string& text, bool loadEvents = true, bool loadData = true)
    {
        const std::string path = iso.dir.file("track.dvt");
        EXPECT_TRUE(testsupport::WriteFileBytes(path, text));
        CLoaderDVT loader(&doc);
        const bool ok = loader.Load(path, loadEvents, loadData, false);
        EXPECT_EQ(loader.GetFileLength(), static_cast<int64_t>(text.size()));
        return ok;
    }
    const CMarker* Find(const std::string& name) const { return doc.FindMarkerByName(name); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < doc.GetMarkerCount(); ++i)
            out.push_back(doc.GetMarker(i)->m_name);
        return out;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : iso.sink.shown)
            out.push_back(s.text);
        return out;
    }

    markuptest::Isolated iso;
    CVidarraApp app;
    CVidarraDoc doc;
};

// Each layout of the first data line gives its markers, with (0, 0) positions left out.
TEST_F(DvtLoaderTest, EachLayoutGivesItsMarkers)
{
    struct Case {
        std::string text;
        std::vector<std::string> markers;
    };
    const Case cases[] = {
        {"1, 0.5\n2, 1.0\n", {"Frame Marker"}},
        {"1, 0.5, 10, 20\n2, 1.0, 0, 0\n", {"Frame Marker", "DVT Coord 1"}},
        {"1, 0.5, 10, 20, 7\n2, 1.0, 0, 0, 9\n", {"Frame Marker", "DVT Coord 1", "DVT Motion"}},
        {"1, 0.5, 10, 20, 30, 40\n2, 1.0, 0, 0, 5, 6\n", {"Frame Marker", "DVT Coord 1", "DVT Coord 2"}},
        {"1, 0.5, 10, 20, 30, 40, 50, 60\n2, 1.0, 0, 0, 5, 6, 0, 0\n",
         {"Frame Marker", "DVT Coord 1", "DVT Coord 2", "DVT Coord 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        doc.DeleteAllMarkers();
        ASSERT_TRUE(Load(c.text));
        EXPECT_EQ(Names(), c.markers);
        const CMarker* frames = Find("Frame Marker");
        ASSERT_NE(frames, nullptr);
        EXPECT_EQ(frames->GetType(), MT_FRAME);
        EXPECT_EQ(frames->m_startTimes, (std::vector<int64_t> {20000, 40000}));
        EXPECT_EQ(doc.GetDataEnd(), 40000);
        if (const CMarker* c1 = Find("DVT Coord 1")) {
            EXPECT_EQ(c1->GetType(), MT_COORDINATES);
            EXPECT_EQ(c1->m_startTimes, (std::vector<int64_t> {20000}));
            EXPECT_EQ(c1->m_values1, (std::vector<int16_t> {10}));
            EXPECT_EQ(c1->m_values2, (std::vector<int16_t> {20}));
        }
        if (const CMarker* c2 = Find("DVT Coord 2")) {
            EXPECT_EQ(c2->m_startTimes, (std::vector<int64_t> {20000, 40000}));
            EXPECT_EQ(c2->m_values1, (std::vector<int16_t> {30, 5}));
            EXPECT_EQ(c2->m_values2, (std::vector<int16_t> {40, 6}));
        }
        if (const CMarker* c3 = Find("DVT Coord 3")) {
            EXPECT_EQ(c3->m_startTimes, (std::vector<int64_t> {20000}));
            EXPECT_EQ(c3->m_values1, (std::vector<int16_t> {50}));
        }
        if (const CMarker* motion = Find("DVT Motion")) {
            // No position, no motion either.
            EXPECT_EQ(motion->GetType(), MT_SCALAR);
            EXPECT_EQ(motion->m_startTimes, (std::vector<int64_t> {20000}));
            EXPECT_EQ(motion->m_values1, (std::vector<int16_t> {7}));
        }
        EXPECT_TRUE(iso.sink.shown.empty());
    }
}

// Comments, a byte order mark, CR LF, blank lines and missing blanks after commas are read;
// later lines with more commas are read by the first line's layout.
TEST_F(DvtLoaderTest, ToleratesTheFormsWritersUse)
{
    ASSERT_TRUE(Load("\xEF\xBB\xBF// written by the tracker\r\n/ another comment\r\n\r\n"
                     "12,0.4,0,0\r\n13,  0.5,  3,4\r\n   \r\n14, 0.6, 5, 6, 99, 98\r\n"));
    EXPECT_TRUE(iso.sink.shown.empty()) << Messages()[0];
    EXPECT_EQ(Find("Frame Marker")->m_startTimes, (std::vector<int64_t> {16000, 20000, 24000}));
    EXPECT_EQ(Find("DVT Coord 1")->m_startTimes, (std::vector<int64_t> {20000, 24000}));
    EXPECT_EQ(Find("DVT Coord 2"), nullptr);
}

TEST_F(DvtLoaderTest, UnknownLayoutStopsTheLoad)
{
    const std::pair<std::string, std::string> cases[] = {
        {"1, 2, 3, 4, 5, 6, 7\n", "line 1 has 6 commas, but a tracking line has 1, 3, 4, 5 or 7"},
        {"// only a comment\n", "the file holds no data line"},
        {"", "the file is empty"},
        {"no commas\n", "line 1 has 0 commas, but a tracking line has 1, 3, 4, 5 or 7"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        iso.sink.shown.clear();
        EXPECT_FALSE(Load(text));
        EXPECT_EQ(Messages(), (std::vector<std::string> {std::string(dvtmsg::CannotParse) + "\n" +
                                                         iso.dir.file("track.dvt") + ": " + reason}));
        EXPECT_EQ(doc.GetMarkerCount(), 0);
    }
}

// Files that are no tracking text are refused at their first line with the file and what is
// wrong, and after reading no more than a few buffers of them: a line of 5 MB, a line of 6
// commas after comments, zero bytes, and a sparse file of 5 GB that holds nothing but zeros.
TEST_F(DvtLoaderTest, DamagedFilesNameTheFileAndTheLineAndStopEarly)
{
    static int64_t bytesRead;
    LineReader::SetReadCallForTesting([](int fd, void* buffer, size_t count) -> ssize_t {
        const ssize_t n = ::read(fd, buffer, count);
        bytesRead += n > 0 ? n : 0;
        return n;
    });
    const std::string path = iso.dir.file("track.dvt");
    struct Case {
        std::string text;
        int64_t sparseSize;  // the file's size when it is made longer by a hole
        std::string reason;
    };
    const Case cases[] = {
        {"// tracker\n" + std::string(5 << 20, '7') + "\n1, 0.5\n", 0, "line 2 is longer than 4096 bytes"},
        {"// a\n/ b\n\n1,0.1,2,3,4,5,6\n", 0, "line 4 has 6 commas, but a tracking line has 1, 3, 4, 5 or 7"},
        {std::string(100, '\0'), 0, "line 1 holds zero bytes, not text"},
        {"// comment\n" + std::string(3, '\0') + "1, 0.5\n", 0, "line 2 holds zero bytes, not text"},
        {"", int64_t {5} << 30, "line 1 holds zero bytes, not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        iso.sink.shown.clear();
        bytesRead = 0;
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.text));
        if (c.sparseSize) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.sparseSize)), 0);
        }
        CLoaderDVT loader(&doc);
        EXPECT_FALSE(loader.Load(path, true, true, false));
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {std::string(dvtmsg::CannotParse) + "\n" + path + ": " + c.reason}));
        EXPECT_EQ(doc.GetMarkerCount(), 0);
        EXPECT_LE(bytesRead, 1 << 20);
    }
    LineReader::SetReadCallForTesting(nullptr);
    ::truncate(path.c_str(), 0);
}

// Good lines followed by zero bytes (what a crash can leave at the end of a take) keep the lines
// before them; the rest of the file, a gigabyte of zeros here, is not read.
TEST_F(DvtLoaderTest, ZeroBytesAfterGoodLinesEndTheReadingThere)
{
    static int64_t bytesRead;
    bytesRead = 0;
    LineReader::SetReadCallForTesting([](int fd, void* buffer, size_t count) -> ssize_t {
        const ssize_t n = ::read(fd, buffer, count);
        bytesRead += n > 0 ? n : 0;
        return n;
    });
    const std::string path = iso.dir.file("track.dvt");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "// tracker\n1, 0.1, 5, 5\n2, 0.2, 6, 6\n"));
    ASSERT_EQ(::truncate(path.c_str(), off_t {1} << 30), 0);
    CLoaderDVT loader(&doc);
    const bool ok = loader.Load(path, true, true, false);
    LineReader::SetReadCallForTesting(nullptr);
    ::truncate(path.c_str(), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"The .DVT file holds zero bytes from line 4 on, where its "
                                                     "text should be.\nOnly the lines before them were read.\n" +
                                                     path}));
    EXPECT_EQ(Find("Frame Marker")->m_startTimes, (std::vector<int64_t> {4000, 8000}));
    EXPECT_EQ(doc.GetDataEnd(), 8000);
    EXPECT_LE(bytesRead, 1 << 20);
}

// A damaged file shows one box for its first bad line and keeps every good line.
TEST_F(DvtLoaderTest, BadLinesAreReportedOnceAndSkipped)
{
    ASSERT_TRUE(Load("1, 0.1, 1, 1\n2, x, 1, 1\n3, 0.3, 1\n4, nan, 1, 1\n5 , 0.5, 1, 1\n"
                     "6, inf, 2, 2\n7, 0.7, 2, 2\n8, 1e300, 2, 2\n"));
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(Messages()[0],
              "Read error in .DVT file!\nLine : \"2, x, 1, 1\"\nThe data from the .DVT file may "
              "be incomplete.\n" +
                  iso.dir.file("track.dvt") + ": line 2");
    EXPECT_EQ(Find("Frame Marker")->m_startTimes, (std::vector<int64_t> {4000, 28000}));
    EXPECT_EQ(doc.GetDataEnd(), 28000);
}

// A later line too long to be a tracking line is one bad line: its box shows its start and
// names the file and the line, and the lines after it are read.
TEST_F(DvtLoaderTest, ALongLaterLineIsNamedAndSkipped)
{
    ASSERT_TRUE(Load("1, 0.1\n2, 0.2" + std::string(1 << 20, '5') + "\n3, 0.3\n"));
    EXPECT_EQ(Messages(), (std::vector<std::string> {"Read error in .DVT file!\nLine : \"2, 0.2" +
                                                     std::string(94, '5') +
                                                     "...\"\nThe data from the .DVT file may be incomplete.\n" +
                                                     iso.dir.file("track.dvt") +
                                                     ": line 2 is longer than 4096 bytes"}));
    EXPECT_EQ(Find("Frame Marker")->m_startTimes, (std::vector<int64_t> {4000, 12000}));
}

TEST_F(DvtLoaderTest, TimesOutOfOrderAreSorted)
{
    ASSERT_TRUE(Load("1, 0.3, 5, 5\n2, 0.1, 6, 6\n3, 0.2, 7, 7\n"));
    EXPECT_EQ(Find("Frame Marker")->m_startTimes, (std::vector<int64_t> {4000, 8000, 12000}));
    EXPECT_EQ(Find("DVT Coord 1")->m_values1, (std::vector<int16_t> {6, 7, 5}));
}

TEST_F(DvtLoaderTest, LatencyCorrectionMovesEveryMarkerEarlierButNeverBelowZero)
{
    app.m_doLatencyCorrection = true;
    app.m_latencyCorrectionTime = 0.021;
    ASSERT_TRUE(Load("1, 0.01, 1, 1, 4\n2, 1.0, 2, 2, 5\n"));
    for (const char* name : {"Frame Marker", "DVT Coord 1", "DVT Motion"})
        EXPECT_EQ(Find(name)->m_startTimes, (std::vector<int64_t> {0, 39160})) << name;
}

// A project that uses the file reads only its layout; the data end is unknown then.
TEST_F(DvtLoaderTest, WithoutEventsOnlyTheLayoutIsRead)
{
    doc.SetDataEnd(5);
    ASSERT_TRUE(Load("// c\n1, 0.5\nbroken line\n", false, true));
    EXPECT_EQ(doc.GetMarkerCount(), 0);
    EXPECT_EQ(doc.GetDataEnd(), -1);
    EXPECT_TRUE(iso.sink.shown.empty());
}

// Importing a shorter file never cuts the project's data end; a longer one raises it.
TEST_F(DvtLoaderTest, AnImportOnlyRaisesTheDataEnd)
{
    doc.SetDataEnd(400000);
    ASSERT_TRUE(Load("1, 0.5\n", true, false));
    EXPECT_EQ(doc.GetDataEnd(), 400000);
    ASSERT_TRUE(Load("1, 20.0\n", true, false));
    EXPECT_EQ(doc.GetDataEnd(), 800000);
}

TEST_F(DvtLoaderTest, MissingFileIsReported)
{
    CLoaderDVT loader(&doc);
    const std::string missing = iso.dir.file("missing.dvt");
    EXPECT_FALSE(loader.Load(missing, true, true, false));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {std::string(dvtmsg::CannotOpen) + "\n" + missing +
                                         ": No such file or directory"}));
}

// A read that fails is reported as a failure with the file and the reason, never taken for the
// end of the file: a disk that fails after the first lines.
TEST_F(DvtLoaderTest, AReadErrorIsReportedNotTakenForTheEnd)
{

    // The first read gives two lines, the next one fails.
    static int reads;
    reads = 0;
    LineReader::SetReadCallForTesting([](int fd, void* buffer, size_t count) -> ssize_t {
        if (reads++ == 0)
            return ::read(fd, buffer, std::min<size_t>(count, 26));
        errno = EIO;
        return -1;
    });
    iso.sink.shown.clear();
    const bool ok = Load("1, 0.1, 5, 5\n2, 0.2, 6, 6\n3, 0.3, 7, 7\n");
    LineReader::SetReadCallForTesting(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"Read error in .DVT file " + iso.dir.file("track.dvt") +
                                                     ": Input/output error\nThe file could not be read to "
                                                     "its end."}));
    EXPECT_EQ(reads, 2);
}

// Only regular files are read: a folder, a device that never ends and a FIFO (which would hold
// the program until someone writes to it) are refused at once with the file and what it is.
TEST_F(DvtLoaderTest, OnlyRegularFilesAreRead)
{
    const std::string fifo = iso.dir.file("fifo.dvt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that gives a good line to whoever reads the FIFO; released at the end if nobody does.
    std::thread writer([&fifo] {
        // A reader that only looked and closed again must not end the tests with SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (w >= 0) {
            (void)!::write(w, "1, 0.5\n", 7);
            ::close(w);
        }
    });
    const std::pair<std::string, std::string> cases[] = {
        {iso.dir.path(), "It is a folder, not a file."},
        {"/dev/zero", "It is a device, not a file."},
        {fifo, "It is a FIFO (named pipe), not a file."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        iso.sink.shown.clear();
        CLoaderDVT loader(&doc);
        EXPECT_FALSE(loader.Load(path, true, true, false));
        EXPECT_EQ(Messages(), (std::vector<std::string> {std::string(dvtmsg::CannotOpen) + "\n" + path + ": " +
                                                         reason}));
        EXPECT_EQ(doc.GetMarkerCount(), 0);
    }
    const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (r >= 0)
        ::close(r);
}

TEST(DvtParseLine, ReadsAsTheCLibraryWould)
{
    struct Case {
        const char* line;
        int values;
        bool ok;
    };
    const Case cases[] = {
        {"1, 0.5", 0, true},       {"1,0.5", 0, true},           {" +1 ,0.5", 0, false},
        {"1, 0.5, 3, 4", 2, true}, {"1, 0.5, 3", 2, false},      {"1, .5e1, -3, +4", 2, true},
        {"1, 0.5,, 4", 2, false},  {"99999999999, 1", 0, false}, {"1, nan", 0, false},
        {"1, -inf", 0, false},
    };
    for (const Case& c : cases) {
        dvt::FrameRecord r;
        EXPECT_EQ(dvt::ParseLine(c.line, c.values, r), c.ok) << c.line;
    }
    dvt::FrameRecord r;
    ASSERT_TRUE(dvt::ParseLine("7, .5e1, -3, +4", 2, r));
    EXPECT_EQ(r.frame, 7);
    EXPECT_EQ(r.seconds, 5.0);
    EXPECT_EQ(r.v[0], -3);
    EXPECT_EQ(r.v[1], 4);
}

}  // namespace
