// libFuzzer target: the FTP component's reply reading. The input is what the server sends on the
// control connection, fed in pieces whose sizes the first byte sets; lines go to the reply builder,
// and after a malformed or over-long reply reading starts afresh, as a new session would.

#include "platform/ipworks/ftp/FtpReply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

// Small bounds, so that the over-long paths are reached with small inputs.
constexpr std::size_t kMaxLine = 256;
constexpr std::size_t kMaxReply = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using IPWorksKit::FtpLineReader;
    using IPWorksKit::FtpReplyBuilder;
    if (inSize == 0)
        return 0;
    const std::size_t piece = 1 + inData[0] % 64;
    const char* bytes = reinterpret_cast<const char*>(inData + 1);
    const std::size_t size = inSize - 1;
    FtpLineReader reader(kMaxLine);
    FtpReplyBuilder builder(kMaxReply);
    std::string line;
    for (std::size_t at = 0; at < size; at += piece) {
        reader.Feed(bytes + at, std::min(piece, size - at));
        for (;;) {
            const FtpLineReader::Result next = reader.NextLine(line);
            if (next == FtpLineReader::Result::kNeedMore)
                break;
            if (next == FtpLineReader::Result::kTooLong) {
                reader.Clear();
                builder = FtpReplyBuilder(kMaxReply);
                break;
            }
            const FtpReplyBuilder::Result added = builder.Add(line);
            if (added == FtpReplyBuilder::Result::kComplete) {
                const IPWorksKit::FtpReply reply = builder.Take();
                Check(!reply.lines.empty() && builder.IsEmpty());
                Check(reply.Text().size() >= reply.lines.front().size());
            } else if (added != FtpReplyBuilder::Result::kNeedMore) {
                builder = FtpReplyBuilder(kMaxReply);
            }
        }
    }
    return 0;
}
