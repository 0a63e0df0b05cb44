// The content decoder fed a byte at a time: whole only at the end of its coded data, whatever the
// block boundaries.
#include "platform/ipworks/http/KitContentDecoder.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using IPWorksKit::ContentDecoder;

// Text of words, so that the coded data is neither tiny nor incompressible; several decoded pieces.
std::string DecoderTestText(std::size_t inSize)
{
    static const char* const kWords[] = {"coded ", "stream ", "block ", "end\n", "member ", "frame "};
    std::string text;
    std::uint32_t state = 7;
    while (text.size() < inSize) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % 6];
        text += std::to_string(state % 1000);
    }
    return text.substr(0, inSize);
}

std::string DeflatedText(const std::string& inText, int inWindowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, inWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string coded(deflateBound(&stream, inText.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inText.data()));
    stream.avail_in = static_cast<uInt>(inText.size());
    stream.next_out = reinterpret_cast<Bytef*>(coded.data());
    stream.avail_out = static_cast<uInt>(coded.size());
    const int result = deflate(&stream, Z_FINISH);
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return coded;
}

std::string BrotliText(const std::string& inText)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(inText.size());
    std::string coded(size, '\0');
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, inText.size(),
                               reinterpret_cast<const std::uint8_t*>(inText.data()), &size,
                               reinterpret_cast<std::uint8_t*>(coded.data())))
        throw std::runtime_error("brotli encoding failed");
    coded.resize(size);
    return coded;
}

std::string ZstdText(const std::string& inText)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string coded(ZSTD_compressBound(inText.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, coded.data(), coded.size(), inText.data(), inText.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size))
        throw std::runtime_error("zstd encoding failed");
    coded.resize(size);
    return coded;
}

struct CodedText {
    const char* name;
    const char* coding;
    std::string (*code)(const std::string&);
    bool series;  // a second stream after the first is decoded too
};

const CodedText kCodedTexts[] = {
    {"Gzip", "gzip", [](const std::string& text) { return DeflatedText(text, MAX_WBITS + 16); }, true},
    {"Zlib", "deflate", [](const std::string& text) { return DeflatedText(text, MAX_WBITS); }, false},
    {"RawDeflate", "deflate", [](const std::string& text) { return DeflatedText(text, -MAX_WBITS); }, false},
    {"Brotli", "br", BrotliText, false},
    {"Zstd", "zstd", ZstdText, true},
};

class KitContentDecoderOf : public ::testing::TestWithParam<CodedText> {
protected:
    // Feeds the bytes one at a time; the offsets after which the decoder counted the body whole.
    std::vector<std::size_t> FeedBytewise(const std::string& inCoded)
    {
        std::vector<std::size_t> wholeAt;
        for (std::size_t offset = 0; offset < inCoded.size(); ++offset) {
            if (decoder.Finish().empty())
                wholeAt.push_back(offset);
            EXPECT_EQ(decoder.Decode(&inCoded[offset], 1, output), "") << "at byte " << offset;
        }
        if (decoder.Finish().empty())
            wholeAt.push_back(inCoded.size());
        return wholeAt;
    }

    ContentDecoder decoder{{GetParam().coding}};
    std::string decoded;
    const ContentDecoder::Output output = [this](const char* bytes, std::size_t count) {
        decoded.append(bytes, count);
        return true;
    };
};

TEST_P(KitContentDecoderOf, IsWholeOnlyAtTheEndOfItsCodedData)
{
    const std::string text = DecoderTestText(300000);
    const std::string coded = GetParam().code(text);
    EXPECT_EQ(FeedBytewise(coded), std::vector<std::size_t>{coded.size()});
    EXPECT_TRUE(decoded == text) << decoded.size();
    EXPECT_EQ(decoder.Finish(), "");
}

TEST_P(KitContentDecoderOf, TakesOtherBytesAfterTheEndAsNoneOrAsBrokenWhereStreamsFollow)
{
    const std::string text = DecoderTestText(1000);
    const std::string coded = GetParam().code(text);
    ASSERT_EQ(decoder.Decode(coded.data(), coded.size(), output), "");
    const std::string other = "other bytes";
    const std::string broken = decoder.Decode(other.data(), other.size(), output);
    EXPECT_EQ(decoded, text);
    if (std::string(GetParam().coding) == "zstd") {
        EXPECT_EQ(broken, "Unknown frame descriptor");
        EXPECT_EQ(decoder.Finish(), "Unknown frame descriptor");
    } else {
        EXPECT_EQ(broken, "");
        EXPECT_EQ(decoder.Finish(), "");
    }
}

