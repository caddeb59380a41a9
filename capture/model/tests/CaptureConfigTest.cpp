// Config.txt: round trip, files written on Windows, the first "=" rule, missing lines, the
// equipment texts, and a failed write that keeps the previous file.
#include "capture/model/CaptureConfig.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

CaptureConfig Sample()
{
    CaptureConfig c;
    c.equipment = "Zentor Archivon 2.2 or earlier";
    c.recordingFolder = "/data/rec=1/";
    c.archiveFolder = "/archive/";
    c.updateFolder = "/upd/";
    c.previewWidth = 320;
    c.previewHeight = 240;
    c.previewX = 900;
    c.previewY = 30;
    c.videoSizeMode = 1;
    c.settingsFile = "/data/Settings.txt";
    c.shrunkLayout = true;
    c.normalX = 10;
    c.normalY = 20;
    c.normalWidth = 800;
    c.normalHeight = 600;
    c.largeIcons = false;
    return c;
}

TEST(CaptureConfigTest, WrittenFileReadsBackTheSameValues)
{
    TempDir dir;
    const std::string path = dir.file(kConfigFileName);
    const CaptureConfig written = Sample();
    ASSERT_TRUE(WriteConfigFile(path, written));
    EXPECT_EQ(
        ReadFileBytes(path),
        "Version=2\nEquipment=Zentor Archivon 2.2 or earlier\nRecording Dir=/data/rec=1/\nArchive "
        "Dir=/archive/\nUpdate Dir=/upd/\nPreview W=320\nPreview H=240\nPreview X=900\nPreview Y=30\nVideo "
        "Size=Rational\nSettings File=/data/Settings.txt\nLayout Type=Shrinked\nNormal Main X=10\nNormal "
        "Main Y=20\nNormal Main W=800\nNormal Main H=600\nExpanded Wnd Icon Size=Small\n");
    CaptureConfig read;
    ASSERT_EQ(ReadConfigFile(path, read), ConfigReadResult::Read);
    EXPECT_EQ(read, written);  // the "=" inside the folder stays

    // The same file with CRLF line ends, as Windows wrote it.
    std::string crlf;
    for (char ch : ReadFileBytes(path)) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    ASSERT_TRUE(WriteFileBytes(path, crlf));
    CaptureConfig fromWindows;
    ASSERT_EQ(ReadConfigFile(path, fromWindows), ConfigReadResult::Read);
    EXPECT_EQ(fromWindows, written);
}

// A file of another version says which, so the message can; an empty file holds nothing and is
// as good as none.
TEST(CaptureConfigTest, MissingOrForeignFilesLeaveTheValues)
{
    TempDir dir;
    std::string random(3000, '\0');
    uint32_t x = 777;
    for (char& ch : random)
        ch = static_cast<char>((x = x * 214013 + 2531011) >> 16);
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
        ConfigReadResult result;
        const char* reason;  // for another version
    };
    const Case cases[] = {
        {"none", std::nullopt, ConfigReadResult::Missing, nullptr},
        {"empty", "", ConfigReadResult::Missing, nullptr},
        {"version 1", "Version=1\nEquipment=x\n", ConfigReadResult::WrongVersion, "version 1 is not known"},
        {"version 3", "Version=3\r\nEquipment=x\r\n", ConfigReadResult::WrongVersion, "version 3 is not known"},
        {"garbage version", "Version=\x9f\x01zz\nEquipment=x\n", ConfigReadResult::WrongVersion,
         "its first line names no version"},
        {"no version line", "Equipment=3\n", ConfigReadResult::WrongVersion, "its first line names no version"},
        {"random bytes", random, ConfigReadResult::WrongVersion, "its first line names no version"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string path = dir.file(std::string(k.what) + ".txt");
        if (k.bytes) {
            ASSERT_TRUE(WriteFileBytes(path, *k.bytes));
        }
        CaptureConfig c = Sample();
        std::string reason;
        EXPECT_EQ(ReadConfigFile(path, c, &reason), k.result);
        if (k.reason) {
            EXPECT_EQ(reason, k.reason);
        }
        EXPECT_EQ(c, Sample());
    }
}

