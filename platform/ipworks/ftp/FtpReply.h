#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace IPWorksKit {

// Cuts received bytes into lines ended by LF (a CR before it is dropped), never holding more than
// a bounded line: a peer that sends an endless line cannot exhaust the reader.
class FtpLineReader {
public:
    enum class Result { kLine, kNeedMore, kTooLong };

    explicit FtpLineReader(std::size_t inMaxLineLength) : mMaxLineLength(inMaxLineLength) {}

    void Feed(const char* inBytes, std::size_t inCount) { mPending.append(inBytes, inCount); }
    // The next whole line, without its line end.
    Result NextLine(std::string& outLine);
    // Bytes received and not yet returned as lines.
    std::size_t PendingBytes() const { return mPending.size(); }
    void Clear() { mPending.clear(); }
    // What is left after the last line end (a last line without one), bounded like a line.
    Result TakeRest(std::string& outLine);

private:
    std::size_t mMaxLineLength;
    std::string mPending;
};

// One reply of the server: its three-digit code and its lines as sent.
struct FtpReply {
    int code = 0;
    std::vector<std::string> lines;

    bool IsPreliminary() const { return code >= 100 && code < 200; }
    bool IsPositive() const { return code >= 200 && code < 400; }
    bool IsError() const { return code >= 400; }
    // The first line, or the lines joined with a blank for a multi-line reply.
    std::string Text() const;
};

// Builds replies from lines (RFC 959: "ddd text", or "ddd-" lines up to "ddd text" with the same
// code, whose first digit is 1 to 5), bounded in total size.
class FtpReplyBuilder {
public:
    enum class Result { kComplete, kNeedMore, kMalformed, kTooLong };

    explicit FtpReplyBuilder(std::size_t inMaxReplyBytes) : mMaxReplyBytes(inMaxReplyBytes) {}

    Result Add(const std::string& inLine);
    // True while no line of the next reply has come.
    bool IsEmpty() const { return mReply.lines.empty(); }
    // The reply once Add said kComplete; the builder then starts afresh.
    FtpReply Take();

private:
    std::size_t mMaxReplyBytes;
    std::size_t mBytes = 0;
    bool mMultiLine = false;
    FtpReply mReply;
};

}  // namespace IPWorksKit
