/*
 * Turns bytes from the control connection into FTP replies in two stages. FtpLineReader buffers
 * bytes and cuts off lines ended by LF, within a length bound. FtpReplyBuilder groups those lines
 * into one reply by their leading codes. A caller feeds bytes, pulls lines with NextLine, adds
 * each line to the builder, and calls Take once Add reports kComplete.
 */
#include "platform/ipworks/ftp/FtpReply.h"

#include <cctype>
#include <utility>

namespace IPWorksKit {

namespace {

// The code of a line that starts with a reply code (RFC 959 4.2: three digits, the first from 1 to
// 5), or 0.
int LeadingCode(const std::string& inLine)
{
    if (inLine.size() < 3 || inLine[0] < '1' || inLine[0] > '5')
        return 0;
    for (int i = 1; i < 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(inLine[i])))
            return 0;
    }
    // For example "250 OK" gives 250; only the first three characters are read, so "2500" also
    // gives 250, and Add then rejects it by its fourth character.
    return (inLine[0] - '0') * 100 + (inLine[1] - '0') * 10 + (inLine[2] - '0');
}

}  // namespace

FtpLineReader::Result FtpLineReader::NextLine(std::string& outLine)
{
    const std::size_t end = mPending.find('\n');
    if (end == std::string::npos)
        return mPending.size() > mMaxLineLength ? Result::kTooLong : Result::kNeedMore;
    // The bound counts the CR: with a limit of 10, ten characters followed by CR LF put the LF at
    // index 11 and give kTooLong.
    if (end > mMaxLineLength)
        return Result::kTooLong;
    std::size_t length = end;
    if (length > 0 && mPending[length - 1] == '\r')
        --length;
    outLine.assign(mPending, 0, length);
    mPending.erase(0, end + 1);
    return Result::kLine;
}

FtpLineReader::Result FtpLineReader::TakeRest(std::string& outLine)
{
    if (mPending.size() > mMaxLineLength)
        return Result::kTooLong;
    if (mPending.empty())
        return Result::kNeedMore;
    // The swap leaves outLine's old text in mPending, which the clear then drops.
    outLine.swap(mPending);
    mPending.clear();
    if (!outLine.empty() && outLine.back() == '\r')
        outLine.pop_back();
    return Result::kLine;
}

std::string FtpReply::Text() const
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return text;
}

FtpReplyBuilder::Result FtpReplyBuilder::Add(const std::string& inLine)
{
    // Adds 2 per line for the line end the reader stripped, so the bound applies to the reply's
    // size on the wire.
    mBytes += inLine.size() + 2;
    if (mBytes > mMaxReplyBytes)
        return Result::kTooLong;
    const int code = LeadingCode(inLine);
    // A line of exactly three characters counts as ending with a space, so "200" alone is a
    // complete reply.
    const char after = inLine.size() > 3 ? inLine[3] : ' ';
    if (!mMultiLine) {
        if (code == 0 || (after != ' ' && after != '-'))
            return Result::kMalformed;
        mReply.code = code;
        mReply.lines.push_back(inLine);
        mMultiLine = after == '-';
        return mMultiLine ? Result::kNeedMore : Result::kComplete;
    }
    mReply.lines.push_back(inLine);
    // Inside a multi-line reply other lines are kept as they are; only the same code followed by a
    // space ends it, so "211-Features", " MDTM" and "211 End" make one reply of three lines.
    if (code == mReply.code && after == ' ') {
        mMultiLine = false;
        return Result::kComplete;
    }
    return Result::kNeedMore;
}

FtpReply FtpReplyBuilder::Take()
{
    mBytes = 0;
    mMultiLine = false;
    return std::exchange(mReply, FtpReply());
}

}  // namespace IPWorksKit