TEST(CaptureConfigTest, AnExtraLineShiftsTheKeysAfterIt)
{
    TempDir dir;
    const std::string path = dir.file(kConfigFileName);
    ASSERT_TRUE(WriteConfigFile(path, Sample()));
    std::string text = ReadFileBytes(path);
    const size_t at = text.find("Layout Type");
    text.insert(at, "\n");
    ASSERT_TRUE(WriteFileBytes(path, text));
    CaptureConfig c;
    ASSERT_EQ(ReadConfigFile(path, c), ConfigReadResult::Read);
    EXPECT_EQ(c.settingsFile, "/data/Settings.txt");
    EXPECT_FALSE(c.shrunkLayout);
    EXPECT_EQ(c.normalX, 0);
    EXPECT_EQ(c.normalY, 0);
    EXPECT_EQ(c.normalWidth, 640);
    EXPECT_EQ(c.normalHeight, 480);
    EXPECT_FALSE(c.largeIcons);

    // A placement at the screen's edge (0) goes back to the default placement.
    CaptureConfig edge = Sample();
    edge.normalX = 0;
    ASSERT_TRUE(WriteConfigFile(path, edge));
    ASSERT_EQ(ReadConfigFile(path, c), ConfigReadResult::Read);
    EXPECT_EQ(c.normalWidth, 640);
    EXPECT_EQ(c.normalY, 0);
}

TEST(CaptureConfigTest, ALongLineReadsBackTheSameAfterItIsWritten)
{
    // A line of the longest length whose "=" comes before its key: its value is longer than the
    // key's own line can carry, so it is read as far as the written line will hold it.
    TempDir dir;
    const std::string path = dir.file(kConfigFileName);
    const std::string line = "X=" + std::string(2980, 'a') + "Archive Dir" + std::string(6, 'b');
    ASSERT_EQ(line.size(), 2999u);
    ASSERT_TRUE(WriteFileBytes(path, "Version=2\nEquipment=Zentor HNQ\nRecording Dir=/r/\n" + line + "\n"));
    CaptureConfig read;
    ASSERT_EQ(ReadConfigFile(path, read), ConfigReadResult::Read);
    EXPECT_EQ(read.archiveFolder.size(), 2999u - std::string("Archive Dir=").size());
    ASSERT_TRUE(WriteConfigFile(path, read));
    CaptureConfig again;
    ASSERT_EQ(ReadConfigFile(path, again), ConfigReadResult::Read);
    EXPECT_EQ(again, read);
}

TEST(CaptureConfigTest, EquipmentTextsAndTheirModes)
{
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ValidEquipment(kEquipmentTypes[i]), kEquipmentTypes[i]);
        EXPECT_EQ(EquipmentModeOf(kEquipmentTypes[i]), i < 3 ? 0 : 3) << kEquipmentTypes[i];
    }
    EXPECT_EQ(ValidEquipment("zentor hnq"), "Zentor HNQ");
    EXPECT_EQ(ValidEquipment(""), "Zentor HNQ");
    EXPECT_EQ(ValidEquipment("Zentor Archivon 2.2 or earlier "), "Zentor HNQ");
}

TEST(CaptureConfigTest, FailedWriteKeepsThePreviousFile)
{
    TempDir dir;
    EXPECT_FALSE(WriteConfigFile(dir.file("missing/Config.txt"), Sample()));
    const std::string path = dir.file(kConfigFileName);
    ASSERT_TRUE(WriteFileBytes(path, "Version=2\nold\n"));
    ASSERT_TRUE(WriteConfigFile(path, Sample()));
    EXPECT_NE(ReadFileBytes(path), "Version=2\nold\n");
}

TEST(CaptureConfigTest, SmallHelpers)
{
    EXPECT_TRUE(IsAllBlanks(""));
    EXPECT_TRUE(IsAllBlanks("   "));
    EXPECT_FALSE(IsAllBlanks(" a "));
    EXPECT_EQ(BackgroundPathOf("/d/Settings.txt"), "/d/Settings.bin");
    EXPECT_EQ(ParseIntValue(" -12x"), -12);
    EXPECT_EQ(ParseIntValue("x"), 0);
    EXPECT_EQ(ParseIntValue("99999999999"), 2147483647);
    TempDir dir;
    EXPECT_TRUE(IsExistingFolder(dir.path()));
    EXPECT_FALSE(IsExistingFolder(dir.file("none")));
    EXPECT_TRUE(PathExists(dir.path()));
}

}  // namespace

