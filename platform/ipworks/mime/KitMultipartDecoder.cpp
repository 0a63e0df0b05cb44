/*
 * Splits a multipart body into parts as bytes arrive. Feed appends each read to mPending and runs
 * the current state's step until one needs more bytes. The states run from the preamble to a
 * delimiter, then either the closing "--" or a header block and body data up to the next
 * delimiter. Each part that completes reaches the sink as BeginPart, any number of PartData calls,
 * then EndPart. Finish after the last Feed confirms the closing delimiter came.
 */
#include "platform/ipworks/mime/KitMultipartDecoder.h"

namespace IPWorksKit::Mime {

namespace {

// Longest header block of one part; a longer one is not a form part.
constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
// Room for transport padding after a delimiter before its line end.
constexpr std::size_t kMaxDelimiterLine = 1024;

}  // namespace

MultipartDecoder::MultipartDecoder(const std::string& inBoundary, PartSink& ioSink)
    : mDelimiter("\r\n--" + inBoundary), mSink(ioSink)
{
    // The first delimiter may open the body without a line end before it.
    mPending = "\r\n";
}

void MultipartDecoder::Feed(const char* inBytes, std::size_t inCount)
{
    mPending.append(inBytes, inCount);
    for (;;) {
        bool progressed = false;
        switch (mState) {
        case State::kPreamble:
            progressed = StepPreamble();
            break;
        case State::kAfterDelimiter:
            progressed = StepAfterDelimiter();
            break;
        case State::kHeaders:
            progressed = StepHeaders();
            break;
        case State::kBody:
            progressed = StepBody();
            break;
        case State::kEpilogue:
            // Bytes after the closing delimiter are thrown away and progressed stays false, so
            // Feed returns.
            mPending.clear();
            break;
        }
        if (!progressed)
            return;
    }
}

void MultipartDecoder::Finish()
{
    // Only the closing "--" sets kEpilogue, so a body that stops inside a part or its headers
    // fails here.
    if (mState != State::kEpilogue)
        throw DecodeError(kNoClosingBoundary, "The message ends before its closing boundary");
}

bool MultipartDecoder::StepPreamble()
{
    const std::size_t found = mPending.find(mDelimiter);
    if (found == std::string::npos) {
        // Preamble bytes are discarded except the last delimiter-length-minus-one, where a split
        // delimiter could begin.
        if (mPending.size() >= mDelimiter.size())
            mPending.erase(0, mPending.size() - (mDelimiter.size() - 1));
        return false;
    }
    mPending.erase(0, found + mDelimiter.size());
    mState = State::kAfterDelimiter;
    return true;
}

bool MultipartDecoder::StepAfterDelimiter()
{
    // Two bytes are needed to tell a closing "--" from the boundary line's end.
    if (mPending.size() < 2)
        return false;
    if (mPending.compare(0, 2, "--") == 0) {
        mState = State::kEpilogue;
        mPending.clear();
        return false;
    }
    const std::size_t lineEnd = mPending.find("\r\n");
    if (lineEnd == std::string::npos) {
        // Up to 1 KiB of padding is waited for; beyond that the line is rejected.
        if (mPending.size() > kMaxDelimiterLine)
            throw DecodeError(kNoHeaderSeparator, "A boundary line does not end");
        return false;
    }
    // Only spaces and tabs may sit between the boundary and its CR LF.
    for (std::size_t i = 0; i < lineEnd; ++i) {
        if (mPending[i] != ' ' && mPending[i] != '\t')
            throw DecodeError(kNoHeaderSeparator, "A boundary line carries more than the boundary");
    }
    mPending.erase(0, lineEnd + 2);
    mState = State::kHeaders;
    return true;
}

bool MultipartDecoder::StepHeaders()
{
    std::size_t blockEnd = std::string::npos;
    std::size_t headerLength = 0;
    // A CR LF straight after the boundary line means no header lines; the body begins after it.
    if (mPending.compare(0, 2, "\r\n") == 0) {
        blockEnd = 2;  // a part without header lines
    } else {
        const std::size_t found = mPending.find("\r\n\r\n");
        if (found != std::string::npos) {
            // The header text keeps the last line's CR LF but not the blank line: for "A:
            // b\r\n\r\nxyz" found is 4, headerLength 6 and the body starts at 8.
            headerLength = found + 2;
            blockEnd = found + 4;
        }
    }
    // With no end in sight the step waits while at most 16 KiB are pending; past that, or when the
    // block found is longer, the part is rejected.
    if (blockEnd == std::string::npos && mPending.size() <= kMaxHeaderBlock)
        return false;
    if (blockEnd == std::string::npos || blockEnd > kMaxHeaderBlock)
        throw DecodeError(kNoHeaderSeparator, "A part's header block does not end");
    std::string headerText = mPending.substr(0, headerLength);
    mPending.erase(0, blockEnd);
    HeaderFields headers = ParseHeaderLines(headerText);
    mSink.BeginPart(std::move(headers), std::move(headerText));
    mState = State::kBody;
    return true;
}

bool MultipartDecoder::StepBody()
{
    // The CR LF before a delimiter belongs to mDelimiter, so it never reaches the sink as part
    // data.
    const std::size_t found = mPending.find(mDelimiter);
    if (found == std::string::npos) {
        // Keep what could be the start of a delimiter split across reads.
        const std::size_t keep = mDelimiter.size() - 1;
        if (mPending.size() > keep) {
            // With boundary "ab" the delimiter "\r\n--ab" has 6 bytes; of 10 pending bytes without
            // a match, 5 go to the sink and 5 are kept.
            const std::size_t ready = mPending.size() - keep;
            mSink.PartData(mPending.data(), ready);
            mPending.erase(0, ready);
        }
        return false;
    }
    if (found > 0)
        mSink.PartData(mPending.data(), found);
    mPending.erase(0, found + mDelimiter.size());
    mSink.EndPart();
    mState = State::kAfterDelimiter;
    return true;
}

}  // namespace IPWorksKit::Mime
