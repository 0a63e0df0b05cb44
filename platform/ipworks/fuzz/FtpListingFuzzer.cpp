// libFuzzer target: listing lines as the FTP component reads them from a data connection. The first
// byte picks the listing's kind (LIST, MLSD, NLST); the rest is cut into lines and each is read.

#include "platform/ipworks/ftp/FtpListingParser.h"
#include "platform/ipworks/ftp/FtpReply.h"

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

void ReadListingLine(IPWorksKit::FtpListingKind inKind, const std::string& inLine)
{
    IPWorksKit::FtpListingEntry entry;
    if (IPWorksKit::ParseFtpListingLine(inKind, inLine, entry))
        Check(entry.raw == inLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using IPWorksKit::FtpLineReader;
    if (inSize == 0)
        return 0;
    static const IPWorksKit::FtpListingKind kKinds[] = {IPWorksKit::FtpListingKind::kLong,
                                                        IPWorksKit::FtpListingKind::kMachine,
                                                        IPWorksKit::FtpListingKind::kNames};
    const IPWorksKit::FtpListingKind kind = kKinds[inData[0] % 3];
    FtpLineReader lines(4096);
    lines.Feed(reinterpret_cast<const char*>(inData + 1), inSize - 1);
    std::string line;
    FtpLineReader::Result result;
    while ((result = lines.NextLine(line)) == FtpLineReader::Result::kLine)
        ReadListingLine(kind, line);
    if (result == FtpLineReader::Result::kNeedMore && lines.TakeRest(line) == FtpLineReader::Result::kLine)
        ReadListingLine(kind, line);
    return 0;
}
