/*
 * Checks the pair of scrambling streams: GEncryptOutStream rewrites bytes on their way into a
 * wrapped output stream, and GDecryptInStream undoes this while reading. The tests show the
 * mapping is one byte for one byte and a permutation of all 256 values. It does not depend on
 * position, so a text split across writes scrambles the same way. The decrypting stream can't be
 * cloned and reports -1 at the end of its source.
 */
#include "foundation/tests/core/StreamTestSupport.h"

#include "foundation/core/GDecryptInStream.h"
#include "foundation/core/GEncryptOutStream.h"
#include "foundation/core/GMemoryInStream.h"
#include "foundation/core/GMemoryOutStream.h"

#include <gtest/gtest.h>

#include <string>

using streamtest::Bytes;
using streamtest::ReadAll;
using streamtest::Text;

TEST(ScrambleStreams, RoundTripsAnyBytes)
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    // The cases cover the empty text, zero and 0xFF bytes and all 256 values; scrambling never
    // changes the length.
    const std::string cases[] = {"", "a", "password=secret", std::string("\x00\xff\x00", 3), everyByte};
    for (const std::string& text : cases) {
        const GBuffer original = Bytes(text);
        GBuffer scrambled;
        {
            // This constructor takes a pointer to a heap-allocated stream, the other tests a
            // reference. The inner scope ends the writer before the scrambled buffer is checked.
            GEncryptOutStream writer(new GMemoryOutStream(scrambled));
            EXPECT_EQ(writer.Write(original), static_cast<int>(text.size()));
            writer.Flush();
        }
        EXPECT_EQ(Text(original), text);
        EXPECT_EQ(scrambled.GetLength(), static_cast<int>(text.size()));
        if (!text.empty()) {
            EXPECT_NE(Text(scrambled), text);
        }

        GMemoryInStream source(scrambled);
        GDecryptInStream reader(source);
        // Reading back in 7-byte slices splits the longer texts at odd places, so unscrambling
        // can't depend on how reads are sliced.
        EXPECT_EQ(ReadAll(reader, 7), text);
    }
}

TEST(ScrambleStreams, EveryByteMapsToADistinctByte)
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    GBuffer scrambled;
    GMemoryOutStream target(scrambled);
    GEncryptOutStream writer(target);
    writer.Write(Bytes(everyByte));
    bool seen[256] = {};
    for (unsigned char c : Text(scrambled)) {
        EXPECT_FALSE(seen[c]);
        seen[c] = true;
    }
}

TEST(ScrambleStreams, PositionDoesNotMatter)
{
    GBuffer whole;
    GBuffer pieces;
    {
        GMemoryOutStream target(whole);
        GEncryptOutStream writer(target);
        writer.Write(Bytes("abcabc"));
    }
    {
        GMemoryOutStream target(pieces);
        GEncryptOutStream writer(target);
        writer.Write(Bytes("abc"));
        writer.Write(Bytes("abc"));
    }
    EXPECT_EQ(Text(whole), Text(pieces));
    // Equal halves show each byte is scrambled on its own, with no running state between bytes.
    EXPECT_EQ(Text(whole).substr(0, 3), Text(whole).substr(3));
}

TEST(ScrambleStreams, DecryptIsNotClonableAndPassesTheEnd)
{
    GBuffer empty;
    GMemoryInStream source(empty);
    GDecryptInStream reader(source);
    EXPECT_EQ(reader.Clone(), nullptr);
    GBuffer out;
    EXPECT_EQ(reader.Read(out, 4), -1);
}
