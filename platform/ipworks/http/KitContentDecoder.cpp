#include "platform/ipworks/http/KitContentDecoder.h"

#include <brotli/decode.h>
#include <strings.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <new>

namespace IPWorksKit {

namespace {

using DecodedPiece = std::array<unsigned char, ContentDecoder::kMaxPieceBytes>;

const char* AsChars(const unsigned char* inBytes)
{
    return reinterpret_cast<const char*>(inBytes);
}

}  // namespace

// The decoder of one coding; what it decodes goes to the next stage.
class ContentDecoder::Stage {
public:
    using Next = std::function<bool(const char* inBytes, std::size_t inCount)>;

    virtual ~Stage() = default;
    // Decodes the bytes into ioNext. False when ioNext stopped or the bytes are broken; outBroken
    // then says why in the latter case.
    virtual bool Decode(const char* inBytes, std::size_t inCount, const Next& ioNext,
                        std::string& outBroken) = 0;
    // Whether the coded stream reached its end.
    virtual bool Ended() const = 0;
};

namespace {

using Stage = ContentDecoder::Stage;

// gzip (a series of members, RFC 1952) and deflate (zlib's format, RFC 1950, or the bare deflate
// data that many servers send under that name, as browsers accept it).
class InflateStage : public Stage {
public:
    explicit InflateStage(bool inGzip) : mGzip(inGzip) {}
    ~InflateStage() override
    {
        if (mInitialised)
            inflateEnd(&mStream);
    }

    bool Decode(const char* inBytes, std::size_t inCount, const Next& ioNext, std::string& outBroken) override
    {
        while (inCount > 0 && mState != State::kEnded) {
            std::size_t used = 0;
            if (mState == State::kInflating) {
                if (!Inflate(inBytes, inCount, used, ioNext, outBroken))
                    return false;
            } else {
                // A stream's first two bytes say what it is.
                used = std::min(inCount, 2 - mLead.size());
                mLead.append(inBytes, used);
                if (mState == State::kAfterMember && !CouldStartMember()) {
                    mState = State::kEnded;
                } else if (mLead.size() == 2) {
                    StartStream();
                    std::size_t leadUsed = 0;
                    if (!Inflate(mLead.data(), mLead.size(), leadUsed, ioNext, outBroken))
                        return false;
                }
            }
            inBytes += used;
            inCount -= used;
        }
        return true;
    }

    // A byte that may start a further gzip member leaves the data unfinished until the next one.
    bool Ended() const override
    {
        return (mState == State::kAfterMember && mLead.empty()) || mState == State::kEnded;
    }

private:
    enum class State { kStart, kInflating, kAfterMember, kEnded };

    static bool IsZlibHeader(const unsigned char* inLead)
    {
        return (inLead[0] & 0x0f) == Z_DEFLATED && (inLead[0] >> 4) <= 7
               && ((inLead[0] << 8) | inLead[1]) % 31 == 0;
    }

    // Whether the bytes after a gzip member so far are the start of one (its magic number).
    bool CouldStartMember() const
    {
        const auto* lead = reinterpret_cast<const unsigned char*>(mLead.data());
        return lead[0] == 0x1f && (mLead.size() < 2 || lead[1] == 0x8b);
    }

    // Starts the stream that mLead begins.
    void StartStream()
    {
        const auto* lead = reinterpret_cast<const unsigned char*>(mLead.data());
        if (mState == State::kAfterMember) {
            inflateReset(&mStream);
        } else {
            // Under "gzip" data in zlib's format is read too: servers mix the two names up.
            const int windowBits = mGzip ? MAX_WBITS + 32 : (IsZlibHeader(lead) ? MAX_WBITS : -MAX_WBITS);
            if (inflateInit2(&mStream, windowBits) != Z_OK)
                throw std::bad_alloc();
            mInitialised = true;
        }
        mState = State::kInflating;
    }

    bool Inflate(const char* inBytes, std::size_t inCount, std::size_t& outUsed, const Next& ioNext,
                 std::string& outBroken)
    {
        mStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(inBytes));
        mStream.avail_in = static_cast<uInt>(inCount);
        for (;;) {
            mStream.next_out = mPiece.data();
            mStream.avail_out = static_cast<uInt>(mPiece.size());
            const int result = inflate(&mStream, Z_NO_FLUSH);
            const std::size_t produced = mPiece.size() - mStream.avail_out;
            if (produced > 0 && !ioNext(AsChars(mPiece.data()), produced))
                return false;
            if (result == Z_STREAM_END) {
                mState = mGzip ? State::kAfterMember : State::kEnded;
                mLead.clear();
                break;
            }
            if (result == Z_NEED_DICT) {
                outBroken = "it needs a preset dictionary";
                return false;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                outBroken = mStream.msg != nullptr ? mStream.msg : zError(result);
                return false;
            }
            if (mStream.avail_in == 0 && mStream.avail_out > 0)
                break;
        }
        outUsed = inCount - mStream.avail_in;
        return true;
    }

