#include "platform/ipworks/http/KitContentCoding.h"

#include "base/ContentCodingLabels.h"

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

// Every coding the answer names, in the order applied, over all its Content-Encoding fields.
std::vector<std::string> CodingsOf(const ResponseHead& inHead)
{
    std::vector<std::string> values;
    for (const auto& [name, value] : inHead.headers) {
        if (strcasecmp(name.c_str(), "Content-Encoding") == 0)
            values.push_back(value);
    }
    return travok::ContentCodingLabels(values);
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

bool TakesBodyAsItCame(const ResponseHead& inHead)
{
    return travok::NameNoContentCoding(CodingsOf(inHead));
}

std::string UndecodableCoding(const ResponseHead& inHead)
{
    if (TakesBodyAsItCame(inHead))
        return std::string();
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
