/*
 * Covers the writing of records, from the exact bytes of the standard ones to replacing a file on
 * disk. A record goes out as a header and then at most one payload, whose length must match the
 * header's word count; the writer pads it to 16 bytes and keeps counts. File output goes through a
 * guard: Open leaves the target alone, and the target gets the new content when Close succeeds.
 * The file tests therefore look at the target's content and often count the files in a temporary
 * folder, where a leftover would show.
 */
#include "records/KDPFileWriter.h"
#include "records/OutputFileGuard.h"
#include "records/tests/RecordBuilder.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testrec::Hex;

TEST(KDPFileWriter, StandardRecordsHaveTheirExactBytes)
{
    MemorySink sink;
    KDPFileWriter w;
    ASSERT_TRUE(w.WriteVersion(sink));
    ASSERT_TRUE(w.WriteStateDumpMarker(sink, true));
    ASSERT_TRUE(w.WriteStateDumpMarker(sink, false));
    ASSERT_TRUE(w.WriteRecordingStartStop(sink, true, 0));
    ASSERT_TRUE(w.WriteRecordingStartStop(sink, false, 0x0102030405060708LL));
    const auto& b = sink.bytes();
    ASSERT_EQ(b.size(), 80u);
    EXPECT_EQ(Hex(b.data(), 16), "FE 00 00 00 00 00 00 00 03 00 5A 45 4E 54 4F 52");  // "ZENTOR"
    EXPECT_EQ(Hex(b.data() + 16, 16), "14 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(b.data() + 32, 16), "14 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(b.data() + 48, 16), "1A 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00");
    // Bytes 8 to 15 hold the timestamp with its low byte first, hence 08 at the front. Byte 7 is 1
    // for a start and 0 for a stop.
    EXPECT_EQ(Hex(b.data() + 64, 16), "1A 00 00 00 00 00 00 00 08 07 06 05 04 03 02 01");
    EXPECT_EQ(w.ErrorText(), "");
}

TEST(KDPFileWriter, StandardRecordOnFailedStreamSetsItsErrorText)
{
    struct Case {
        int which;
        const char* text;
    };
    const Case cases[] = {
        {0, "File writing error: cannot write the Zentor version KDP!"},
        {1, "File writing error: cannot write the Zentor marker Cfg KDP!"},
        {2, "File writing error: cannot write the Zentor marker Cfg KDP!"},
        {3, "File writing error: cannot write the Start Recording KDP!"},
    };
    for (const Case& c : cases) {
        MemorySink sink;
        sink.SetFailed();
        KDPFileWriter w;
        bool ok = c.which == 0 ? w.WriteVersion(sink)
            : c.which == 1     ? w.WriteStateDumpMarker(sink, true)
            : c.which == 2     ? w.WriteStateDumpMarker(sink, false)
                               : w.WriteRecordingStartStop(sink, false, 5);
        EXPECT_FALSE(ok) << c.which;
        EXPECT_EQ(w.ErrorText(), c.text);
        EXPECT_TRUE(sink.bytes().empty());
    }
}

TEST(KDPPayload, TextsArePaddedToAnEvenByteCount)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // A zero terminator is added first, then another zero if the count is odd: "ab" becomes 3 and
    // then 4 bytes, "abc" is 4 at once, and an empty text still takes one word.
    const Case cases[] = {
        {"ab", {'a', 'b', 0, 0}},
        {"abc", {'a', 'b', 'c', 0}},
        {"", {0, 0}},
    };
    for (const Case& c : cases) {
        KDPPayload p(c.text);
        ASSERT_EQ(p.ByteCount(), c.bytes.size()) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(p.Data(), p.Data() + p.ByteCount()), c.bytes);
        EXPECT_EQ(p.WordCount(), c.bytes.size() / 2);
    }
    // Null means no payload at all, unlike the empty text, which takes 2 bytes.
    KDPPayload none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.Data(), nullptr);
    EXPECT_EQ(none.ByteCount(), 0u);
    KDPPayload reset("abc");
    reset.SetText(static_cast<const char*>(nullptr));
    EXPECT_EQ(reset.Data(), nullptr);
}

