#include "platform/ipworks/http/KitContentCoding.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace IPWorksKit {

namespace {

struct Coding {
    const char* name;
    int feature;  // the libcurl feature that decodes it
};

// In the order of libcurl's Accept-Encoding. x-gzip is gzip's old name (RFC 9110 8.4.1.3).
constexpr Coding kCodings[] = {{"deflate", CURL_VERSION_LIBZ},
                               {"gzip", CURL_VERSION_LIBZ},
                               {"x-gzip", CURL_VERSION_LIBZ},
                               {"br", CURL_VERSION_BROTLI},
                               {"zstd", CURL_VERSION_ZSTD}};

bool IsDecoded(const Coding& inCoding)
{
    return (curl_version_info(CURLVERSION_NOW)->features & inCoding.feature) != 0;
}

std::string WithoutBlanksAround(const std::string& inText)
{
    const std::string::size_type first = inText.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return inText.substr(first, inText.find_last_not_of(" \t") - first + 1);
}

// Every coding the answer names, in the order applied, over all its Content-Encoding fields.
std::vector<std::string> CodingsOf(const ResponseHead& inHead)
{
    std::vector<std::string> codings;
    for (const auto& [name, value] : inHead.headers) {
        if (strcasecmp(name.c_str(), "Content-Encoding") != 0)
            continue;
        std::string::size_type start = 0;
        while (start <= value.size()) {
            const std::string::size_type comma = std::min(value.find(',', start), value.size());
            const std::string coding = WithoutBlanksAround(value.substr(start, comma - start));
            if (!coding.empty() && strcasecmp(coding.c_str(), "identity") != 0)
                codings.push_back(coding);
            start = comma + 1;
        }
    }
    return codings;
}

bool Decodes(const std::string& inCoding)
{
    return std::any_of(std::begin(kCodings), std::end(kCodings), [&](const Coding& coding) {
        return strcasecmp(coding.name, inCoding.c_str()) == 0 && IsDecoded(coding);
    });
}

// Quoted with anything but printable ASCII left out: the text reaches logs and messages.
std::string CodingInQuotes(const std::string& inText)
{
    std::string quoted = "\"";
    for (const char c : inText.substr(0, 64)) {
        if (std::isprint(static_cast<unsigned char>(c)))
            quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string DecodedCodings()
{
    std::string names;
    for (const Coding& coding : kCodings) {
        if (IsDecoded(coding) && std::string(coding.name) != "x-gzip")
            names += (names.empty() ? "" : ", ") + std::string(coding.name);
    }
    return names;
}

std::string UndecodableCoding(const ResponseHead& inHead)
{
    for (const std::string& coding : CodingsOf(inHead)) {
        if (!Decodes(coding))
            return "its content coding " + CodingInQuotes(coding) + " is not one of those known here ("
                   + DecodedCodings() + ")";
    }
    return std::string();
}

std::string BrokenCoding(const ResponseHead& inHead, const std::string& inReason)
{
    std::string names;
    for (const std::string& coding : CodingsOf(inHead))
        names += (names.empty() ? "" : ", ") + coding;
    return "its content coding " + CodingInQuotes(names) + " is broken (" + inReason + ")";
}

}  // namespace IPWorksKit
