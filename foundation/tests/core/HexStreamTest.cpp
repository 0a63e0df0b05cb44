/*
 * Tests the hex streams. GHexDecode reads ASCII hex from another stream and yields bytes, and
 * GHexEncode reads bytes and yields lowercase hex digits with an optional closing '>'. Results are
 * compared across reads of many sizes to show that a digit split between reads is held over.
 * Zero-count reads, end of data, Rewind and Clone are covered too, along with GHexBuffer's
 * functions for single digits and whole buffers.
 */
#include "foundation/tests/core/StreamTestSupport.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GHexBuffer.h"
#include "foundation/core/GHexDecode.h"
#include "foundation/core/GHexEncode.h"
#include "foundation/core/GMemoryInStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using streamtest::Bytes;
using streamtest::ReadAll;
using streamtest::ReadText;
using streamtest::Text;

namespace {

// Decodes the whole text in reads of the given size; "<2452>" when decoding throws.
std::string DecodeAll(const std::string& hex, int slice)
{
    const GBuffer data = Bytes(hex);
    GMemoryInStream source(data);
    GHexDecode decoder(source);
    try {
        return ReadAll(decoder, slice);
    } catch (const GException& e) {
        return "<" + std::to_string(e.GetID()) + ">";
    }
}

}  // namespace

TEST(HexDecode, DecodesTheAsciiHexForm)
{
    struct Case {
        const char* hex;
        std::string bytes;
    };
    // A '>' ends the data and anything after it is ignored. An odd digit before '>' is completed
    // with zero, so 414> gives A and 0x40, but without '>' it is dropped. Tab, CR, LF, backspace
    // and vertical tab are skipped, while a form feed or other non-hex character makes decoding
    // throw.
    const Case cases[] = {
        {"41 42>", "AB"},
        {"414>", std::string("A@")},
        {"414", "A"},
        {"4a4A", "JJ"},
        {"\t4\r\n1\b 4\x0b"
         "2",
         "AB"},
        {"41>4g", "A"},
        {">41", ""},
        {"", ""},
        {"4g", "<2452>"},
        {"41\x0c", "<2452>"},
        {"41 zz", "<2452>"},
    };
    for (const Case& c : cases) {
        // Slices of 1, 2, 3 and 100 must give the same result.
        for (int slice : {1, 2, 3, 100})
            EXPECT_EQ(DecodeAll(c.hex, slice), c.bytes) << '"' << c.hex << "\" slice " << slice;
    }
}

TEST(HexDecode, ByteAtATimeLosesNoDigits)
{
    // Whitespace falls inside digit pairs, as in 6 2, yet each one-byte read still returns one
    // whole byte.
    const GBuffer data = Bytes("61 6 2\n63646 566>");
    GMemoryInStream source(data);
    GHexDecode decoder(source);
    std::string all;
    for (int i = 0; i < 6; ++i) {
        GBuffer out;
        EXPECT_EQ(decoder.Read(out, 1), 1);
        all += Text(out);
    }
    EXPECT_EQ(all, "abcdef");
    EXPECT_EQ(ReadText(decoder, 1), "<end>");
}

TEST(HexDecode, ZeroCountBeforeTheEndAndRewind)
{
    const GBuffer data = Bytes("4142>");
    GMemoryInStream source(data);
    GHexDecode decoder(source);
    GBuffer out;
    // A zero-count read returns 0 while data remains and -1 once the end has been reached.
    EXPECT_EQ(decoder.Read(out, 0), 0);
    EXPECT_EQ(ReadText(decoder, 5), "AB");
    EXPECT_EQ(decoder.Read(out, 0), -1);
    decoder.Rewind();
    EXPECT_EQ(ReadText(decoder, 1), "A");
    // The clone starts from the decoder's current position, after A, so it reads only B.
    std::unique_ptr<GInStream> clone(decoder.Clone());
    EXPECT_EQ(ReadText(*clone, 5), "B");
}

TEST(HexEncode, ReadsOfEverySizeGiveTheSameText)
{
    const std::string bytes("\x01\xab\x00\xff\x7e", 5);
    for (bool mark : {true, false}) {
        const std::string expected = std::string("01ab00ff7e") + (mark ? ">" : "");
        for (int slice = 1; slice <= 12; ++slice) {
            const GBuffer data = Bytes(bytes);
            GHexEncode encoder(new GMemoryInStream(data), mark);
            EXPECT_EQ(ReadAll(encoder, slice), expected) << "slice " << slice;
        }
    }
}

