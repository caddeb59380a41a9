/*
 * Checks that fields written one after another come back by offset in little-endian order, and
 * that access outside the bytes is refused. The bytes come either from a writer, whose Reader then
 * looks at the same content, or from a small array wrapped in a reader. A refused call reports
 * failure and leaves the caller's variable or the buffer as it was.
 */
#include "records/ByteCodec.h"

#include <gtest/gtest.h>

using namespace bytecodec;

TEST(ByteCodec, FieldsAreLittleEndianAtAnyOffset)
{
    ByteWriter w;
    w.Put<uint8_t>(0xAB);
    w.Put<uint16_t>(0x1234);
    w.Put<uint32_t>(0x89ABCDEFu);
    w.Put<int64_t>(-2);
    w.Put<double>(40000.0);
    w.Put<float>(1.5f);
    w.Put<int16_t>(-300);
    // The fields sit back to back without alignment, at offsets 0, 1, 3, 7, 15, 23 and 27. For
    // example, -300 is 0xFED4 and is stored as D4 FE.
    const std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0x88, 0xE3, 0x40, 0x00, 0x00, 0xC0, 0x3F, 0xD4, 0xFE};
    EXPECT_EQ(w.bytes(), expected);

    ByteReader r = w.Reader();
    EXPECT_EQ(r.Get<uint8_t>(0), 0xAB);
    EXPECT_EQ(r.Get<uint16_t>(1), 0x1234);
    EXPECT_EQ(r.Get<uint32_t>(3), 0x89ABCDEFu);
    EXPECT_EQ(r.Get<int64_t>(7), -2);
    EXPECT_EQ(r.Get<double>(15), 40000.0);
    EXPECT_EQ(r.Get<float>(23), 1.5f);
    EXPECT_EQ(r.Get<int16_t>(27), -300);
    EXPECT_EQ(r.Get<uint64_t>(7), 0xFFFFFFFFFFFFFFFEull);
}

TEST(ByteCodec, ReadsOutsideTheRangeAreRefused)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    ByteReader r(bytes, sizeof bytes);
    struct Case {
        size_t offset, length;
        bool inside;
    };
    // An empty range may start at the end (6) but not beyond it (7). SIZE_MAX + 2 wraps to 1, so a
    // check that simply compared offset + length with the size would accept the last two rows.
    const Case cases[] = {{0, 6, true},  {5, 1, true},  {6, 0, true},         {6, 1, false},
                          {3, 4, false}, {7, 0, false}, {SIZE_MAX, 2, false}, {2, SIZE_MAX, false}};
    for (const Case& c : cases)
        EXPECT_EQ(r.Has(c.offset, c.length), c.inside) << c.offset << "+" << c.length;
    EXPECT_FALSE(r.Get<uint32_t>(3));
    EXPECT_FALSE(r.Get<uint16_t>(SIZE_MAX));
    EXPECT_EQ(r.GetOr<uint32_t>(4, 77u), 77u);
    uint16_t out = 9;
    EXPECT_FALSE(r.Read<uint16_t>(5, out));
    EXPECT_EQ(out, 9);
    // Sub does not shorten a range that runs over the end: 4 + 4 is more than 6, so the result is
    // empty.
    EXPECT_EQ(r.Sub(4, 4).size(), 0u);
    EXPECT_EQ(r.Sub(4, 2).Get<uint16_t>(0), 0x0605);
    EXPECT_EQ(ByteReader(nullptr, 10).size(), 0u);
}

TEST(ByteCodec, ZeroTerminatedTextStopsAtZeroFieldOrRangeEnd)
{
    const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd', 'e'};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.ZeroTerminated(0, 100), "ab");
    EXPECT_EQ(r.ZeroTerminated(3, 100), "cde");  // no terminator: up to the range end
    EXPECT_EQ(r.ZeroTerminated(3, 2), "cd");  // field shorter than the text
    EXPECT_EQ(r.ZeroTerminated(6, 10), "");
    EXPECT_EQ(r.ZeroTerminated(60, 10), "");
}

TEST(ByteCodec, WriterSetsOnlyInsideAndPads)
{
    ByteWriter w;
    w.PutZeros(5);
    EXPECT_TRUE(w.Set<uint32_t>(1, 0x01020304u));
    // Four bytes at offset 1 end exactly at size 5; at offset 2 they would need a sixth byte, and
    // Set does not grow the buffer.
    EXPECT_FALSE(w.Set<uint32_t>(2, 1u));
    EXPECT_FALSE(w.Set<uint16_t>(SIZE_MAX, 1));
    w.PadTo(16);
    EXPECT_EQ(w.size(), 16u);
    w.PadTo(16);
    EXPECT_EQ(w.size(), 16u);
    EXPECT_EQ(w.Reader().Get<uint32_t>(1), 0x01020304u);
}
