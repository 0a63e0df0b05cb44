#include "network/ipworks/GNIPWorksHTTPStatus.h"

#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/GNKitText.h"
#include "network/ipworks/GNIPWorksKitCodes.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

constexpr int32 kTimeoutCode = 301;
constexpr int32 kWouldBlockCode = 135;
constexpr int32 kDiskSpaceCode = 304;
constexpr int32 kContentCodingCode = 157;
// The status reason is read into 256 bytes with its terminating zero.
constexpr std::size_t kMaxReasonBytes = 255;

// The HTTP mapping's own rows; the shared rows come after them.
constexpr GNKitCodeRange kHTTPCodes[] = {
    {143, 143, GNErrorID::kBusyPerformingAction},
    {151, 151, GNErrorID::kHTTPProtocolError},
    {152, 152, GNErrorID::kCannotDetermineServerAddress},
    {153, 153, GNErrorID::kInvalidURLScheme},
    {155, 155, GNErrorID::kRangeNotSupported},
    {156, 156, GNErrorID::kInvalidCookieIndex},
    {kContentCodingCode, kContentCodingCode, GNErrorID::kUndecodableContent},
    {301, 301, GNErrorID::kOperationTimedOut},
    {302, 302, GNErrorID::kCannotOpenAttachedFile},
    {kDiskSpaceCode, kDiskSpaceCode, GNErrorID::kNotEnoughDiskSpace},
    {10091, 10091, GNErrorID::kNetworkSubsystemUnavailable},
};

bool IsSpace(char inCharacter)
{
    return inCharacter == ' ' || (inCharacter >= '\t' && inCharacter <= '\r');
}

const char* SkipSpaces(const char* inText, const char* inEnd)
{
    while (inText < inEnd && IsSpace(*inText))
        ++inText;
    return inText;
}

const char* SkipDigits(const char* inText, const char* inEnd)
{
    while (inText < inEnd && *inText >= '0' && *inText <= '9')
        ++inText;
    return inText;
}

// The end of a version of digits with an optional fraction ("1", "1.1"), or null. A C library's
// "%f" would also take exponents, "inf" and "nan", none of which is an HTTP version.
const char* VersionEnd(const char* inText, const char* inEnd)
{
    const char* end = SkipDigits(inText, inEnd);
    if (end == inText)
        return nullptr;
    if (end < inEnd && *end == '.') {
        const char* fraction = SkipDigits(end + 1, inEnd);
        if (fraction == end + 1)
            return nullptr;
        end = fraction;
    }
    return end;
}

}  // namespace

bool GNParseHTTPStatusLine(const GBuffer& inLine, GString& outVersion, int& outCode, GString& outReason)
{
    const char* text = reinterpret_cast<const char*>(inLine.GetData());
    const char* end = text + inLine.GetLength();
    if (inLine.GetLength() < 5 || std::strncmp(text, "HTTP/", 5) != 0)
        return false;
    // A decimal version and an integer code, as the C library reads them in the "C" locale.
    const char* versionStart = SkipSpaces(text + 5, end);
    const char* versionEnd = VersionEnd(versionStart, end);
    if (versionEnd == nullptr)
        return false;
    double version = 0;
    if (std::from_chars(versionStart, versionEnd, version).ec != std::errc())
        return false;
    const char* codeStart = SkipSpaces(versionEnd, end);
    if (codeStart < end && *codeStart == '+')
        ++codeStart;
    int code = 0;
    const auto [afterCode, codeError] = std::from_chars(codeStart, end, code);
    if (codeError != std::errc() || version < 1.0 || code < 100 || code > 599)
        return false;

    // A version too long for the text is no version either.
    char formatted[64];
    const auto written =
        std::to_chars(formatted, formatted + sizeof formatted, version, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return false;
    outVersion = GString(std::string(formatted, written.ptr).c_str());
    outCode = code;
    const char* reasonStart = SkipSpaces(afterCode, end);
    const char* reasonEnd = reasonStart;
    while (reasonEnd < end && *reasonEnd != '*' && *reasonEnd != '\0'
           && std::size_t(reasonEnd - reasonStart) < kMaxReasonBytes)
        ++reasonEnd;
    if (reasonEnd > reasonStart)
        outReason = GString(std::string(reasonStart, reasonEnd).c_str());
    return true;
}

namespace {

constexpr char kNotOpened[] = "Could not open file ";
constexpr char kNotWritten[] = "Could not write file ";

// The kit names the response file that failed, the step and why: "Could not open file <path>: <why>" or
// "Could not write file <path>: <step>: <why>". What follows its beginning fills the message's own "Could
// not open file %1", or follows "Unable to write to the local file: ": a file that was opened and written
// but whose data did not reach its file system was opened all the same.
GNException ResponseFileFailure(int32 inID, const GString& inKitText)
{
    const GBuffer bytes = GNStringToUTF8(inKitText);
    std::string text(reinterpret_cast<const char*>(bytes.GetData()), std::size_t(bytes.GetLength()));
    if (text.rfind(kNotWritten, 0) == 0)
        return GNException::WithReason(GNErrorID::kCannotWriteLocalFile,
                                       GNKitTextToString(text.substr(std::strlen(kNotWritten)).c_str()));
    if (text.rfind(kNotOpened, 0) == 0)
        return GNException(inID, GNKitTextToString(text.substr(std::strlen(kNotOpened)).c_str()), GString());
    return GNException(inID, inKitText, GString());
}

}  // namespace

int32 GNIPWorksHTTPErrorID(int32 inKitCode, bool inInterrupted)
{
    if (inKitCode == kTimeoutCode && inInterrupted)
        return GNErrorID::kCanceledByClient;
    int32 id = 0;
    if (GNKitCodeTable(kHTTPCodes).Find(inKitCode, id) || GNFindSharedKitCode(inKitCode, id))
        return id;
    return GNErrorID::kInternal;
}

int32 GNIPWorksKitCodeInText(const GString& inText)
{
    if (inText.IsEmpty())
        return 0;
    const GBuffer bytes = GNStringToUTF8(inText);
    const std::string text(reinterpret_cast<const char*>(bytes.GetData()), std::size_t(bytes.GetLength()));
    if (text.find("Operation would block") != std::string::npos)
        return kWouldBlockCode;
    const std::string::size_type open = text.find('[');
    const std::string::size_type close = open == std::string::npos ? open : text.find(']', open);
    if (close == std::string::npos)
        return 0;
    int32 code = 0;
    std::from_chars(text.data() + open + 1, text.data() + close, code);
    return code;
}

void GNIPWorksCheckHTTPResult(int32 inResult, int32 inLastErrorCode, const GString& inLastErrorText,
                              bool inInterrupted)
{
    int32 code = inResult;
    if (code == 0 && inLastErrorCode != 0)
        code = GNIPWorksKitCodeInText(inLastErrorText);
    if (code == 0)
        return;
    const int32 id = GNIPWorksHTTPErrorID(code, inInterrupted);
    if (id == GNErrorID::kInternal)
        throw GNException(id, GString(static_cast<int>(code)), GString());
    if (id == GNErrorID::kCannotOpenFile)
        throw ResponseFileFailure(id, inLastErrorText);
    // The kit's text tells how much would be left on which disk, the answer's status, or why its
    // content cannot be decoded.
    if (id == GNErrorID::kNotEnoughDiskSpace || id == GNErrorID::kHTTPProtocolError
        || id == GNErrorID::kUndecodableContent)
        throw GNException(id, inLastErrorText, GString());
    throw GNException(id);
}