TEST(HexEncode, PartialReads)
{
    struct Case {
        bool mark;
        std::vector<int> counts;
        std::vector<std::string> texts;
    };
    // Each case lists read sizes and the text each read should give. A read never returns more
    // than asked, and the '>' mark can come alone or with the last digits. Once everything is
    // delivered, reads return -1, shown as <end>.
    const Case cases[] = {
        {true, {5, 1}, {"01ab>", "<end>"}},        {true, {3, 3, 3}, {"01a", "b>", "<end>"}},
        {false, {3, 3, 3}, {"01a", "b", "<end>"}}, {true, {1, 1, 1, 1, 1}, {"0", "1", "a", "b", ">"}},
        {false, {4, 4}, {"01ab", "<end>"}},        {true, {4, 4}, {"01ab", ">"}},
        {true, {0, 2}, {"<empty>", "01"}},
    };
    for (const Case& c : cases) {
        const GBuffer data = Bytes("\x01\xab");
        GMemoryInStream source(data);
        GHexEncode encoder(source, c.mark);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            GBuffer out;
            const int got = encoder.Read(out, c.counts[i]);
            const std::string text = got == -1 ? "<end>" : got == 0 ? "<empty>" : Text(out);
            EXPECT_EQ(text, c.texts[i]) << "read " << i;
            if (got > 0) {
                // A positive return equals the number of characters placed in out.
                EXPECT_EQ(got, out.GetLength());
            }
        }
    }
}

TEST(HexEncode, EmptySourceGivesTheMarkAlone)
{
    GBuffer empty;
    GHexEncode withMark(new GMemoryInStream(empty), true);
    GBuffer out;
    // An empty source still yields the mark, then the end; without the mark it ends at once.
    EXPECT_EQ(withMark.Read(out, 9), 1);
    EXPECT_EQ(Text(out), ">");
    EXPECT_EQ(withMark.Read(out, 9), -1);
    GHexEncode withoutMark(new GMemoryInStream(empty), false);
    EXPECT_EQ(withoutMark.Read(out, 9), -1);
}

TEST(HexEncode, RewindDropsTheHeldDigit)
{
    const GBuffer data = Bytes("\x01\xab");
    GHexEncode encoder(new GMemoryInStream(data), true);
    // After 01a the digit b is pending. The clone keeps it, while Rewind on the encoder drops it
    // and restarts from 01.
    EXPECT_EQ(ReadText(encoder, 3), "01a");
    std::unique_ptr<GInStream> clone(encoder.Clone());
    encoder.Rewind();
    EXPECT_EQ(ReadText(encoder, 2), "01");
    EXPECT_EQ(ReadAll(*clone, 7), "b>");
}

TEST(HexBuffer, DigitsAndBytes)
{
    for (int c = 0; c < 256; ++c) {
        // Over all 256 byte values, exactly 0-9, a-f and A-F count as hex digits.
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(IsHexDigit(static_cast<uint8>(c)), digit) << c;
    }
    EXPECT_EQ(HexDigitsToByte('a', 'B'), 0xAB);
    // A non-hex character counts as 0 in either position: 'x' with '7' gives 0x07, and '7' with
    // 'x' gives 0x70.
    EXPECT_EQ(HexDigitsToByte('x', '7'), 0x07);
    EXPECT_EQ(HexDigitsToByte('7', 'x'), 0x70);
}

TEST(HexBuffer, EncodeAndDecode)
{
    GBuffer hex = Bytes("[");
    // EncodeHexBuffer appends to the output and returns the input length, 3 here.
    EXPECT_EQ(EncodeHexBuffer(Bytes(std::string("\x00\x9f\xa0", 3)), hex), 3);
    EXPECT_EQ(Text(hex), "[009fa0");

    struct Case {
        const char* hex;
        std::string bytes;
    };
    const Case cases[] = {
        {"00 9F a0", std::string("\x00\x9f\xa0", 3)},
        {"414", "A"},
        {"414>ff", "A@"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Starting from = shows that DecodeHexBuffer appends; spaces, an odd digit and '>' are
        // handled as in the stream decoder.
        GBuffer out = Bytes("=");
        DecodeHexBuffer(Bytes(c.hex), out);
        EXPECT_EQ(Text(out), "=" + c.bytes) << c.hex;
    }
    GBuffer out;
    try {
        // '-' is neither a hex digit nor whitespace, so the decode throws kInvalidDataToDecode.
        DecodeHexBuffer(Bytes("41-42"), out);
        FAIL() << "no exception";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetID(), GErrorID::kInvalidDataToDecode);
    }
}
