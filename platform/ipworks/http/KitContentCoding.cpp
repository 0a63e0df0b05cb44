/*
 * Turns an answer's Content-Encoding fields into one list of codings, judges from it whether the
 * body is taken as it came, decoded or refused, and builds the texts for a refused or broken body.
 * Every public function here gets that list from CodingsOf, so UndecodableCoding and DecoderFor
 * judge the same codings; DecoderFor builds a ContentDecoder only after UndecodableCoding has
 * found each coding known.
 */
#include "platform/ipworks/http/KitContentCoding.h"

#include "base/ContentCodingLabels.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace IPWorksKit {

namespace {

// Codings one answer may name at most: each takes a decoder's memory.
constexpr std::size_t kMaxCodings = 5;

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

// Quoted with anything but printable ASCII left out: the text reaches logs and messages.
std::string CodingInQuotes(const std::string& inText)
{
    std::string quoted = "\"";
    // Keeps at most the first 64 characters and drops unprintable ones, such as a tab, so the
    // quoted text stays short and printable.
    for (const char c : inText.substr(0, 64)) {
        if (std::isprint(static_cast<unsigned char>(c)))
            quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string DecodedCodings()
{
    return "deflate, gzip, br, zstd";
}

std::string UndecodableCoding(const ResponseHead& inHead)
{
    const std::vector<std::string> codings = CodingsOf(inHead);
    // Labels that name no coding mean the body passes as it came, so the count and name checks
    // below are skipped.
    if (travok::NameNoContentCoding(codings))
        return std::string();
    // The count is checked before the names: six codings give "it names 6 content codings, more
    // than the 5 decoded here".
    if (codings.size() > kMaxCodings)
        return "it names " + std::to_string(codings.size()) + " content codings, more than the "
               + std::to_string(kMaxCodings) + " decoded here";
    for (const std::string& coding : codings) {
        if (!ContentDecoder::Decodes(coding))
            return "its content coding " + CodingInQuotes(coding) + " is not one of those known here ("
                   + DecodedCodings() + ")";
    }
    return std::string();
}

std::unique_ptr<ContentDecoder> DecoderFor(const ResponseHead& inHead)
{
    const std::vector<std::string> codings = CodingsOf(inHead);
    // No Content-Encoding at all also gives null, so the body is taken as it came.
    if (codings.empty() || !UndecodableCoding(inHead).empty() || travok::NameNoContentCoding(codings))
        return nullptr;
    return std::make_unique<ContentDecoder>(codings);
}

std::string BrokenCoding(const ResponseHead& inHead, const std::string& inReason)
{
    std::string names;
    // Joins every coding, e.g. "gzip, br", into one quoted text, which is then cut at 64
    // characters.
    for (const std::string& coding : CodingsOf(inHead))
        names += (names.empty() ? "" : ", ") + coding;
    return "its content coding " + CodingInQuotes(names) + " is broken (" + inReason + ")";
}

}  // namespace IPWorksKit
