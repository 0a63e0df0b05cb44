#include "network/ipworks/GNIPWorksHTTPStatus.h"

#include "network/GNException.h"
#include "network/GNKitText.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Kit codes first..last give the network ids firstID, firstID + 1, ... in order.
struct KitCodeRange {
    int32 first;
    int32 last;
    int32 firstID;
};

constexpr int32 kTimeoutCode = 301;
constexpr int32 kCanceledID = 10111016;  // "The operation was canceled by the client"
constexpr int32 kWouldBlockCode = 135;
// The status reason is read into 256 bytes with its terminating zero.
constexpr std::size_t kMaxReasonBytes = 255;

constexpr KitCodeRange kHTTPCodes[] = {
    {100, 100, 10111118},     {101, 101, 10111109},     {102, 102, 10111003},     {104, 104, 10111120},
    {106, 106, 10111121},     {107, 107, 10111122},     {109, 109, 10111123},     {112, 112, 10111124},
    {116, 116, 10111125},     {117, 117, 10111126},     {118, 118, 10111105},     {135, 135, 10111062},
    {143, 143, 10111106},     {151, 151, 10111145},     {152, 152, 10111021},     {153, 153, 10111107},
    {155, 155, 10111117},     {156, 156, 10111143},     {201, 201, 10111010},     {211, 213, 10111127},
    {301, 301, 10111010},     {302, 302, 10111119},     {303, 303, 10111188},     {443, 443, 10111189},
    {1105, 1105, 10111130},   {1117, 1117, 10111131},   {1119, 1119, 10111122},   {1120, 1120, 10111132},
    {10004, 10004, 10111116}, {10009, 10009, 10111133}, {10013, 10013, 10111052}, {10014, 10014, 10111005},
    {10022, 10022, 10111030}, {10024, 10024, 10111061}, {10035, 10071, 10111062}, {10091, 10091, 10111144},
    {10092, 10092, 10111099}, {10093, 10093, 10111100}, {11001, 11004, 10111101},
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

}  // namespace

bool GNParseHTTPStatusLine(const GBuffer& inLine, GString& outVersion, int& outCode, GString& outReason)
{
    const char* text = reinterpret_cast<const char*>(inLine.GetData());
    const char* end = text + inLine.GetLength();
    if (inLine.GetLength() < 5 || std::strncmp(text, "HTTP/", 5) != 0)
        return false;
    // A decimal version and an integer code, as the C library reads them in the "C" locale.
    double version = 0;
    const auto [afterVersion, versionError] =
        std::from_chars(SkipSpaces(text + 5, end), end, version, std::chars_format::general);
    if (versionError != std::errc())
        return false;
    const char* codeStart = SkipSpaces(afterVersion, end);
    if (codeStart < end && *codeStart == '+')
        ++codeStart;
    int code = 0;
    const auto [afterCode, codeError] = std::from_chars(codeStart, end, code);
    if (codeError != std::errc() || version < 1.0 || code < 100 || code > 599)
        return false;

    char formatted[64];
    const auto written =
        std::to_chars(formatted, formatted + sizeof formatted, version, std::chars_format::fixed, 6);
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

int32 GNIPWorksHTTPErrorID(int32 inKitCode, bool inInterrupted)
{
    if (inKitCode == kTimeoutCode && inInterrupted)
        return kCanceledID;
    for (const KitCodeRange& range : kHTTPCodes) {
        if (inKitCode >= range.first && inKitCode <= range.last)
            return range.firstID + (inKitCode - range.first);
    }
    return GNException::kInternalID;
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
    if (id == GNException::kInternalID)
        throw GNException(id, GString(static_cast<int>(code)), GString());
    throw GNException(id);
}
