#pragma once

#include "httpserver/HeaderMap.h"

#include <cstdint>
#include <istream>
#include <string>

namespace SimpleWeb {

// Request line ("GET /a?b=c HTTP/1.1") followed by the header fields; false when the line is malformed.
bool parse_request_line(std::istream& stream, std::string& method, std::string& path,
                        std::string& query_string, std::string& version, HeaderMap& header);

// "Name: value" lines up to the first line without a colon (the blank line that ends the head).
HeaderMap parse_header(std::istream& stream);

// Decimal length after optional white space; digits must follow, anything after them is ignored.
bool parse_content_length(const std::string& text, std::uint64_t& length);

// Hexadecimal prefix of a chunk-size line (extensions and the line end are ignored).
bool parse_chunk_size(const std::string& line, std::uint64_t& size);

// True when a "Transfer-Encoding" value names the chunked coding, in any letter case.
bool is_chunked_encoding(const std::string& value);

}  // namespace SimpleWeb