TEST(KDPPayload, TextTooLongForOneRecordIsRefused)
{
    KDPPayload p;
    EXPECT_TRUE(p.SetText(std::string(131069, 'x')));  // 131070 bytes: 65535 words
    EXPECT_EQ(p.WordCount(), 65535);
    // 131070 characters and the terminator are 131071 bytes, rounded up to 131072 or 65536 words,
    // which is 0 in 16 bits. The refusal also drops the text set before.
    EXPECT_FALSE(p.SetText(std::string(131070, 'x')));  // would wrap the word count
    EXPECT_EQ(p.ByteCount(), 0u);
    EXPECT_EQ(p.Data(), nullptr);
}

TEST(KDPRecordBuffer, SizeAndInitialHeader)
{
    KDPRecordBuffer b(2048);
    EXPECT_TRUE(b.IsValid());
    EXPECT_EQ(b.Size(), 2064u);
    EXPECT_EQ(b.Header().Type(), KDP_Var);
    EXPECT_EQ(b.Header().Words(), 1024);
    EXPECT_EQ(b.Header().Source(), 0);
    // 1308 bytes are padded to 1312, and the header adds 16. The word count in the header leaves
    // this padding out, as the 1-byte buffer on the next line shows with its single word.
    EXPECT_EQ(KDPRecordBuffer(1308).Size(), 1328u);
    EXPECT_EQ(KDPRecordBuffer(1).Header().Words(), 1);
    EXPECT_TRUE(KDPRecordBuffer(131070).IsValid());
    EXPECT_EQ(KDPRecordBuffer(131070).Header().Words(), 65535);
    // 131071 bytes would need 65536 words, one more than the header can count.
    KDPRecordBuffer tooBig(131071);
    EXPECT_FALSE(tooBig.IsValid());
    EXPECT_EQ(tooBig.Size(), 0u);
}

TEST(KDPFileWriter, PayloadIsPaddedToSixteenBytes)
{
    struct Case {
        size_t length, padding;
    };
    // The padding fills up to the next multiple of 16: 1308 is 81 * 16 + 12 and needs 4 more
    // bytes, while 1792 is 112 * 16 and needs none.
    const Case cases[] = {{0, 0}, {2, 14}, {16, 0}, {18, 14}, {1308, 4}, {1792, 0}};
    for (const Case& c : cases) {
        MemorySink sink;
        KDPFileWriter w;
        KDPHeader h;
        h.SetType(KDP_Var);
        h.SetWords(static_cast<uint16_t>(c.length / 2));
        std::vector<uint8_t> payload(c.length, 0xAA);
        ASSERT_TRUE(w.WriteHeader(sink, h));
        ASSERT_TRUE(w.WritePayload(sink, payload.data(), payload.size())) << c.length;
        ASSERT_EQ(sink.bytes().size(), 16 + c.length + c.padding) << c.length;
        // The size computed from the header alone must agree with what was written, or the start
        // of the next record would be computed wrongly.
        EXPECT_EQ(sink.bytes().size(), KDPRecordSize(h.Words()));
        for (size_t i = 16 + c.length; i < sink.bytes().size(); ++i)
            EXPECT_EQ(sink.bytes()[i], 0);
    }
}

TEST(KDPFileWriter, PayloadThatDisagreesWithItsHeaderFailsTheStream)
{
    MemorySink sink;
    KDPFileWriter w;
    KDPHeader h;
    h.SetType(KDP_Var);
    // 4 words announce 8 bytes, but the call below offers 10. The header is already written by
    // then, so the stream is marked as failed and the incomplete record can't pass for a good one.
    h.SetWords(4);
    uint8_t payload[10] = {};
    w.WriteHeader(sink, h);
    EXPECT_FALSE(w.WritePayload(sink, payload, 10));
    EXPECT_FALSE(sink.Good());
    EXPECT_EQ(sink.bytes().size(), 16u);
    // A second payload for one header is refused too.
    MemorySink sink2;
    KDPFileWriter w2;
    w2.WriteHeader(sink2, h);
    EXPECT_TRUE(w2.WritePayload(sink2, payload, 8));
    EXPECT_FALSE(w2.WritePayload(sink2, payload, 8));
}

