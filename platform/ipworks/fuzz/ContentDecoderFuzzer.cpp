// libFuzzer target: the HTTP component's content decoder. The input names one to four codings and
// either the coded body itself or a text that the harness codes with them, whole, cut short or with
// bytes after its end. Each body is decoded in one piece, in pieces whose sizes the input sets and a
// byte at a time: whether the body is whole is the same each time, and so are the decoded bytes of a
// whole one (of another, one's bytes start the other's); no piece handed on is larger than the
// decoder's bound. A coded text decodes to itself and is whole; cut short it is never whole; bytes
// after the end of a deflate or br stream, and after a gzip member where they cannot start another,
// are no content.
//
// Layout: byte 0 holds the number of codings less one (bits 0-1), whether the rest is a text to code
// (bit 2) and how its coded form ends (bits 3-4: whole, cut short, followed by bytes); one byte per
// coding in the order applied; a byte that places the cut or says how many bytes follow; a byte
// that seeds the piece sizes; then the body or the text (the bytes that follow are its last ones).

#include "platform/ipworks/http/KitContentDecoder.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using IPWorksKit::ContentDecoder;

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

// Decoding stops here: a few coded bytes may stand for gigabytes.
constexpr std::size_t kMaxDecoded = 1024 * 1024;

enum class Coding { kZlib, kRawDeflate, kGzip, kXGzip, kBrotli, kZstd };
constexpr int kCodings = 6;

const char* LabelOf(Coding inCoding)
{
    switch (inCoding) {
    case Coding::kZlib:
    case Coding::kRawDeflate:
        return "deflate";
    case Coding::kGzip:
        return "gzip";
    case Coding::kXGzip:
        return "x-gzip";
    case Coding::kBrotli:
        return "br";
    case Coding::kZstd:
        return "zstd";
    }
    return "";
}

std::string Deflated(const std::string& inText, int inWindowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, inWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::string coded(deflateBound(&stream, inText.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inText.data()));
    stream.avail_in = static_cast<uInt>(inText.size());
    stream.next_out = reinterpret_cast<Bytef*>(coded.data());
    stream.avail_out = static_cast<uInt>(coded.size());
    Check(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    return coded;
}

std::string BrotliCoded(const std::string& inText)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(inText.size());
    std::string coded(size + 16, '\0');
    size = coded.size();
    Check(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, inText.size(),
                                reinterpret_cast<const std::uint8_t*>(inText.data()), &size,
                                reinterpret_cast<std::uint8_t*>(coded.data())));
    coded.resize(size);
    return coded;
}

std::string ZstdCoded(const std::string& inText)
{
    std::string coded(ZSTD_compressBound(inText.size()), '\0');
    const std::size_t size = ZSTD_compress(coded.data(), coded.size(), inText.data(), inText.size(), 1);
    Check(!ZSTD_isError(size));
    coded.resize(size);
    return coded;
}

std::string Coded(const std::string& inText, Coding inCoding)
{
    switch (inCoding) {
    case Coding::kZlib:
        return Deflated(inText, MAX_WBITS);
    case Coding::kRawDeflate:
        return Deflated(inText, -MAX_WBITS);
    case Coding::kGzip:
    case Coding::kXGzip:
        return Deflated(inText, MAX_WBITS + 16);
    case Coding::kBrotli:
        return BrotliCoded(inText);
    case Coding::kZstd:
        return ZstdCoded(inText);
    }
    return inText;
}

// What one decoding of a body gave.
struct Decoding {
    std::string decoded;   // the first kMaxDecoded bytes
    bool stopped = false;  // at kMaxDecoded
    bool broken = false;
    bool whole = false;
};

bool StartsWith(const std::string& inText, const std::string& inStart)
{
    return inText.compare(0, inStart.size(), inStart) == 0;
}

// Whether two decodings of one body in other pieces agree: whole both, with the same bytes, or whole
// neither (where the output did not stop them first), one's bytes the start of the other's. How far
// a body that fails is decoded, and whether it is found broken or only unfinished, depends on where
// its pieces end.
bool Agree(const Decoding& inOne, const Decoding& inOther)
{
    const bool sameStart =
        StartsWith(inOne.decoded, inOther.decoded) || StartsWith(inOther.decoded, inOne.decoded);
    if (inOne.stopped || inOther.stopped)
        return sameStart && (inOne.stopped || !inOne.whole) && (inOther.stopped || !inOther.whole);
    if (inOne.whole != inOther.whole)
        return false;
    return inOne.whole ? inOne.decoded == inOther.decoded : sameStart;
}

