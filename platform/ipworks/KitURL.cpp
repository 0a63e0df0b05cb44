#include "platform/ipworks/KitURL.h"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace IPWorksKit {

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Schemes libcurl does not speak still parse, so that the caller can name them.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;

// What a scheme is made of after its first letter.
constexpr const char* kSchemeCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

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

std::string DefaultPort(const std::string& inScheme)
{
    return inScheme == "https" ? "443" : inScheme == "http" ? "80" : std::string();
}

std::string Lowercase(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return inText;
}

// Schemes whose URLs a browser reads with "\\" for "/" (the URL standard's special schemes).
bool IsSpecialScheme(const std::string& inScheme)
{
    const std::string scheme = Lowercase(inScheme);
    for (const char* special : {"http", "https", "ws", "wss", "ftp", "file"})
        if (scheme == special)
            return true;
    return false;
}

// The length of the text's scheme before its ":", 0 when it starts with none.
std::size_t SchemeLength(const std::string& inText)
{
    const std::size_t colon = inText.find(':');
    const bool hasScheme = colon != std::string::npos && colon > 0
                           && std::isalpha(static_cast<unsigned char>(inText[0]))
                           && inText.find_first_not_of(kSchemeCharacters, 0) == colon;
    return hasScheme ? colon : 0;
}

// Blanks and control characters at the ends dropped, tabs and line breaks removed, and in a location
// of a special scheme (or one relative to the http(s) URL that answered) "\\" read as "/" before the
// query or fragment, as a browser's URL parser does before it reads a URL.
std::string AsBrowserReadsIt(const std::string& inText)
{
    const auto isBlankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const auto first = std::find_if_not(inText.begin(), inText.end(), isBlankOrControl);
    const auto last = std::find_if_not(inText.rbegin(), inText.rend(), isBlankOrControl).base();
    std::string text = first < last ? std::string(first, last) : std::string();
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }),
        text.end());
    const std::size_t scheme = SchemeLength(text);
    if (scheme > 0 && !IsSpecialScheme(text.substr(0, scheme)))
        return text;
    const std::size_t end = std::min(text.find_first_of("?#"), text.size());
    std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
    return text;
}

// A location of a special web scheme with what follows its ":" as a browser reads it: under the scheme
// of the URL that answered and without "//", a reference relative to that URL ("http:/x", "http:x");
// else any number of slashes before the host ("https:/host", "http:///host"). Then in the authority
// every "@" but the last belongs to the user information ("a@b@host" is the user "a@b" at "host").
// Empty when no host follows.
std::string AsBrowserPlacesIt(const std::string& inLocation, const std::string& inAnsweringScheme)
{
    std::string text = inLocation;
    const std::size_t schemeLength = SchemeLength(text);
    const std::string scheme = Lowercase(text.substr(0, schemeLength));
    if (schemeLength > 0 && IsSpecialScheme(scheme) && scheme != "file") {
        const std::string rest = text.substr(schemeLength + 1);
        if (scheme == inAnsweringScheme && rest.compare(0, 2, "//") != 0)
            return rest;
        const std::size_t host = rest.find_first_not_of('/');
        if (host == std::string::npos)
            return std::string();
        text = scheme + "://" + rest.substr(host);
    }
    const std::size_t slashes = text.find("//");
    if (slashes != (schemeLength > 0 ? schemeLength + 1 : 0))
        return text;
    const std::size_t start = slashes + 2;
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const std::size_t lastAt = text.rfind('@', end - 1);
    if (lastAt == std::string::npos || lastAt < start)
        return text;
    std::string authority;
    for (std::size_t i = start; i < lastAt; ++i)
        authority += text[i] == '@' ? std::string("%40") : std::string(1, text[i]);
    return text.substr(0, start) + authority + text.substr(lastAt);
}

// The code points that no domain may hold once in ASCII (the URL standard's forbidden domain code
// points), beside the C0 controls and DEL: a full-width solidus becomes a "/" there.
constexpr const char* kForbiddenInDomains = " #%/:<>?@[\\]^|";

