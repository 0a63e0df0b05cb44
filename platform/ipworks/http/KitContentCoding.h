#pragma once

#include "platform/ipworks/http/KitContentDecoder.h"
#include "platform/ipworks/http/KitResponseHead.h"

#include <memory>
#include <string>

namespace IPWorksKit {

// Content codings (RFC 9110 8.4): an answer's body reaches the caller decoded, by ContentDecoder.
// An answer in any other coding is refused before its body; one whose labels name no coding at all
// ("utf-8", "binary") reaches the caller as it came.

// The codings decoded here, as the requests' Accept-Encoding offers them ("deflate, gzip, br, zstd").
std::string DecodedCodings();
// Why the body of an answer cannot be decoded: a coding of its Content-Encoding that is not
// decoded here; empty when it can.
std::string UndecodableCoding(const ResponseHead& inHead);
// The decoder of the answer's body; null when its body is taken as it came (no coding, or labels
// that name none) or cannot be decoded.
std::unique_ptr<ContentDecoder> DecoderFor(const ResponseHead& inHead);
// The text of a body that failed to decode, from the decoder's reason.
std::string BrokenCoding(const ResponseHead& inHead, const std::string& inReason);

}  // namespace IPWorksKit
