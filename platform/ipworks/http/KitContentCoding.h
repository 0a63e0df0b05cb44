#pragma once

#include "platform/ipworks/http/KitResponseHead.h"

#include <string>

namespace IPWorksKit {

// Content codings (RFC 9110 8.4): an answer's body reaches the caller decoded, by libcurl, which
// decodes those it was built with. An answer in any other coding is refused before its body; one
// whose labels name no coding at all ("utf-8", "binary") reaches the caller as it came.

// The codings libcurl decodes here, as its Accept-Encoding offers them ("deflate, gzip, br, zstd").
std::string DecodedCodings();
// Whether the answer's Content-Encoding labels name no coding: its body is taken as it came.
bool TakesBodyAsItCame(const ResponseHead& inHead);
// Why the body of an answer cannot be decoded: a coding of its Content-Encoding that libcurl does
// not decode; empty when it can.
std::string UndecodableCoding(const ResponseHead& inHead);
// The text of a body that failed to decode, from libcurl's reason.
std::string BrokenCoding(const ResponseHead& inHead, const std::string& inReason);

}  // namespace IPWorksKit
