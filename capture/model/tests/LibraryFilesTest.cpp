// The video library's size and date texts, folder listing and folder texts.
#include "capture/model/LibraryFiles.h"

#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

namespace {

namespace fs = std::filesystem;

// Below 1 MiB a partial kilobyte counts as a full one, so 1025 bytes give 2 KB, though 1023 bytes
// still give 0 KB. From 1 MiB on the nearest kilobyte is taken. Separators depend on the size in
// bytes: 1048574976 / 1024 = 1023999 gets just one, as it is below 1 GiB.
TEST(LibraryTexts, KilobytesRoundUpBelowOneMebibyteAndCarrySeparatorsAbove)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {-5, "0 KB"},
        {0, "0 KB"},
        {1023, "0 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1048575, "1024 KB"},  // still below 1 MiB: rounded up, no separator
        {1048576, "1,024 KB"},
        {1048576 + 511, "1,024 KB"},
        {1048576 + 512, "1,025 KB"},  // halves round up
        {1048574976, "1023,999 KB"},  // one separator below 1 GiB
        {1073741824, "1,048,576 KB"},
        {1572864000, "1,536,000 KB"},
        {int64_t(5) << 40, "5368,709,120 KB"},  // beyond 32 bits; never more than two separators
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatKilobytes(c.bytes), c.text) << c.bytes;
}

// Numbers outside 0 to 999 give an empty text, not a longer or a signed one.
TEST(LibraryTexts, ThreeDigitsOnlyBelowAThousand)
{
    EXPECT_EQ(PadThreeDigits(0), "000");
    EXPECT_EQ(PadThreeDigits(7), "007");
    EXPECT_EQ(PadThreeDigits(42), "042");
    EXPECT_EQ(PadThreeDigits(999), "999");
    EXPECT_EQ(PadThreeDigits(1000), "");
    EXPECT_EQ(PadThreeDigits(-1), "");
}

TEST(LibraryTexts, DatesAreEnglishAndReadBackToTheMinute)
{
    const time_t t = 1767280440;  // a fixed moment in 2026
    const std::string text = FormatLibraryDate(t);
    // The expected text is built from the local time of the machine, so the test holds in any time
    // zone.
    struct tm local { };
    localtime_r(&t, &local);
    char expected[64];
    // A fixed table, because month names taken from the C library would follow the locale.
    const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::snprintf(expected, sizeof expected, "%s %02d, %d %02d:%02d", months[local.tm_mon], local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    EXPECT_EQ(text, expected);
    time_t back = 0;
    ASSERT_TRUE(ParseLibraryDate(text, back));
    // The text carries no seconds, so reading it back gives the start of that minute.
    EXPECT_EQ(back, t - local.tm_sec);
    EXPECT_FALSE(ParseLibraryDate("10 KB", back));
    // The whole text has to match; a valid date followed by anything else is refused.
    EXPECT_FALSE(ParseLibraryDate("Jan 05, 2026 10:00 extra", back));
    EXPECT_FALSE(ParseLibraryDate("", back));
}

// Creates a file with a given content and modification time. A failed ASSERT here leaves only this
// function, so the calling test carries on.
void Touch(const std::string& path, const std::string& bytes, time_t mtime)
{
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(LibraryListing, AviThenDvtWithoutCaseOnlyRegularFiles)
{
    testsupport::TempDir dir;
    Touch(dir.file("B002.AVI"), std::string(2048, 'a'), 1767280440);
    Touch(dir.file("a001.avi"), "x", 1767280440);
    Touch(dir.file("A001.DVT"), std::string(1500, 'd'), 1767280440);
    Touch(dir.file("c.Avi"), "", 1767280440);
    Touch(dir.file("notes.txt"), "t", 1767280440);
    Touch(dir.file("clip.avi.bak"), "t", 1767280440);
    // A matching name is not enough: this folder must stay out of the list, while the link below,
    // which leads to a regular file, must be in it.
    fs::create_directory(dir.file("folder.avi"));
    fs::create_symlink(dir.file("B002.AVI"), dir.file("link.avi"));

    const std::vector<LibraryFile> files = ListRecordedFiles(dir.path());
    std::vector<std::string> names;
    for (const LibraryFile& f : files)
        names.push_back(f.name);
    // All AVI files come before the DVT file. The extension matches in any case, but within the
    // AVI group capitals sort before small letters, so B002 precedes a001.
    EXPECT_EQ(names, (std::vector<std::string> {"B002.AVI", "a001.avi", "c.Avi", "link.avi", "A001.DVT"}));
    EXPECT_EQ(files[0].size, 2048);
    EXPECT_EQ(files[0].sizeText, "2 KB");
    EXPECT_EQ(files[0].dateText, FormatLibraryDate(1767280440));
    EXPECT_EQ(files[4].sizeText, "2 KB");

    // The folder without its separator lists the same; relative and missing folders list nothing.
    EXPECT_EQ(ListRecordedFiles(dir.path().substr(0, dir.path().size() - 1)).size(), 5u);
    EXPECT_TRUE(ListRecordedFiles("relative/folder/").empty());
    EXPECT_TRUE(ListRecordedFiles(dir.file("missing/")).empty());
}

TEST(LibraryListing, FreeSpaceOfAReadableVolumeOnly)
{
    testsupport::TempDir dir;
    const std::string text = FreeSpaceText(dir.path());
    // " KB free" has 8 characters. Without this check a shorter text would make size() - 8 wrap
    // around and substr throw.
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.substr(text.size() - 8), " KB free");
    EXPECT_EQ(FreeSpaceText(dir.file("missing/")), "");
    EXPECT_EQ(FreeSpaceText(""), "");
}

TEST(FolderTexts, SeparatorAppendedOnceAndSameFolderSeenThroughSpelling)
{
    EXPECT_EQ(NormalizeFolderText("/data/Video"), "/data/Video/");
    EXPECT_EQ(NormalizeFolderText("/data/Video/"), "/data/Video/");
    EXPECT_EQ(NormalizeFolderText(""), "");
    // Text of blanks only is handed back as it is, without a separator.
    EXPECT_EQ(NormalizeFolderText("   "), "   ");

    testsupport::TempDir dir;
    fs::create_directory(dir.file("Video"));
    fs::create_directory(dir.file("Other"));
    fs::create_directory_symlink(dir.file("Video"), dir.file("Linked"));
    const std::string video = dir.file("Video");
    EXPECT_TRUE(IsSameFolder(video, video + "/"));
    // A doubled separator and a detour over ".." still lead to the same folder.
    EXPECT_TRUE(IsSameFolder(video + "//", dir.file("Other/../Video")));
    EXPECT_TRUE(IsSameFolder(video, dir.file("Linked/")));
    EXPECT_FALSE(IsSameFolder(video, dir.file("Other")));
    EXPECT_FALSE(IsSameFolder(video, dir.file("missing")));
    // An empty text names no folder, so it does not even match itself.
    EXPECT_FALSE(IsSameFolder("", ""));
}

}  // namespace