TEST_P(KitContentDecoderOf, StopsWhenTheOutputSaysSo)
{
    const std::string coded = GetParam().code(DecoderTestText(300000));
    std::size_t pieces = 0;
    const ContentDecoder::Output firstOnly = [&pieces](const char*, std::size_t) { return ++pieces < 1; };
    EXPECT_EQ(decoder.Decode(coded.data(), coded.size(), firstOnly), "");
    EXPECT_EQ(pieces, 1u);
}

INSTANTIATE_TEST_SUITE_P(Codings, KitContentDecoderOf, ::testing::ValuesIn(kCodedTexts),
                         [](const ::testing::TestParamInfo<CodedText>& info) { return info.param.name; });

// Codings whose data is a series of streams: gzip's members, zstd's frames.
class KitContentDecoderOfSeries : public KitContentDecoderOf {};

TEST_P(KitContentDecoderOfSeries, DecodesASecondStream)
{
    const std::string first = DecoderTestText(5000);
    const std::string second = DecoderTestText(7000).substr(2000);
    const std::string codedFirst = GetParam().code(first);
    const std::string coded = codedFirst + GetParam().code(second);
    // Whole after each stream: a cut between streams is one no decoder can see.
    EXPECT_EQ(FeedBytewise(coded), (std::vector<std::size_t>{codedFirst.size(), coded.size()}));
    EXPECT_EQ(decoded, first + second);
}

std::vector<CodedText> SeriesCodedTexts()
{
    std::vector<CodedText> series;
    for (const CodedText& coded : kCodedTexts) {
        if (coded.series)
            series.push_back(coded);
    }
    return series;
}

INSTANTIATE_TEST_SUITE_P(Codings, KitContentDecoderOfSeries, ::testing::ValuesIn(SeriesCodedTexts()),
                         [](const ::testing::TestParamInfo<CodedText>& info) { return info.param.name; });

// Codings applied one after the other are decoded in the reverse order.
TEST(KitContentDecoder, DecodesCodingsInTheReverseOrderOfTheirLabels)
{
    const std::string text = DecoderTestText(100000);
    const std::string coded = BrotliText(DeflatedText(text, MAX_WBITS + 16));
    ContentDecoder decoder({"gzip", "br"});
    std::string decoded;
    const std::string broken =
        decoder.Decode(coded.data(), coded.size(), [&](const char* bytes, std::size_t count) {
            decoded.append(bytes, count);
            return true;
        });
    EXPECT_EQ(broken, "");
    EXPECT_EQ(decoder.Finish(), "");
    EXPECT_TRUE(decoded == text);
}

// Decodes the body in pieces of the size; why it is broken or unfinished, or empty.
std::string DecodedInPieces(const std::vector<std::string>& inCodings, const std::string& inBody,
                            std::size_t inPiece)
{
    ContentDecoder decoder(inCodings);
    std::string broken;
    for (std::size_t at = 0; at < inBody.size() && broken.empty(); at += inPiece)
        broken = decoder.Decode(inBody.data() + at, std::min(inPiece, inBody.size() - at),
                                [](const char*, std::size_t) { return true; });
    return decoder.Finish();
}

// Fed in pieces, the library does not check every frame's content size: one whose only block is an
// empty last one passed whatever size it named.
TEST(KitContentDecoder, RefusesAZstdFrameHoldingLessThanItsContentSizeHoweverTheBodyIsSplit)
{
    // A single-segment frame that says it holds 5 bytes (0x05 after the descriptor 0x20), then a raw block
    // of 4 ("abcd") and an empty last one; and one that says 147 and holds only the empty last block.
    const std::string frames[] = {std::string("\x28\xb5\x2f\xfd\x20\x05\x20\x00\x00"
                                              "abcd"
                                              "\x01\x00\x00",
                                              16),
                                  std::string("\x28\xb5\x2f\xfd\x20\x93\x01\x00\x00", 9)};
    for (const std::string& frame : frames) {
        for (const std::size_t piece : {frame.size(), std::size_t(1)}) {
            SCOPED_TRACE("a frame of " + std::to_string(frame.size()) + " bytes in pieces of "
                         + std::to_string(piece));
            EXPECT_EQ(DecodedInPieces({"zstd"}, frame, piece), "Data corruption detected");
        }
    }
}

// The frames of zstd's versions before its standard (magic numbers FD2FB51E to FD2FB527) are no zstd
// content coding; the library reads some of them only when a frame's first five bytes come at once.
TEST(KitContentDecoder, RefusesZstdFramesOfEarlierFormatsHoweverTheBodyIsSplit)
{
    const std::string earlierFrame("\x27\xb5\x2f\xfd\x20\x00\x31\x00", 8);
    for (const std::size_t piece : {std::size_t(8), std::size_t(5), std::size_t(1)}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        EXPECT_EQ(DecodedInPieces({"zstd"}, earlierFrame, piece), "Unknown frame descriptor");
    }
}

