// libFuzzer target: the HTTP component's reading of an answer's head. The input's lines go to the
// head reader as libcurl hands them over. A status line counts only with a status of three digits
// from 100 up after its version; the final head (status 200 or more) comes once, and no later line
// changes it. Its fields are trimmed names and values; the announced length is the first
// Content-Length's number or -1, never another number; the content codings decide alike whether
// the body is taken as it came, decoded or cannot be decoded, and their texts show printable ASCII
// only.

#include "base/ContentCodingLabels.h"
#include "platform/ipworks/http/KitContentCoding.h"
#include "platform/ipworks/http/KitResponseHead.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using IPWorksKit::ResponseHead;
using IPWorksKit::ResponseHeadReader;

void Check(bool inCondition)
{
    if (!inCondition)
        std::abort();
}

bool IsDigit(char inCharacter)
{
    return inCharacter >= '0' && inCharacter <= '9';
}

// The run of digits that follows the version and its blanks; empty when something else follows.
std::string StatusDigits(const std::string& inLine)
{
    std::size_t at = 0;
    while (at < inLine.size() && inLine[at] != ' ' && inLine[at] != '\t')
        ++at;
    if (at == inLine.size())
        return std::string();
    while (at < inLine.size() && (inLine[at] == ' ' || inLine[at] == '\t'))
        ++at;
    std::size_t end = at;
    while (end < inLine.size() && IsDigit(inLine[end]))
        ++end;
    return inLine.substr(at, end - at);
}

bool HasStatus(const std::string& inLine)
{
    const std::string digits = StatusDigits(inLine);
    return digits.size() == 3 && digits[0] != '0';
}

bool IsTrimmed(const std::string& inText)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    return inText.empty() || (!blank(inText.front()) && !blank(inText.back()));
}

bool IsPrintableAscii(const std::string& inText)
{
    return std::all_of(inText.begin(), inText.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// What the first Content-Length announces: its digits' number when it fits int64_t, else -1.
int64_t ExpectedLength(const ResponseHead& inHead)
{
    for (const auto& [name, value] : inHead.headers) {
        if (strcasecmp(name.c_str(), "Content-Length") != 0)
            continue;
        if (value.empty() || !std::all_of(value.begin(), value.end(), IsDigit))
            return -1;
        const std::string digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
        const std::string limit = "9223372036854775807";
        if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
            return -1;
        int64_t length = 0;
        for (const char c : digits)
            length = length * 10 + (c - '0');
        return length;
    }
    return -1;
}

void CheckCodings(const ResponseHead& inHead)
{
    std::vector<std::string> values;
    for (const auto& [name, value] : inHead.headers) {
        if (strcasecmp(name.c_str(), "Content-Encoding") == 0)
            values.push_back(value);
    }
    const std::vector<std::string> labels = travok::ContentCodingLabels(values);
    const bool asItCame = travok::NameNoContentCoding(labels);
    const std::string undecodable = IPWorksKit::UndecodableCoding(inHead);
    if (asItCame || labels.empty())
        Check(undecodable.empty());
    Check(IsPrintableAscii(undecodable));
    // x-gzip is gzip's old name: decoded with it.
    std::string decoded = ", " + IPWorksKit::DecodedCodings() + ", ";
    if (decoded.find(", gzip, ") != std::string::npos)
        decoded += "x-gzip, ";
    const bool allDecoded = std::all_of(labels.begin(), labels.end(), [&](const std::string& label) {
        std::string lower = label;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return decoded.find(", " + lower + ", ") != std::string::npos;
    });
    // Up to five codings are decoded, each one known here.
    if (!asItCame && !labels.empty())
        Check(undecodable.empty() == (allDecoded && labels.size() <= 5));
    // A body is decoded exactly when it names codings, each of them decoded here.
    const bool decodes = IPWorksKit::DecoderFor(inHead) != nullptr;
    Check(decodes == (!labels.empty() && !asItCame && undecodable.empty()));
    Check(IsPrintableAscii(IPWorksKit::BrokenCoding(inHead, "reason")));
}

void CheckFinalHead(const ResponseHead& inHead)
{
    Check(inHead.statusLine.compare(0, 5, "HTTP/") == 0 && HasStatus(inHead.statusLine));
    Check(inHead.status == std::atoi(StatusDigits(inHead.statusLine).c_str()) && inHead.status >= 200);
    for (const auto& [name, value] : inHead.headers) {
        Check(name.find(':') == std::string::npos && IsTrimmed(name) && IsTrimmed(value));
        Check(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
    }
    Check(IPWorksKit::AnnouncedLength(inHead) == ExpectedLength(inHead));
    CheckCodings(inHead);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::string input(reinterpret_cast<const char*>(inData), inSize);
    ResponseHeadReader reader;
    bool final = false;
    ResponseHead finalHead;
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string line = input.substr(start, end + 1 - start);
        start = end + 1;
        // libcurl ends the transfer at a header line with a zero byte ("Weird server reply").
        if (line.find('\0') != std::string::npos)
            break;
        const ResponseHeadReader::Step step = reader.Add(line);
        if (final) {
            // Trailers and whatever follows the final head change nothing of it.
            Check(step == ResponseHeadReader::Step::kMore && reader.Head().statusLine == finalHead.statusLine
                  && reader.Head().headers == finalHead.headers);
            continue;
        }
        const bool statusLine = line.compare(0, 5, "HTTP/") == 0;
        if (step == ResponseHeadReader::Step::kNoStatus) {
            Check(statusLine && !HasStatus(line.substr(0, line.find_last_not_of("\r\n") + 1)));
            reader.Clear();
        } else if (step == ResponseHeadReader::Step::kFinalHead) {
            final = true;
            finalHead = reader.Head();
            CheckFinalHead(finalHead);
        } else if (statusLine) {
            Check(HasStatus(line.substr(0, line.find_last_not_of("\r\n") + 1)));
        }
    }
    return 0;
}