// The host as a browser sends it to a name server (UTS #46 without transitional mappings, lower
// case); empty for a host that has no such form, with which a browser goes nowhere.
std::string AsciiHost(const std::string& inHost)
{
    constexpr uint32_t kOptions = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG
                                  | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN
                                  | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (!inHost.empty() && inHost.front() == '[')
        return inHost;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(uidna_openUTS46(kOptions, &status),
                                                              &uidna_close);
    std::string ascii(inHost.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = U_SUCCESS(status) ? uidna_nameToASCII_UTF8(
                               idna.get(), inHost.data(), static_cast<int32_t>(inHost.size()), &ascii[0],
                               static_cast<int32_t>(ascii.size()), &info, &status)
                                             : 0;
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0 || length <= 0)
        return std::string();
    ascii.resize(static_cast<std::size_t>(length));
    const bool forbidden = std::any_of(ascii.begin(), ascii.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F
               || std::strchr(kForbiddenInDomains, c) != nullptr;
    });
    return forbidden ? std::string() : ascii;
}

// A path segment's bytes with its %XX escapes decoded.
std::string Decoded(const std::string& inSegment)
{
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string decoded;
    for (std::size_t i = 0; i < inSegment.size(); ++i) {
        if (inSegment[i] == '%' && i + 2 < inSegment.size() && isHex(inSegment[i + 1])
            && isHex(inSegment[i + 2])) {
            decoded += static_cast<char>(std::strtol(inSegment.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += inSegment[i];
        }
    }
    return decoded;
}

// Whether a path segment (without its ";" parameters) looks like a word rather than a token or a
// name: at most kMaxShownSegment characters, no "@", "=" ("key=secret") or escaped ";", and no digit
// but in a version ("v1", "v2").
bool LooksLikeAWord(const std::string& inSegment)
{
    const std::string text = Decoded(inSegment);
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const bool version = text.size() >= 2 && text.size() <= 4 && (text[0] == 'v' || text[0] == 'V')
                         && std::all_of(text.begin() + 1, text.end(), isDigit);
    return text.size() <= kMaxShownSegment && text.find_first_of("@;=") == std::string::npos
           && (version || std::none_of(text.begin(), text.end(), isDigit));
}

// The path with each segment that looks like a word, without its parameters; any other segment is
// "...", one for several in a row: segments may be tokens.
std::string ShownPath(const std::string& inPath)
{
    if (inPath.empty())
        return "/";
    std::string shown;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = std::min(inPath.find('/', start), inPath.size());
        const std::string segment = inPath.substr(start, end - start);
        const std::string word = segment.substr(0, segment.find(';'));
        if (LooksLikeAWord(word))
            shown += "/" + word;
        else if (shown.size() < 4 || shown.compare(shown.size() - 4, 4, "/...") != 0)
            shown += "/...";
        if (end == inPath.size())
            return shown;
        start = end + 1;
    }
}

}  // namespace

bool ParseURL(const std::string& inURL, URLParts& outParts)
{
    URLHandle url = Parsed(inURL);
    if (!url)
        return false;
    outParts.scheme = Lowercase(Part(url.get(), CURLUPART_SCHEME));
    outParts.host = Part(url.get(), CURLUPART_HOST);
    outParts.port = std::atoi(Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
    return !outParts.scheme.empty() && !outParts.host.empty();
}

std::string ResolveURL(const std::string& inBase, const std::string& inLocation)
{
    URLHandle url = Parsed(inBase);
    if (!url)
        return std::string();
    const std::string location =
        EncodeURLText(AsBrowserPlacesIt(AsBrowserReadsIt(inLocation), Part(url.get(), CURLUPART_SCHEME)));
    if (location.empty())
        return std::string();
    // libcurl would take a fragment alone for a relative path.
    if (!location.empty() && location.front() == '#') {
        curl_url_set(url.get(), CURLUPART_FRAGMENT, location.substr(1).c_str(), 0);
        return Part(url.get(), CURLUPART_URL);
    }
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), kParseFlags) != CURLUE_OK)
        return std::string();
    // A host with no form a name server could be asked for is no place to go.
    const std::string host = Part(url.get(), CURLUPART_HOST);
    if (!host.empty() && AsciiHost(host).empty())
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
    const std::string scheme = Part(url.get(), CURLUPART_SCHEME);
    const std::string host = Part(url.get(), CURLUPART_HOST);
    if (scheme.empty() || host.empty())
        return std::string();
    const std::string asciiHost = AsciiHost(host);
    if (asciiHost.empty())
        return std::string();
    std::string shown = scheme + "://" + asciiHost;
    const std::string port = Part(url.get(), CURLUPART_PORT);
    if (!port.empty() && port != DefaultPort(scheme))
        shown += ":" + port;
    return shown + ShownPath(Part(url.get(), CURLUPART_PATH))
           + (Part(url.get(), CURLUPART_QUERY).empty() ? "" : "?...");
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