    const bool mGzip;
    State mState = State::kStart;
    std::string mLead;
    z_stream mStream{};
    bool mInitialised = false;
    DecodedPiece mPiece{};
};

class BrotliStage : public Stage {
public:
    BrotliStage() : mState(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr))
    {
        if (mState == nullptr)
            throw std::bad_alloc();
    }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(mState); }

    bool Decode(const char* inBytes, std::size_t inCount, const Next& ioNext, std::string& outBroken) override
    {
        const auto* in = reinterpret_cast<const std::uint8_t*>(inBytes);
        std::size_t inLeft = inCount;
        while (!mEnded) {
            std::uint8_t* out = mPiece.data();
            std::size_t outLeft = mPiece.size();
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(mState, &inLeft, &in, &outLeft, &out, nullptr);
            const std::size_t produced = mPiece.size() - outLeft;
            if (produced > 0 && !ioNext(AsChars(mPiece.data()), produced))
                return false;
            if (result == BROTLI_DECODER_RESULT_ERROR) {
                outBroken = std::string("invalid brotli data: ")
                            + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(mState));
                return false;
            }
            mEnded = result == BROTLI_DECODER_RESULT_SUCCESS;
            if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                break;
        }
        return true;
    }

    bool Ended() const override { return mEnded; }

private:
    BrotliDecoderState* mState;
    bool mEnded = false;
    DecodedPiece mPiece{};
};

// The structure of zstd frames (RFC 8878), followed over the bytes the library has taken: the
// library judges some malformed frames by how they come, so such a frame is refused here whatever
// the pieces. A frame whose "compressed" block is empty passed in pieces and failed at once; one of
// no content with an RLE block passed at once and failed in pieces.
class ZstdFrameWalk {
public:
    // False when the bytes break the format, and why.
    bool Take(const char* inBytes, std::size_t inCount, std::string& outBroken)
    {
        while (inCount > 0) {
            const std::size_t used = std::min<std::uint64_t>(inCount, mNeeded - mHave);
            if (mNow != Part::kSkipped && mNow != Part::kBlockBody)
                mField.append(inBytes, used);
            mHave += used;
            inBytes += used;
            inCount -= used;
            if (mHave == mNeeded && !NextPart(outBroken))
                return false;
        }
        return true;
    }

private:
    // The parts of a frame, in their order; the fields (the magic number, sizes, the descriptor, a
    // block's header) are read, the rest counted.
    enum class Part {
        kMagic,
        kSkippableSize,
        kSkipped,
        kDescriptor,
        kHeaderRest,
        kBlockHeader,
        kBlockBody,
        kChecksum,
    };

    // A single segment's window is its content size, the header's last bytes (two of them count from
    // 256): a frame of no content has no room for a block that holds a byte.
    bool HasEmptyWindow() const
    {
        return mSingleSegment && mContentSizeBytes != 2
               && mField.find_first_not_of('\0', mField.size() - mContentSizeBytes) == std::string::npos;
    }

    std::uint32_t FieldValue() const
    {
        std::uint32_t value = 0;
        for (std::size_t i = mField.size(); i > 0; --i)
            value = value << 8 | static_cast<unsigned char>(mField[i - 1]);
        return value;
    }

    // Moves on to the part after the complete one (and past empty ones).
    bool NextPart(std::string& outBroken)
    {
        for (;;) {
            if (!StartNextPart(outBroken))
                return false;
            if (mNeeded > 0)
                return true;
        }
    }