// Piece sizes from a seed: mostly small, now and then larger than a decoded piece.
class PieceSizes {
public:
    explicit PieceSizes(std::uint8_t inSeed) : mState(inSeed + 1u) {}
    std::size_t Next()
    {
        mState = mState * 1103515245u + 12345u;
        const std::uint32_t pick = mState >> 16;
        return pick % 8 == 0 ? 1 + pick % 70000 : 1 + pick % 64;
    }

private:
    std::uint32_t mState;
};

// Decodes the body in pieces: all of it at once (inPieceSize 0), a byte at a time (1), or in the
// sizes inSizes gives.
Decoding Decode(const std::vector<std::string>& inLabels, const std::string& inBody, std::size_t inPieceSize,
                PieceSizes inSizes)
{
    ContentDecoder decoder(inLabels);
    Decoding result;
    const ContentDecoder::Output output = [&result](const char* inBytes, std::size_t inCount) {
        Check(inCount <= ContentDecoder::kMaxPieceBytes);
        result.decoded.append(inBytes, std::min(inCount, kMaxDecoded - result.decoded.size()));
        result.stopped = result.decoded.size() == kMaxDecoded;
        return !result.stopped;
    };
    for (std::size_t at = 0; at < inBody.size() && !result.stopped && !result.broken;) {
        const std::size_t size = inPieceSize == 0 ? inBody.size() : inPieceSize == 1 ? 1 : inSizes.Next();
        const std::size_t count = std::min(size, inBody.size() - at);
        result.broken = !decoder.Decode(inBody.data() + at, count, output).empty();
        at += count;
    }
    result.whole = decoder.Finish().empty();
    // A broken body stays broken, and is never whole.
    Check(!result.broken || !result.whole);
    return result;
}

// Whether bytes after the end of the last coding applied are no content.
bool TakenAsNone(Coding inOuter, const std::string& inAfter)
{
    switch (inOuter) {
    case Coding::kGzip:
    case Coding::kXGzip:
        // Unless they may start a further member (gzip's magic number, 1f 8b).
        return static_cast<unsigned char>(inAfter[0]) != 0x1f
               || (inAfter.size() > 1 && static_cast<unsigned char>(inAfter[1]) != 0x8b);
    case Coding::kZstd:
        return false;
    default:
        return true;
    }
}

enum class Ending { kWhole, kCut, kFollowed };

// The properties of a coded text: decoded whole, cut short or followed by other bytes.
void CheckCodedText(const Decoding& inResult, const std::string& inText, Coding inOuter, Ending inEnding,
                    const std::string& inAfter)
{
    switch (inEnding) {
    case Ending::kWhole:
        Check(inResult.decoded == inText && !inResult.broken && inResult.whole);
        return;
    case Ending::kCut:
        Check(StartsWith(inText, inResult.decoded) && !inResult.whole);
        return;
    case Ending::kFollowed:
        Check(StartsWith(inResult.decoded, inText));
        if (TakenAsNone(inOuter, inAfter))
            Check(inResult.decoded == inText && !inResult.broken && inResult.whole);
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    if (inSize < 1)
        return 0;
    const std::size_t codingCount = 1 + (inData[0] & 3);
    const bool codesText = (inData[0] & 4) != 0;
    const Ending ending = static_cast<Ending>(((inData[0] >> 3) & 3) % 3);
    const std::size_t head = 1 + codingCount + 2;
    if (inSize < head)
        return 0;
    std::vector<Coding> codings;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < codingCount; ++i) {
        codings.push_back(static_cast<Coding>(inData[1 + i] % kCodings));
        labels.push_back(LabelOf(codings.back()));
    }
    const std::uint8_t placing = inData[1 + codingCount];
    const std::uint8_t seed = inData[2 + codingCount];
    std::string body(reinterpret_cast<const char*>(inData + head), inSize - head);

    std::string text;
    std::string after;
    if (codesText) {
        if (ending == Ending::kFollowed) {
            const std::size_t afterSize = std::min<std::size_t>(1 + placing % 32, body.size());
            if (afterSize == 0)
                return 0;
            after = body.substr(body.size() - afterSize);
            body.resize(body.size() - afterSize);
        }
        text = body;
        for (const Coding coding : codings)
            body = Coded(body, coding);
        if (ending == Ending::kCut)
            body.resize(body.size() * placing / 256);
        body += after;
    }

    const Decoding once = Decode(labels, body, 0, PieceSizes(seed));
    Check(Agree(Decode(labels, body, 2, PieceSizes(seed)), once));
    Check(Agree(Decode(labels, body, 1, PieceSizes(seed)), once));
    if (codesText)
        CheckCodedText(once, text, codings.back(), ending, after);
    return 0;
}