TEST(KDPFileWriter, CountsRecordsTypesPayloadsAndLongestPayload)
{
    MemorySink sink;
    KDPFileWriter w;
    w.WriteVersion(sink);
    KDPHeader h;
    h.SetType(KDP_Var);
    h.SetWords(100);
    std::vector<uint8_t> p(200);
    w.WriteHeader(sink, h);
    w.WritePayload(sink, p.data(), p.size());
    h.SetWords(3);
    std::vector<uint8_t> q(6);
    w.WriteHeader(sink, h);
    w.WritePayload(sink, q.data(), q.size());
    // The version record counts in the total but has no payload, so 3 records give 2 payloads. The
    // longest payload is kept in words: 200 bytes count as 100.
    EXPECT_EQ(w.TotalCount(), 3u);
    EXPECT_EQ(w.TypeCount(KDP_Var), 2u);
    EXPECT_EQ(w.TypeCount(KDP_Version), 1u);
    EXPECT_EQ(w.TypeCount(KDP_Cfg), 0u);
    EXPECT_EQ(w.PayloadCount(), 2u);
    EXPECT_EQ(w.LongestPayload(), 100u);  // never decreases
}

namespace {
std::string Slurp(const std::string& path) { return testsupport::ReadFileBytes(path); }
size_t FilesIn(const std::string& folder)
{
    size_t n = 0;
    // directory_iterator leaves out the entries for the folder itself and its parent, so a folder
    // with just the target counts 1 and a leftover temporary file would make it 2.
    for (auto& e : std::filesystem::directory_iterator(folder))
        (void)e, ++n;
    return n;
}
}  // namespace

TEST(OutputFileGuard, ClosedFileIsKeptAndDestroyedGuardLeavesNothing)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.vkj");
    {
        OutputFileGuard g;
        ASSERT_TRUE(g.Open(path));
        KDPFileWriter w;
        ASSERT_TRUE(w.WriteVersion(g.Stream()));
        ASSERT_TRUE(g.Close());
        EXPECT_TRUE(g.IsKept());
        EXPECT_EQ(g.Path(), "");
    }
    EXPECT_EQ(Slurp(path).size(), 16u);

    const std::string other = dir.file("b.vkj");
    {
        // This guard is destroyed without Close, so its output is thrown away and the target never
        // appears.
        OutputFileGuard g;
        ASSERT_TRUE(g.Open(other));
        KDPFileWriter w;
        w.WriteVersion(g.Stream());
    }
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_EQ(FilesIn(dir.path()), 1u);  // no temporary file left behind

    OutputFileGuard failed;
    EXPECT_FALSE(failed.Open(dir.file("missing-folder/c.vkj")));
    // Stream can still be called after a failed Open; it gives a stream that is not Good.
    EXPECT_FALSE(failed.Stream().Good());
    EXPECT_NE(failed.ErrorText(), "");
}