    bool StartNextPart(std::string& outBroken)
    {
        const std::uint32_t value = FieldValue();
        switch (mNow) {
        case Part::kMagic:
            // The magic number was checked before the library saw it.
            return (value & 0xFFFFFFF0u) == 0x184D2A50u ? Start(Part::kSkippableSize, 4)
                                                        : Start(Part::kDescriptor, 1);
        case Part::kSkippableSize:
            return Start(Part::kSkipped, value);
        case Part::kDescriptor: {
            static const unsigned kDictionaryIdBytes[] = {0, 1, 2, 4};
            static const unsigned kContentSizeBytes[] = {0, 2, 4, 8};
            const unsigned contentSizeFlag = value >> 6;
            mSingleSegment = (value & 0x20) != 0;
            mChecksum = (value & 0x04) != 0;
            mContentSizeBytes =
                contentSizeFlag == 0 && mSingleSegment ? 1 : kContentSizeBytes[contentSizeFlag];
            return Start(Part::kHeaderRest,
                         (mSingleSegment ? 0 : 1) + kDictionaryIdBytes[value & 3] + mContentSizeBytes);
        }
        case Part::kHeaderRest:
            mEmptyWindow = HasEmptyWindow();
            return Start(Part::kBlockHeader, 3);
        case Part::kBlockHeader: {
            const std::uint32_t type = (value >> 1) & 3;
            const std::uint32_t size = value >> 3;
            mLastBlock = (value & 1) != 0;
            // A compressed block holds at least the headers of its literals and its sequences; an RLE
            // block holds its byte.
            const std::uint32_t held = type == 1 ? 1 : size;
            if ((type == 2 && size == 0) || (mEmptyWindow && held > 0)) {
                outBroken = "Data corruption detected";
                return false;
            }
            return Start(Part::kBlockBody, type == 1 ? 1 : size);
        }
        case Part::kBlockBody:
            return mLastBlock ? Start(Part::kChecksum, mChecksum ? 4 : 0) : Start(Part::kBlockHeader, 3);
        case Part::kSkipped:
        case Part::kChecksum:
            return Start(Part::kMagic, 4);
        }
        return true;
    }

    bool Start(Part inPart, std::uint64_t inBytes)
    {
        mNow = inPart;
        mNeeded = inBytes;
        mHave = 0;
        mField.clear();
        return true;
    }

    Part mNow = Part::kMagic;
    std::uint64_t mNeeded = 4;
    std::uint64_t mHave = 0;
    std::string mField;
    bool mSingleSegment = false;
    unsigned mContentSizeBytes = 0;
    bool mEmptyWindow = false;
    bool mChecksum = false;
    bool mLastBlock = false;
};

// zstd data is a series of frames (RFC 8878).
class ZstdStage : public Stage {
public:
    ZstdStage() : mStream(ZSTD_createDStream())
    {
        if (mStream == nullptr)
            throw std::bad_alloc();
        // The zstd coding of HTTP limits the window to 8 MiB (RFC 9659): a frame that asks more
        // would cost that much memory per download.
        if (ZSTD_isError(ZSTD_DCtx_setParameter(mStream, ZSTD_d_windowLogMax, kWindowLogMax))) {
            ZSTD_freeDStream(mStream);
            throw std::bad_alloc();
        }
    }
    ~ZstdStage() override { ZSTD_freeDStream(mStream); }

    bool Decode(const char* inBytes, std::size_t inCount, const Next& ioNext, std::string& outBroken) override
    {
        ZSTD_inBuffer in{inBytes, inCount, 0};
        bool more = inCount > 0;
        while (more) {
            if (!CheckMagic(inBytes + in.pos, in.size - in.pos, outBroken))
                return false;
            const std::size_t start = in.pos;
            ZSTD_outBuffer out{mPiece.data(), mPiece.size(), 0};
            const std::size_t result = ZSTD_decompressStream(mStream, &out, &in);
            mFrameStart.append(inBytes + start,
                               std::min(in.pos - start, kMaxHeaderBytes - mFrameStart.size()));
            // The frame's structure first: the library's reason for a frame it refused at once
            // would otherwise differ from the one given when it came in pieces.
            if (!mWalk.Take(inBytes + start, in.pos - start, outBroken))
                return false;
            if (ZSTD_isError(result)) {
                outBroken = ErrorText(result);
                return false;
            }
            mFrameDecoded += out.pos;
            if (out.pos > 0 && !ioNext(AsChars(mPiece.data()), out.pos))
                return false;
            // 0: a frame has ended and all of it went out; the library stops there, so the next
            // byte starts a frame. A full piece may leave more of the frame to put out.
            mInFrame = result != 0;
            if (result == 0 && !EndFrame(outBroken))
                return false;
            more = in.pos < in.size || (mInFrame && out.pos == out.size);
        }
        return true;
    }

    bool Ended() const override { return mFramesEnded && !mInFrame; }

private:
    static constexpr std::size_t kMagicBytes = 4;
    static constexpr std::size_t kMaxHeaderBytes = 18;
    static constexpr int kWindowLogMax = 23;

    static std::string ErrorText(std::size_t inResult)
    {
        if (ZSTD_getErrorCode(inResult) == ZSTD_error_frameParameter_windowTooLarge)
            return "a frame asks for a window larger than 8 MiB, the most the zstd coding of HTTP allows";
        return ZSTD_getErrorName(inResult);
    }

