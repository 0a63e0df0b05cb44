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

// The request line ("GET /a?b=c HTTP/1.1") and the header fields after it. Lines end with LF; a CR
// before it is dropped, so bare LF lines parse alike.
RequestHead parse_head(std::string_view head);

// "Name: value" lines up to the first line without a colon (the blank line that ends the head);
// spaces after the colon are dropped.
HeaderMap parse_fields(std::string_view lines);

// Path and query string of a request target, split at the first '?'.
std::pair<std::string, std::string> split_target(std::string_view target);

// A decimal length: digits only (no sign, no white space), at most 64 bits.
bool parse_content_length(const std::string& text, std::uint64_t& length);

// Hexadecimal prefix of a chunk-size line (extensions and the line end are ignored).
bool parse_chunk_size(const std::string& line, std::uint64_t& size);

}  // namespace SimpleWeb
