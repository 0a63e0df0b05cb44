#include "platform/ipworks/KitURL.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace IPWorksKit {

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Schemes libcurl does not speak still parse, so that the caller can name them.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

URLHandle Parsed(const std::string& inURL)
{
    URLHandle url(curl_url(), &curl_url_cleanup);
    if (url && curl_url_set(url.get(), CURLUPART_URL, inURL.c_str(), kParseFlags) != CURLUE_OK)
        url.reset();
    return url;
}

std::string Part(CURLU* inURL, CURLUPart inPart, unsigned inFlags = 0)
{
    char* text = nullptr;
    if (curl_url_get(inURL, inPart, &text, inFlags) != CURLUE_OK)
        return std::string();
    std::string part(text);
    curl_free(text);
    return part;
}

std::string Replaced(const std::string& inURL, CURLUPart inPart, const std::string& inValue)
{
    URLHandle url = Parsed(inURL);
    if (!url || curl_url_set(url.get(), inPart, inValue.c_str(), kParseFlags) != CURLUE_OK)
        return inURL;
    const std::string replaced = Part(url.get(), CURLUPART_URL);
    return replaced.empty() ? inURL : replaced;
}

}  // namespace

bool ParseURL(const std::string& inURL, URLParts& outParts)
{
    URLHandle url = Parsed(inURL);
    if (!url)
        return false;
    outParts.scheme = Part(url.get(), CURLUPART_SCHEME);
    std::transform(outParts.scheme.begin(), outParts.scheme.end(), outParts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    outParts.host = Part(url.get(), CURLUPART_HOST);
    outParts.port = std::atoi(Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    return !outParts.scheme.empty() && !outParts.host.empty();
}

std::string ResolveURL(const std::string& inBase, const std::string& inLocation)
{
    URLHandle url = Parsed(inBase);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, inLocation.c_str(), kParseFlags) != CURLUE_OK)
        return std::string();
    return Part(url.get(), CURLUPART_URL);
}

std::string WithPort(const std::string& inURL, int inPort)
{
    return Replaced(inURL, CURLUPART_PORT, std::to_string(inPort));
}

std::string WithScheme(const std::string& inURL, const std::string& inScheme)
{
    return Replaced(inURL, CURLUPART_SCHEME, inScheme);
}

std::string WithHost(const std::string& inURL, const std::string& inHost)
{
    return Replaced(inURL, CURLUPART_HOST, inHost);
}

std::string ShownURL(const std::string& inURL)
{
    URLHandle url = Parsed(inURL);
    if (!url)
        return std::string();
    const bool hasQuery = !Part(url.get(), CURLUPART_QUERY).empty();
    for (const CURLUPart part :
         {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
        curl_url_set(url.get(), part, nullptr, 0);
    const std::string shown = Part(url.get(), CURLUPART_URL);
    return shown.empty() || !hasQuery ? shown : shown + "?...";
}

std::string EncodeURLText(const std::string& inURL)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(inURL.size());
    for (char c : inURL) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace IPWorksKit
