#pragma once

#include "httpserver/engine/HeaderMap.h"

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace SimpleWeb {

// A request head as parse_head reads it.
struct RequestHead {
    // Empty for a well-formed request line; error::bad_request_line otherwise, and the rest is empty.
    boost::system::error_code status;
    std::string method;
    // Path and query as sent ("/a?b=c").
    std::string target;
    // What follows "HTTP/" ("1.1").
    std::string version;
    HeaderMap fields;
};

// The request line ("GET /a?b=c HTTP/1.1") and the header field lines after it, up to the blank
// line that ends the head, which must be its last line. Lines end with LF; a CR before it is
// dropped, so bare LF lines parse alike. Anything another reader could take differently fails the
// whole head: a request line with a method that is no token of capitals, an empty target or one
// with white space or control characters (error::bad_request_line), a field line that
// parse_field_line refuses (error::bad_field_line).
RequestHead parse_head(std::string_view head);

// One field line without its line end (RFC 9112 section 5): a token for the name right before the
// colon, then the value without the spaces and tabs around it. False for anything else: no colon,
// white space before it (a folded line too), a control character other than a tab in the value.
bool parse_field_line(std::string_view line, std::string_view& name, std::string_view& value);

// The text without the spaces and tabs around it.
std::string_view trim_whitespace(std::string_view text);

// Path and query string of a request target, split at the first '?'.
std::pair<std::string, std::string> split_target(std::string_view target);

// A decimal length: digits only (no sign, no white space), at most 64 bits.
bool parse_content_length(const std::string& text, std::uint64_t& length);

// A chunk-size line with its CR LF (RFC 9112 section 7.1): a hexadecimal number of at most 64 bits,
// then nothing or extensions after a ";" (white space before it allowed), without control
// characters other than tabs.
bool parse_chunk_size(const std::string& line, std::uint64_t& size);

}  // namespace SimpleWeb