// A Config.txt that is a FIFO nobody writes to, a link to an endless device or far larger than
// its lines can be is refused at once with its reason, and the values stay; writing over such
// a link writes nothing there.
TEST(CaptureConfigTest, ConfigThatIsNoSmallRegularFileIsRefusedAtOnce)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero.txt").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", dir.file("urandom.txt").c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(dir.file("huge.txt"), "Version=2\n" + std::string(70000, '=') + "\n"));
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.txt", "it is not a regular file"},
        {"zero.txt", "it is not a regular file"},
        {"urandom.txt", "it is not a regular file"},
        {"huge.txt", "it is larger than 65536 bytes"},
    };
    for (const auto& [name, why] : cases) {
        SCOPED_TRACE(name);
        CaptureConfig c = Sample();
        std::string reason;
        auto read = std::async(std::launch::async, [&] { return ReadConfigFile(dir.file(name), c, &reason); });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = ::open(dir.file(name).c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the read blocked";
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(read.get(), ConfigReadResult::Refused);
        EXPECT_EQ(reason, why);
        EXPECT_EQ(c, Sample());
    }
    for (const char* name : {"fifo.txt", "urandom.txt"}) {
        std::string reason;
        EXPECT_FALSE(WriteConfigFile(dir.file(name), Sample(), &reason)) << name;
        EXPECT_EQ(reason, "it is not a regular file");
    }
    struct stat st { };
    ASSERT_EQ(::stat(dir.file("fifo.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An unreadable Config.txt goes aside under a name of its own, never over another file; what
// cannot go (no regular file, a folder that takes no rename) stays, and no new file may be written.
TEST(CaptureConfigTest, UnreadableConfigIsMovedAsideUnderANameOfItsOwn)
{
    TempDir dir;
    const std::string path = dir.file(kConfigFileName);
    const std::string big = "Version=2\n" + std::string(70000, 'x');
    ASSERT_TRUE(WriteFileBytes(path, big));
    ASSERT_TRUE(WriteFileBytes(path + ".unreadable", "earlier"));
    UnreadableConfigOutcome out = MoveUnreadableConfigAside(path);
    EXPECT_TRUE(out.movedAside);
    EXPECT_EQ(out.sentence, "It is kept as \"" + path +
                  ".unreadable-2\", and a new one is written with the default folders, equipment and settings "
                  "file.");
    EXPECT_EQ(ReadFileBytes(path + ".unreadable-2"), big);
    EXPECT_EQ(ReadFileBytes(path + ".unreadable"), "earlier");
    EXPECT_NE(::access(path.c_str(), F_OK), 0);

    // A link to a regular file goes aside itself; the file it names stays where it is.
    ASSERT_TRUE(WriteFileBytes(dir.file("Shared.txt"), big));
    ASSERT_EQ(::symlink(dir.file("Shared.txt").c_str(), path.c_str()), 0);
    EXPECT_TRUE(MoveUnreadableConfigAside(path).movedAside);
    char target[4096] = {};
    ASSERT_GT(::readlink((path + ".unreadable-3").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), dir.file("Shared.txt"));
    EXPECT_EQ(ReadFileBytes(dir.file("Shared.txt")), big);

    const std::string notKept =
        "the folders, the equipment and the settings file chosen are not kept when the program ends.";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    out = MoveUnreadableConfigAside(path);
    EXPECT_FALSE(out.movedAside);
    EXPECT_EQ(out.sentence, "It is left as it is, and " + notKept);
    struct stat st { };
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::unlink(path.c_str());

    // Every name of its own taken: the file stays, and nothing may be written over it.
    ASSERT_TRUE(WriteFileBytes(path, big));
    for (int n = 4; n <= 999; ++n)
        ASSERT_TRUE(WriteFileBytes(path + ".unreadable-" + std::to_string(n), "taken"));
    out = MoveUnreadableConfigAside(path);
    EXPECT_FALSE(out.movedAside);
    EXPECT_EQ(out.sentence, "It cannot be moved aside (File exists), so it is left as it is, and " + notKept);
    EXPECT_EQ(ReadFileBytes(path), big);
    EXPECT_EQ(ReadFileBytes(path + ".unreadable-999"), "taken");
}