    // Frames of zstd's versions before its standard are no zstd content coding, and the library reads
    // them only when a frame's first bytes come in one block: each frame's magic number is checked
    // before the library sees it.
    bool CheckMagic(const char* inBytes, std::size_t inCount, std::string& outBroken) const
    {
        if (mFrameStart.size() >= kMagicBytes)
            return true;
        const std::string magic =
            mFrameStart + std::string(inBytes, std::min(inCount, kMagicBytes - mFrameStart.size()));
        if (magic.size() < kMagicBytes || IsFrameMagic(magic))
            return true;
        outBroken = "Unknown frame descriptor";
        return false;
    }

    // A frame's (FD2FB528) or a skippable frame's (184D2A50 to 184D2A5F), little-endian.
    static bool IsFrameMagic(const std::string& inStart)
    {
        const auto* magic = reinterpret_cast<const unsigned char*>(inStart.data());
        const std::uint32_t number =
            magic[0] | magic[1] << 8 | magic[2] << 16 | std::uint32_t(magic[3]) << 24;
        return number == 0xFD2FB528u || (number & 0xFFFFFFF0u) == 0x184D2A50u;
    }

    // The library does not check the content size that each frame fed in pieces names (one whose only
    // block is an empty last one passes): it is checked here for every frame.
    bool EndFrame(std::string& outBroken)
    {
        const unsigned long long named = ZSTD_getFrameContentSize(mFrameStart.data(), mFrameStart.size());
        const bool sized = named != ZSTD_CONTENTSIZE_UNKNOWN && named != ZSTD_CONTENTSIZE_ERROR;
        mFramesEnded = true;
        mFrameStart.clear();
        if (sized && named != mFrameDecoded) {
            outBroken = "Data corruption detected";
            return false;
        }
        mFrameDecoded = 0;
        return true;
    }

    ZSTD_DStream* mStream;
    ZstdFrameWalk mWalk;
    std::string mFrameStart;  // the current frame's first bytes, up to its longest header
    unsigned long long mFrameDecoded = 0;
    bool mInFrame = false;
    bool mFramesEnded = false;
    DecodedPiece mPiece{};
};

struct CodingStage {
    const char* name;
    std::unique_ptr<Stage> (*make)();
};

// x-gzip is gzip's old name (RFC 9110 8.4.1.3).
const CodingStage kCodingStages[] = {
    {"deflate", [] { return std::unique_ptr<Stage>(std::make_unique<InflateStage>(false)); }},
    {"gzip", [] { return std::unique_ptr<Stage>(std::make_unique<InflateStage>(true)); }},
    {"x-gzip", [] { return std::unique_ptr<Stage>(std::make_unique<InflateStage>(true)); }},
    {"br", [] { return std::unique_ptr<Stage>(std::make_unique<BrotliStage>()); }},
    {"zstd", [] { return std::unique_ptr<Stage>(std::make_unique<ZstdStage>()); }},
};

const CodingStage* CodingStageOf(const std::string& inCoding)
{
    const auto found =
        std::find_if(std::begin(kCodingStages), std::end(kCodingStages),
                     [&](const CodingStage& stage) { return strcasecmp(stage.name, inCoding.c_str()) == 0; });
    return found != std::end(kCodingStages) ? found : nullptr;
}

}  // namespace

ContentDecoder::ContentDecoder(const std::vector<std::string>& inCodings)
{
    for (auto coding = inCodings.rbegin(); coding != inCodings.rend(); ++coding)
        mStages.push_back(CodingStageOf(*coding)->make());
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Decodes(const std::string& inCoding)
{
    return CodingStageOf(inCoding) != nullptr;
}

std::string ContentDecoder::Decode(const char* inBytes, std::size_t inCount, const Output& ioOutput)
{
    if (mBroken.empty()) {
        mOutput = &ioOutput;
        Feed(0, inBytes, inCount);
        mOutput = nullptr;
    }
    return mBroken;
}

std::string ContentDecoder::Finish() const
{
    if (!mBroken.empty())
        return mBroken;
    const bool whole = std::all_of(mStages.begin(), mStages.end(),
                                   [](const std::unique_ptr<Stage>& stage) { return stage->Ended(); });
    return whole ? std::string() : "the body ends before its coded data does";
}

bool ContentDecoder::Feed(std::size_t inIndex, const char* inBytes, std::size_t inCount)
{
    if (inIndex == mStages.size())
        return (*mOutput)(inBytes, inCount);
    const Stage::Next next = [this, inIndex](const char* inPiece, std::size_t inPieceCount) {
        return Feed(inIndex + 1, inPiece, inPieceCount);
    };
    return mStages[inIndex]->Decode(inBytes, inCount, next, mBroken);
}

}  // namespace IPWorksKit
