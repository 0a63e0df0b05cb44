#include "platform/ipworks/http/KitResponseHead.h"

#include <strings.h>

#include <charconv>

namespace IPWorksKit {

namespace {

std::string Trimmed(const std::string& inText)
{
    const std::string::size_type first = inText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = inText.find_last_not_of(" \t\r\n");
    return inText.substr(first, last - first + 1);
}

bool IsDigit(char inCharacter)
{
    return inCharacter >= '0' && inCharacter <= '9';
}

// The status of a status line ("HTTP/1.1 200 OK"): three digits after the version and blanks, from
// 100 up; 0 when there are none, fewer or more.
int StatusOf(const std::string& inLine)
{
    std::string::size_type at = inLine.find_first_of(" \t");
    at = at == std::string::npos ? at : inLine.find_first_not_of(" \t", at);
    if (at == std::string::npos || at + 3 > inLine.size())
        return 0;
    for (std::string::size_type i = at; i < at + 3; ++i) {
        if (!IsDigit(inLine[i]))
            return 0;
    }
    if (at + 3 < inLine.size() && IsDigit(inLine[at + 3]))
        return 0;
    const int status = (inLine[at] - '0') * 100 + (inLine[at + 1] - '0') * 10 + (inLine[at + 2] - '0');
    return status >= 100 ? status : 0;
}

}  // namespace

const std::string* ResponseHead::Find(const std::string& inName) const
{
    for (const auto& [name, value] : headers) {
        if (strcasecmp(name.c_str(), inName.c_str()) == 0)
            return &value;
    }
    return nullptr;
}

int64_t AnnouncedLength(const ResponseHead& inHead)
{
    const std::string* value = inHead.Find("Content-Length");
    if (value == nullptr || value->empty())
        return -1;
    int64_t length = -1;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, length);
    // A sign, a text after the digits or a number beyond int64_t announces nothing that can be kept.
    if (error != std::errc() || stop != end || !IsDigit(value->front()))
        return -1;
    return length;
}

ResponseHeadReader::Step ResponseHeadReader::Add(const std::string& inLine)
{
    // Trailers of a chunked answer come after its head: they name no answer of their own.
    if (mFinal)
        return Step::kMore;
    const std::string line = inLine.substr(0, inLine.find_last_not_of("\r\n") + 1);
    if (line.compare(0, 5, "HTTP/") == 0) {
        mHead = ResponseHead();
        mHead.statusLine = line;
        mHead.status = StatusOf(line);
        return mHead.status == 0 ? Step::kNoStatus : Step::kMore;
    }
    if (line.empty()) {
        mFinal = mHead.status >= 200;
        return mFinal ? Step::kFinalHead : Step::kMore;
    }
    // A line that starts with a blank continues the field before it (obs-fold, RFC 9112 5.2): it is
    // joined to its value with one blank, so that no part of a field is lost ("identity," then
    // " gzip"). One before any field continues nothing and is left out.
    if (line.front() == ' ' || line.front() == '\t') {
        if (!mHead.headers.empty()) {
            std::string& value = mHead.headers.back().second;
            const std::string more = Trimmed(line);
            value += value.empty() || more.empty() ? more : " " + more;
        }
        return Step::kMore;
    }
    const std::string::size_type colon = line.find(':');
    if (colon != std::string::npos)
        mHead.headers.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    return Step::kMore;
}

}  // namespace IPWorksKit