// A compressed block holds at least the headers of its literals and sequences: an empty one is
// broken. The library refused such a frame only when it came at once.
TEST(KitContentDecoder, RefusesAZstdFrameWithAnEmptyCompressedBlockHoweverTheBodyIsSplit)
{
    // Sized (0 bytes, single segment) and unsized (a 1 KiB window) frames whose one block is an
    // empty last "compressed" one (05 00 00); the second one follows a good frame.
    const std::string sized("\x28\xb5\x2f\xfd\x20\x00\x05\x00\x00", 9);
    const std::string unsized("\x28\xb5\x2f\xfd\x00\x00\x05\x00\x00", 9);
    for (const std::string& body : {sized, unsized, ZstdText("first frame") + unsized}) {
        for (const std::size_t piece : {body.size(), std::size_t(1), std::size_t(5)}) {
            SCOPED_TRACE("a body of " + std::to_string(body.size()) + " bytes in pieces of "
                         + std::to_string(piece));
            EXPECT_EQ(DecodedInPieces({"zstd"}, body, piece), "Data corruption detected");
        }
    }
}

// A single segment's window is its content size: a frame of no content has no room for a block that
// holds a byte, an RLE block's one byte neither. The library let such a frame pass only when it came
// at once.
TEST(KitContentDecoder, RefusesAZstdFrameOfNoContentWithAnRLEBlockHoweverTheBodyIsSplit)
{
    // Content size 0 in one byte (descriptor 0x20) and in four (0xa0), then an RLE last block of no
    // repeats (03 00 00) of "A"; and an RLE block of no repeats before an empty raw last one.
    const std::string oneByteSize(
        "\x28\xb5\x2f\xfd\x20\x00\x03\x00\x00"
        "A",
        10);
    const std::string fourByteSize(
        "\x28\xb5\x2f\xfd\xa0\x00\x00\x00\x00\x03\x00\x00"
        "A",
        13);
    const std::string beforeTheLast(
        "\x28\xb5\x2f\xfd\x20\x00\x02\x00\x00"
        "A\x01\x00\x00",
        13);
    for (const std::string& body :
         {oneByteSize, fourByteSize, beforeTheLast, ZstdText("first") + oneByteSize}) {
        for (const std::size_t piece : {body.size(), std::size_t(1), std::size_t(5)}) {
            SCOPED_TRACE("a body of " + std::to_string(body.size()) + " bytes in pieces of "
                         + std::to_string(piece));
            EXPECT_EQ(DecodedInPieces({"zstd"}, body, piece), "Data corruption detected");
        }
    }
    // The empty frame as zstd writes it (an empty raw last block), and an RLE block where the frame has
    // room for its content, stay whole.
    const std::string empty("\x28\xb5\x2f\xfd\x20\x00\x01\x00\x00", 9);
    const std::string repeated(
        "\x28\xb5\x2f\xfd\x20\x03\x1b\x00\x00"
        "a",
        10);
    for (const std::string& body : {empty, repeated}) {
        for (const std::size_t piece : {body.size(), std::size_t(1)})
            EXPECT_EQ(DecodedInPieces({"zstd"}, body, piece), "");
    }
}

// The zstd coding of HTTP limits a frame's window to 8 MiB; the library's own limit was 128 MiB,
// which a 5 KB body could make every download reserve.
TEST(KitContentDecoder, RefusesAZstdFrameThatAsksForAWindowOfMoreThan8MiB)
{
    // A window descriptor of 8 MiB (0x68) or 16 MiB (0x70), then a raw last block "a"; and a single
    // segment frame whose content size, 16 MiB, is its window.
    const std::string window8(
        "\x28\xb5\x2f\xfd\x00\x68\x09\x00\x00"
        "a",
        10);
    const std::string window16(
        "\x28\xb5\x2f\xfd\x00\x70\x09\x00\x00"
        "a",
        10);
    const std::string content16(
        "\x28\xb5\x2f\xfd\xa0\x00\x00\x00\x01\x09\x00\x00"
        "a",
        13);
    const std::string refused =
        "a frame asks for a window larger than 8 MiB, the most the zstd coding of HTTP allows";
    for (const std::size_t piece : {std::size_t(13), std::size_t(1)}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        EXPECT_EQ(DecodedInPieces({"zstd"}, window8, piece), "");
        EXPECT_EQ(DecodedInPieces({"zstd"}, window16, piece), refused);
        EXPECT_EQ(DecodedInPieces({"zstd"}, content16, piece), refused);
    }
}

}  // namespace
