/*
 * Tests the in-memory input and output streams: reading in pieces, the end of data, skipping,
 * stepping back, marks, cloning and appending. Reads are checked through ReadText, which the cases
 * show yields "<end>" once nothing can be read.
 */
#include "foundation/tests/core/StreamTestSupport.h"

#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"

#include <gtest/gtest.h>

#include <memory>

using streamtest::Bytes;
using streamtest::ReadText;
using streamtest::Text;

TEST(MemoryInStream, EmptyBufferEndsAtOnce)
{
    GBuffer empty;
    GMemoryInStream stream(empty);
    GBuffer out = Bytes("stale");
    // At the end Read returns -1 and leaves the output buffer empty, dropping its old bytes.
    EXPECT_EQ(stream.Read(out, 4), -1);
    EXPECT_EQ(out.GetLength(), 0);
    EXPECT_EQ(stream.Skip(3), 0);
}

TEST(MemoryInStream, ReadsInPiecesThenEnds)
{
    const GBuffer data = Bytes("abcdefg");
    GMemoryInStream stream(data);
    EXPECT_EQ(stream.GetLength(), 7);
    EXPECT_EQ(ReadText(stream, 0), "<end>");
    EXPECT_EQ(ReadText(stream, 3), "abc");
    EXPECT_EQ(ReadText(stream, 10), "defg");
    EXPECT_EQ(ReadText(stream, 1), "<end>");
    stream.Rewind();
    EXPECT_EQ(ReadText(stream, 2), "ab");
}

TEST(MemoryInStream, SkipStopsAtTheEnd)
{
    const GBuffer data = Bytes("0123456789");
    struct Case {
        int readFirst;
        int64 skip;
        int64 expected;
        const char* next;
    };
    const Case cases[] = {
        {0, 3, 3, "3"}, {6, 10, 4, "<end>"}, {6, int64(1) << 33, 4, "<end>"}, {2, 0, 0, "2"}, {2, -5, 0, "2"},
    };
    for (const Case& c : cases) {
        GMemoryInStream stream(data);
        GBuffer out;
        stream.Read(out, c.readFirst);
        EXPECT_EQ(stream.Skip(c.skip), c.expected) << c.skip;
        EXPECT_EQ(ReadText(stream, 1), c.next) << c.skip;
    }
}

TEST(MemoryInStream, UnreadMarkAndReset)
{
    const GBuffer data = Bytes("0123456789abc");
    GMemoryInStream stream(data);
    GBuffer out;
    stream.Read(out, 3);
    // Unread stops at the start, so after reading 3 bytes a request for 5 moves back 3.
    EXPECT_EQ(stream.Unread(5), 3);
    EXPECT_EQ(ReadText(stream, 1), "0");
    // With no mark set, the reset returns -1 and keeps the position, as the next read of "1"
    // shows. Otherwise ResetToMark returns how far it moved back: 6 here, from position 10 to the
    // mark at 4.
    EXPECT_EQ(stream.ResetToMark(), -1);
    EXPECT_EQ(ReadText(stream, 1), "1");

    stream.Skip(2);
    stream.Mark();
    EXPECT_EQ(ReadText(stream, 6), "456789");
    EXPECT_EQ(stream.ResetToMark(), 6);
    EXPECT_EQ(ReadText(stream, 1), "4");

    // A reset after stepping back before the mark moves forward again.
    stream.Unread(1);
    stream.Mark();
    stream.Unread(3);
    EXPECT_EQ(stream.ResetToMark(), -3);
    EXPECT_EQ(ReadText(stream, 1), "4");
    // From position 5 with the mark at 4, a kept mark would give 1; the -1 shows the previous
    // reset did not keep the mark.
    EXPECT_EQ(stream.ResetToMark(), -1);
}

TEST(MemoryInStream, CopyOfCallersBufferKeepsItsOwnBytes)
{
    GBuffer data = Bytes("abcdef");
    GMemoryInStream stream(data);
    GBuffer out;
    stream.Read(out, 2);
    std::unique_ptr<GInStream> clone(stream.Clone());
    // The stream reads the caller's buffer in place and sees the new bytes from position 2. The
    // clone holds its own copy of the old bytes and the position.
    data.SetBytes("XYZXYZ", 6);
    EXPECT_EQ(ReadText(*clone, 10), "cdef");
    EXPECT_EQ(ReadText(stream, 10), "ZXYZ");
}

TEST(MemoryInStream, ClonesShareATakenOverBuffer)
{
    // Given a buffer pointer, the stream takes it over and its clones share it. Each clone keeps
    // reading after the stream it came from is deleted.
    auto* stream = new GMemoryInStream(new GBuffer(Bytes("shared")));
    std::unique_ptr<GInStream> clone(stream->Clone());
    std::unique_ptr<GInStream> cloneOfClone(clone->Clone());
    EXPECT_EQ(ReadText(*stream, 3), "sha");
    delete stream;
    EXPECT_EQ(ReadText(*clone, 10), "shared");
    clone.reset();
    EXPECT_EQ(ReadText(*cloneOfClone, 2), "sh");
}

TEST(MemoryOutStream, AppendsToTheTarget)
{
    GBuffer target = Bytes("x");
    GMemoryOutStream stream(target);
    EXPECT_EQ(stream.Write(Bytes("abc")), 3);
    EXPECT_EQ(stream.Write(GBuffer()), 0);
    // Seek returns 0 and the next write still appends, as the final "xabcd" shows.
    EXPECT_EQ(stream.Seek(5), 0);
    EXPECT_EQ(stream.Write(Bytes("d")), 1);
    EXPECT_EQ(Text(target), "xabcd");
}
