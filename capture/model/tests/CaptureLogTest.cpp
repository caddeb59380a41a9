// The capture log's rotation and lines, and the coded messages that reach it and the log store.
#include "capture/model/CaptureLog.h"
#include "capture/model/CodedMessages.h"
#include "capture/model/MessageCodes.h"
#include "framework/base/ZentLog.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// 14:03:09.250 local time.
void FixedTime(struct timespec& now)
{
    struct tm t { };
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    now.tv_sec = mktime(&t);
    now.tv_nsec = 250000000;
}

class CaptureLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCaptureLog::SetTimeSourceForTests(&FixedTime);
        ZentLog::SetTimeSourceForTests(&FixedTime);
        ZentLog::Instance().Clear();
        ZentLog::Instance().SetEnabled(true);
    }
    void TearDown() override
    {
        CCaptureLog::Instance().Close();
        CCaptureLog::SetTimeSourceForTests(nullptr);
        ZentLog::SetTimeSourceForTests(nullptr);
    }
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> out;
        std::istringstream in(ReadFileBytes(path));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
};

// Which files exist before a start (1, 2, 3 with their contents) and what the start leaves.
TEST_F(CaptureLogTest, RotatesTheThreeFilesAtEachStart)
{
    struct Case {
        const char* name;
        std::vector<int> before;  // file n holds "n"
        int opened;
        std::vector<std::pair<int, std::string>> after;  // file and content, "" = the new one
    };
    const Case cases[] = {
        {"clean folder", {}, 1, {{1, ""}}},
        {"second start", {1}, 2, {{1, "1"}, {2, ""}}},
        {"third start", {1, 2}, 3, {{1, "1"}, {2, "2"}, {3, ""}}},
        {"fourth start", {1, 2, 3}, 3, {{1, "2"}, {2, "3"}, {3, ""}}},
        {"only 1 and 3", {1, 3}, 3, {{2, "3"}, {3, ""}}},
        {"only 2", {2}, 3, {{2, "2"}, {3, ""}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (int n : c.before)
            ASSERT_TRUE(WriteFileBytes(dir.file(CCaptureLog::FileName(n)), std::to_string(n)));
        CCaptureLog log;
        ASSERT_TRUE(log.Open(dir.path())) << c.name;
        EXPECT_EQ(log.GetPath(), dir.file(CCaptureLog::FileName(c.opened))) << c.name;
        log.Close();
        std::set<int> expected;
        for (const auto& [n, content] : c.after) {
            expected.insert(n);
            EXPECT_EQ(ReadFileBytes(dir.file(CCaptureLog::FileName(n))), content) << c.name << " file " << n;
        }
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(access(dir.file(CCaptureLog::FileName(n)).c_str(), F_OK) == 0, expected.count(n) == 1)
                << c.name << " file " << n;
        }
    }
}

TEST_F(CaptureLogTest, CodedMessagesReachBothLogsWithTheSameCodeAndText)
{
    TempDir dir;
    ASSERT_TRUE(CCaptureLog::Instance().Open(dir.path()));
    LogCaptureCode(kTagMainFrm, 42, "C100", FindCaptureMessageCode("C100")->logText, "1.0.0");
    LogCaptureCode(kTagVidarraGraph, 7, "C141", FindCaptureMessageCode("C141")->logText, "/r/001.AVI");
    LogStoreOnlyCode(kTagVidarraGraph, 9, "C899", "%s", FindCaptureMessageCode("C899")->logText);
    LogDateChanged(kTagMainFrm, 11, "12.18.2026");
    LogCaptureCode(kTagMainFrm, 12, "C120", "%s", "");  // an empty text goes nowhere

    const ZentLog& store = ZentLog::Instance();
    ASSERT_EQ(store.GetCounter(), 3);
    EXPECT_EQ(store.GetCode(0), "C100");
    EXPECT_EQ(store.GetMessageText(0), "Vidarra Capture version 1.0.0 Starting...");
    EXPECT_EQ(store.GetTimeText(0), "14:03:9.25");
    EXPECT_EQ(store.GetCode(1), "C141");
    EXPECT_EQ(store.GetMessageText(1), "Recording \"/r/001.AVI\" started locally");
    EXPECT_EQ(store.GetCode(2), "C899");
    EXPECT_EQ(store.GetMessageText(3), "Date changed. Current date: 12.18.2026");
    EXPECT_STREQ(store.GetSourceFile(), ".\\MainFrm.cpp");
    EXPECT_EQ(store.GetLine(), 12);  // the context of the last call, whose text was empty

    const std::vector<std::string> lines = Lines(CCaptureLog::Instance().GetPath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "14:03:9.25\tC100\tVidarra Capture version 1.0.0 Starting...");
    EXPECT_EQ(lines[1], "14:03:9.25\tC141\tRecording \"/r/001.AVI\" started locally");
    EXPECT_EQ(lines[2], "14:03:9.25\tC102\tDate Changed. Current date: 12.18.2026");
}

TEST_F(CaptureLogTest, DisabledStoreStillGetsTheCaptureLogLine)
{
    TempDir dir;
    ASSERT_TRUE(CCaptureLog::Instance().Open(dir.path()));
    ZentLog::Instance().SetEnabled(false);
    LogCaptureCode(kTagMainFrm, 1, "C120", "%s", "Video view presented");
    ZentLog::Instance().SetEnabled(true);
    EXPECT_EQ(ZentLog::Instance().GetCounter(), -1);
    EXPECT_EQ(Lines(CCaptureLog::Instance().GetPath()).size(), 1u);
}

// Links at the log's names are rotated as names and never written through: a dangling one
// creates nothing where it points, one to a file of the lab's leaves that file as it was. A link
// left at the name to open is refused with the file and the reason.
TEST_F(CaptureLogTest, LinksAtTheLogNamesAreNeverWrittenThrough)
{
    struct Case {
        const char* name;
        int link;  // the log number that is a link
        bool targetExists;  // the link names a file of the lab's, else nothing
        std::vector<int> files;  // the log numbers that are files
        int opened;  // 0: refused
    };
    const Case cases[] = {
        {"dangling link at 1", 1, false, {}, 2},
        {"link at 1 to a file", 1, true, {}, 2},
        {"dangling link at 3 among files", 3, false, {1, 2}, 3},
        {"link at 3 to a file among files", 3, true, {1, 2}, 3},
        {"link at 2, file at 1", 2, false, {1}, 3},
        {"dangling link at 3 that the rotation cannot move", 3, false, {}, 0},
        {"link at 3 to a file that the rotation cannot move", 3, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.file("elsewhere/lab.txt");
        std::filesystem::create_directories(dir.file("elsewhere"));
        if (c.targetExists) {
            ASSERT_TRUE(WriteFileBytes(target, "lab"));
        }
        for (int n : c.files)
            ASSERT_TRUE(WriteFileBytes(dir.file(CCaptureLog::FileName(n)), std::to_string(n)));
        if (c.opened == 0) {
            // Folders at the first two names keep the rotation from moving the third away.
            for (int n : {1, 2})
                std::filesystem::create_directories(dir.file(CCaptureLog::FileName(n) + "/kept"));
        }
        const std::string link = dir.file(CCaptureLog::FileName(c.link));
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        CCaptureLog log;
        const bool opened = log.Open(dir.path());
        PrintCaptureMessage(log, "C120", "%s", "Video view presented");
        if (c.opened == 0) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(log.OpenError(), "The capture log \"" + link + "\" cannot be made: it is a symbolic link.");
        } else {
            ASSERT_TRUE(opened);
            EXPECT_EQ(log.GetPath(), dir.file(CCaptureLog::FileName(c.opened)));
            struct stat st { };
            ASSERT_EQ(::lstat(log.GetPath().c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
        }
        log.Close();
        if (c.targetExists) {
            EXPECT_EQ(ReadFileBytes(target), "lab");
        } else {
            EXPECT_NE(access(target.c_str(), F_OK), 0);
        }
    }
}

// A rotation step that cannot be made never replaces a log still there: the older logs stay, and
// the one at the name to open is not emptied.
TEST_F(CaptureLogTest, BlockedRotationKeepsEveryLog)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file(CCaptureLog::FileName(1) + "/kept"));
    for (int n : {2, 3})
        ASSERT_TRUE(WriteFileBytes(dir.file(CCaptureLog::FileName(n)), std::to_string(n)));
    CCaptureLog log;
    EXPECT_FALSE(log.Open(dir.path()));
    EXPECT_EQ(log.OpenError(),
              "The capture log \"" + dir.file(CCaptureLog::FileName(3)) + "\" cannot be made: File exists.");
    EXPECT_EQ(ReadFileBytes(dir.file(CCaptureLog::FileName(2))), "2");
    EXPECT_EQ(ReadFileBytes(dir.file(CCaptureLog::FileName(3))), "3");
}

TEST_F(CaptureLogTest, LongTextsAreCutAtACharacterBoundary)
{
    TempDir dir;
    CCaptureLog log;
    ASSERT_TRUE(log.Open(dir.path()));
    // 1022 ASCII bytes then a three-byte dash: the dash does not fit and goes whole.
    const std::string text = std::string(1022, 'a') + "\xE2\x80\x93" + "tail";
    PrintCaptureMessage(log, "C134", "%s", text.c_str());
    const std::vector<std::string> lines = Lines(log.GetPath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "14:03:9.25\tC134\t" + std::string(1022, 'a'));

    std::string s = "ab\xC3\xA9";
    CutToUtf8Boundary(s, 3);
    EXPECT_EQ(s, "ab");
    s = "ab\xC3\xA9";
    CutToUtf8Boundary(s, 4);
    EXPECT_EQ(s, "ab\xC3\xA9");
}

TEST_F(CaptureLogTest, ReadOnlyFolderKeepsRunningAndDropsLines)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(WriteFileBytes(dir.file(CCaptureLog::FileName(n)), std::to_string(n)));
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    ASSERT_FALSE(CCaptureLog::Instance().Open(dir.path()));
    LogCaptureCode(kTagMainFrm, 1, "C120", "%s", "Video view presented");
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ZentLog::Instance().GetCounter(), 0);  // the store still has it
    EXPECT_EQ(ReadFileBytes(dir.file(CCaptureLog::FileName(1))), "1");
    // No folder at all: nothing opens, nothing crashes.
    EXPECT_FALSE(CCaptureLog::Instance().Open(dir.file("missing/")));
    LogCaptureCode(kTagMainFrm, 1, "C120", "%s", "Video view presented");
}

TEST(MessageCodeTable, CodesAreUniqueAndWellFormed)
{
    std::set<std::string> seen;
    for (const CaptureMessageCode* c = CaptureMessageCodes(); c->code; ++c) {
        const std::string code = c->code;
        EXPECT_TRUE(seen.insert(code).second) << code;
        ASSERT_EQ(code.size(), 4u);
        EXPECT_EQ(code[0], 'C');
        if (c->boxText) {
            EXPECT_EQ(std::string(c->boxText).rfind(code + " ", 0), 0u) << code;
        }
        EXPECT_TRUE(*c->logText || c->boxText) << code;
    }
    for (const char* storeOnly : {"C160", "C161", "C899"})
        EXPECT_TRUE(FindCaptureMessageCode(storeOnly)->logStoreOnly) << storeOnly;
    EXPECT_EQ(FindCaptureMessageCode("C147"), nullptr);
}

}  // namespace