TEST(OutputFileGuard, InterruptedSaveLeavesTheEarlierFileUntouched)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("project.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous contents"));
    {
        OutputFileGuard g;
        ASSERT_TRUE(g.Open(path));
        KDPFileWriter w;
        w.WriteVersion(g.Stream());
        EXPECT_EQ(Slurp(path), "previous contents");  // nothing truncated at Open
    }
    EXPECT_EQ(Slurp(path), "previous contents");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(OutputFileGuard, WriteErrorMakesCloseFailAndKeepsTheTarget)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("project.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous contents"));

    // A real write error: a file-size limit makes write() fail with EFBIG.
    struct sigaction ignore = {}, old = {};
    // Going over the file-size limit sends SIGXFSZ, which ends the process by default. With the
    // signal ignored, write() returns the error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    struct rlimit oldLimit;
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    struct rlimit limit = oldLimit;
    // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    OutputFileGuard g;
    ASSERT_TRUE(g.Open(path));
    KDPFileWriter w;
    std::vector<uint8_t> payload(2048, 0x55);
    KDPHeader h;
    h.SetType(KDP_Var);
    h.SetWords(1024);
    // 100 records of 2064 bytes are 206,400 bytes, well past the limit of 100,000. The results are
    // not looked at here, because Close has to report an error that happened earlier.
    for (int i = 0; i < 100; ++i) {
        w.WriteHeader(g.Stream(), h);
        w.WritePayload(g.Stream(), payload.data(), payload.size());
    }
    bool closed = g.Close();

    // Limit and signal handling apply to the whole process, so they are put back before the checks
    // and the tests that follow.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(closed);
    EXPECT_NE(g.ErrorText(), "");
    EXPECT_EQ(Slurp(path), "previous contents");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(OutputFileGuard, ReplacesTheFileBehindASymlinkAndKeepsItsMode)
{
    testsupport::TempDir dir;
    const std::string real = dir.file("real.vkj");
    const std::string link = dir.file("link.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(real, "old"));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // A relative link target is resolved from the folder of the link, not from the working
    // directory.
    ASSERT_EQ(symlink("real.vkj", link.c_str()), 0);

    OutputFileGuard g;
    ASSERT_TRUE(g.Open(link));
    KDPFileWriter w;
    w.WriteVersion(g.Stream());
    ASSERT_TRUE(g.Close());

    // Renaming a new file over the link's path would replace the link itself, so the guard has to
    // replace the file the link points to.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Slurp(real).size(), 16u);
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The mask cuts off the file-type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputFileGuard, ReopeningClosesTheFirstFile)
{
    testsupport::TempDir dir;
    OutputFileGuard g;
    ASSERT_TRUE(g.Open(dir.file("one")));
    g.Stream().Write("1", 1);
    // Open on a guard that is in use first completes the open file as Close would, so "1" is kept
    // rather than discarded.
    ASSERT_TRUE(g.Open(dir.file("two")));
    g.Stream().Write("22", 2);
    ASSERT_TRUE(g.Close());
    EXPECT_EQ(Slurp(dir.file("one")), "1");
    EXPECT_EQ(Slurp(dir.file("two")), "22");
}

// A full file system is named by its reason, whether the buffer filled up during the writes or
// the failure came only at Close; the stream of the guard keeps errno for the caller's message.
TEST(OutputFileGuard, FullDiskIsNamedByItsReason)
{
    // One record of 2064 bytes stays in the buffer until Close; 100 records, 206,400 bytes,
    // overflow it and fail during the writes.
    for (const size_t records : {size_t {1}, size_t {100}}) {
        testsupport::TempDir dir;
        const std::string path = dir.file("project.vkj");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous contents"));
        // The switch belongs to no single guard and stays on until it is reset, so nothing in
        // between may return early. That is why the result of Open is stored and asserted only
        // after the reset.
        platform::SetAtomicFileFullDiskForTesting(true);
        OutputFileGuard g;
        const bool opened = g.Open(path);
        KDPFileWriter w;
        std::vector<uint8_t> payload(2048, 0x55);
        KDPHeader h;
        h.SetType(KDP_Var);
        h.SetWords(1024);
        bool good = true;
        for (size_t i = 0; i < records; ++i) {
            w.WriteHeader(g.Stream(), h);
            // good ends up with the result of the last write, so with 100 records a stream that
            // has failed must still be failing at the end.
            good = w.WritePayload(g.Stream(), payload.data(), payload.size());
        }
        // Taken before Close to see what the stream itself knows: 0 while one record is still
        // buffered, ENOSPC once a write has failed.
        const int streamError = OutputFileGuard::StreamErrorNumber(g.Stream());
        const bool closed = g.Close();
        platform::SetAtomicFileFullDiskForTesting(false);

        ASSERT_TRUE(opened) << records;
        EXPECT_EQ(good, records == 1) << records;
        EXPECT_EQ(streamError, records == 1 ? 0 : ENOSPC) << records;
        EXPECT_FALSE(closed) << records;
        EXPECT_EQ(g.ErrorNumber(), ENOSPC) << records;
        EXPECT_EQ(g.ErrorText(), "Cannot write " + path + ": No space left on device") << records;
        EXPECT_EQ(Slurp(path), "previous contents") << records;
        EXPECT_EQ(FilesIn(dir.path()), 1u) << records;
    }
    MemorySink memory;
    EXPECT_EQ(OutputFileGuard::StreamErrorNumber(memory), 0);
}
