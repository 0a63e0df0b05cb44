#pragma once

// The labels of an answer's Content-Encoding (RFC 9110 8.4) and whether they name a content coding
// at all. Servers put other words there ("utf-8", "binary", "none"): a body under labels that name
// no coding was never encoded, and is taken as it came, as browsers take it. Header-only over the
// standard library, so that the networking kit and its callers read the labels alike.

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace travok {

// The codings of HTTP's content coding registry (IANA), "identity" aside.
inline bool IsContentCoding(const std::string& inLabel)
{
    static const char* const kRegistered[] = {"aes128gcm",    "br",         "compress", "dcb",
                                              "dcz",          "deflate",    "exi",      "gzip",
                                              "pack200-gzip", "x-compress", "x-gzip",   "zstd"};
    return std::any_of(std::begin(kRegistered), std::end(kRegistered),
                       [&](const char* inCoding) { return strcasecmp(inCoding, inLabel.c_str()) == 0; });
}

// The labels of Content-Encoding values, in the order the codings were applied; "identity" (no
// coding) and empty list items left out.
inline std::vector<std::string> ContentCodingLabels(const std::vector<std::string>& inValues)
{
    std::vector<std::string> labels;
    for (const std::string& value : inValues) {
        std::string::size_type start = 0;
        while (start <= value.size()) {
            const std::string::size_type comma = std::min(value.find(',', start), value.size());
            const std::string item = value.substr(start, comma - start);
            const std::string::size_type first = item.find_first_not_of(" \t");
            if (first != std::string::npos) {
                std::string label = item.substr(first, item.find_last_not_of(" \t") - first + 1);
                if (strcasecmp(label.c_str(), "identity") != 0)
                    labels.push_back(std::move(label));
            }
            start = comma + 1;
        }
    }
    return labels;
}

// Whether there are labels and none of them names a content coding: the body is as it came.
inline bool NameNoContentCoding(const std::vector<std::string>& inLabels)
{
    return !inLabels.empty() && std::none_of(inLabels.begin(), inLabels.end(), IsContentCoding);
}

}  // namespace travok
